#pragma once

#include <QIcon>
#include <QProxyStyle>

#include <array>

class ShowMenuActionWhatsThis;

/// The application's style: Fusion, with every menu reporting to the Tip panel, and with buttons and
/// sliders that leave the keyboard to the canvas when they are clicked.
class OvAppStyleMac : public QProxyStyle {
    Q_OBJECT

public:
    OvAppStyleMac();

    using QProxyStyle::polish;
    void polish(QWidget* widget) override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    ShowMenuActionWhatsThis* menuTips_;
    /// The icons of the message boxes, looked up as the style is made and drawn once at their size. Looked up
    /// as a box is built, in the icon theme's files, they were read in allocations that the toolkit does not
    /// check: a box that told of a shortage of memory ended the run that it told of.
    std::array<QIcon, 4> messageBoxIcons_;
};
