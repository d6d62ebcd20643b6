/*
 * Builds the plug-in dialog's widgets in code, from top to bottom: the Aperture group, the
 * Photoshop group, the progress text and the close button. `setupUi` creates everything and calls
 * `retranslateUi` last, because that sets texts through the member pointers. The order of the
 * `add` calls is the order on the screen.
 */
#include "host/LinkPluginForm.h"

#include "support/ProductStrings.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>

namespace {

constexpr QSize InitialSize(480, 640);

// The widget is made without a parent; adding it to a layout gives it to the widget that the
// layout stands on, which then deletes it. Without an alignment it fills its cell, while
// `Qt::AlignRight` keeps a button at its own width.
template <class Widget>
Widget* add(QBoxLayout* layout, const char* name, Qt::Alignment alignment = {})
{
    auto* widget = new Widget;
    widget->setObjectName(name);
    layout->addWidget(widget, 0, alignment);
    return widget;
}

} // namespace

void Ui_LinkPlugin::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName("LinkPlugin");
    dialog->resize(InitialSize);
    dialog->setContextMenuPolicy(Qt::NoContextMenu);

    auto* page = new QVBoxLayout(dialog);
    setupApertureGroup(page);
    setupPhotoshopGroup(page);
    informationLabel_ = add<QLabel>(page, "informationLabel_");
    // A text browser's size policy is expanding and the two groups' are not, so extra height in
    // the dialog goes to the progress text.
    progress_ = add<QTextBrowser>(page, "progress_");
    closeButton_ = add<QPushButton>(page, "closeButton_", Qt::AlignRight);
    closeButton_->setDefault(true);
    retranslateUi(dialog);
}

void Ui_LinkPlugin::setupApertureGroup(QVBoxLayout* page)
{
    apertureGroup = add<QGroupBox>(page, "apertureGroup");
    apertureGroup->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* column = new QVBoxLayout(apertureGroup);

    apertureText_ = add<QLabel>(column, "apertureText_");
    apertureText_->setWordWrap(true);
    // Both radio buttons become children of `apertureGroup`, and Qt makes sibling radio buttons
    // exclude each other, so no button group is needed. "Just me" is preset, the choice that needs
    // no administrator rights.
    apertureJustMe_ = add<QRadioButton>(column, "apertureJustMe_");
    apertureJustMe_->setChecked(true);
    apertureAllUsers_ = add<QRadioButton>(column, "apertureAllUsers_");
    apertureEnable_ = add<QPushButton>(column, "apertureEnable_", Qt::AlignRight);
}

void Ui_LinkPlugin::setupPhotoshopGroup(QVBoxLayout* page)
{
    photoshopGroup = add<QGroupBox>(page, "photoshopGroup");
    photoshopGroup->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* column = new QVBoxLayout(photoshopGroup);

    photoshopText_ = add<QLabel>(column, "photoshopText_");
    photoshopText_->setWordWrap(true);

    pluginPaths_ = new QVBoxLayout;
    pluginPaths_->setObjectName("pluginPaths_");
    column->addLayout(pluginPaths_);
    auto* customRow = new QHBoxLayout;
    // The custom row is the layout's first entry. `LinkPlugin` inserts its rows at index 0, which
    // keeps this one at the bottom.
    pluginPaths_->addLayout(customRow);
    customCheckBox_ = add<QCheckBox>(customRow, "customCheckBox_");
    // Nothing can be ticked here until a folder has been chosen; `LinkPlugin` then enables the box
    // and replaces its text with the folder.
    customCheckBox_->setEnabled(false);
    // Spare width goes to the check box, which has to show a path, while the button beside it
    // grows no wider than its size hint.
    customCheckBox_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    selectCustomPath_ = add<QPushButton>(customRow, "selectCustomPath_");
    selectCustomPath_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    photoshopEnable_ = add<QPushButton>(column, "photoshopEnable_", Qt::AlignRight);
}

// Sets the custom row's text as well, which `LinkPlugin` uses to hold the chosen folder, so a call
// after that choice puts "Custom" back in its place.
void Ui_LinkPlugin::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(tr("Enable plug-ins"));

    apertureGroup->setTitle(tr("Apple Aperture"));
    apertureText_->setText(tr("%1 is available as an Aperture Edit plug-in. Choose who may use it:")
                               .arg(ProductStrings::displayName));
    apertureJustMe_->setText(tr("Just me"));
    apertureAllUsers_->setText(tr("All users of this computer (needs administrator privileges)"));
    apertureEnable_->setText(tr("Enable Aperture Plug-in"));

    photoshopGroup->setTitle(tr("Adobe Photoshop"));
    // A single `arg` fills all three places marked %1.
    photoshopText_->setText(
        tr("%1 is available as a Photoshop Filter plug-in. Choose the installations of Photoshop in which "
           "you wish to use %1. The %1 filter plug-in will be available to all users of this computer. This "
           "operation needs administrator privileges.")
            .arg(ProductStrings::displayName));
    customCheckBox_->setText(tr("Custom"));
    selectCustomPath_->setText(tr("Select…"));
    photoshopEnable_->setText(tr("Enable Photoshop Plug-in"));

    informationLabel_->setText(tr("Information:"));
    closeButton_->setText(tr("Close"));
}
