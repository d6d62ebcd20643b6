#pragma once

#include <QCoreApplication>

class QCheckBox;
class QDialog;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTextBrowser;
class QVBoxLayout;

/// The widgets of the "Enable plug-ins" dialog. They belong to the dialog, and are named as their members.
class Ui_LinkPlugin {
    Q_DECLARE_TR_FUNCTIONS(LinkPlugin)

public:
    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);

    QGroupBox* apertureGroup = nullptr;
    QLabel* apertureText_ = nullptr;
    QRadioButton* apertureJustMe_ = nullptr;
    QRadioButton* apertureAllUsers_ = nullptr;
    QPushButton* apertureEnable_ = nullptr;

    QGroupBox* photoshopGroup = nullptr;
    QLabel* photoshopText_ = nullptr;
    /// A row for each folder; the custom one is the last.
    QVBoxLayout* pluginPaths_ = nullptr;
    QCheckBox* customCheckBox_ = nullptr;
    QPushButton* selectCustomPath_ = nullptr;
    QPushButton* photoshopEnable_ = nullptr;

    QLabel* informationLabel_ = nullptr;
    QTextBrowser* progress_ = nullptr;
    QPushButton* closeButton_ = nullptr;

private:
    void setupApertureGroup(QVBoxLayout* page);
    void setupPhotoshopGroup(QVBoxLayout* page);
};

namespace Ui {
using LinkPlugin = Ui_LinkPlugin;
}
