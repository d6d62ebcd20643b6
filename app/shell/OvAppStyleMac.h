#pragma once

#include <QProxyStyle>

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

private:
    ShowMenuActionWhatsThis* menuTips_;
};
