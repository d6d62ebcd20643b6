#pragma once

#include <QProxyStyle>

class ShowMenuActionWhatsThis;

/// The application's style: Fusion, with every menu reporting to the Tip panel.
class OvAppStyleMac : public QProxyStyle {
    Q_OBJECT

public:
    OvAppStyleMac();

    using QProxyStyle::polish;
    void polish(QWidget* widget) override;

private:
    ShowMenuActionWhatsThis* menuTips_;
};
