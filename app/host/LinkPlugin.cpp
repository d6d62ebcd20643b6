/*
 * Runs the dialog that links the two plug-in bundles into host folders. The constructor builds the
 * widgets, insists on both bundles, adds a row for each Photoshop folder found and then connects
 * the buttons. An enable button passes the chosen folders to `linkPluginInto`, puts a tick or
 * cross on each row tried, and logs the progress text. The rights object is made on first need,
 * shared by later clicks and dropped on closing.
 */
#include "host/LinkPlugin.h"

#include "files/FileDialogs.h"
#include "files/FileHandler.h"
#include "host/HostError.h"
#include "host/PhotoshopPaths.h"
#include "host/PluginLinking.h"
#include "support/AppLog.h"
#include "support/ProductStrings.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTextBrowser>

namespace {

constexpr char PhotoshopSuffix[] = ".plugin";
constexpr char ApertureSuffix[] = ".ApertureEdit";
/// As it stands for all users, and below the home folder for one.
constexpr char ApertureFolder[] = "/Library/Application Support/Aperture/Plug-Ins";
/// Tells the Photoshop plug-in what to start.
constexpr char ExecutableKey[] = "Application Executable";

QFileInfo bundle(const QString& moduleFolder, const char* suffix)
{
    return QFileInfo(moduleFolder + '/' + ProductStrings::displayName + suffix);
}

// A button would take a single "&" in its text for the mark of a shortcut.
void setFolder(QAbstractButton* row, QString folder)
{
    // The row's text is the only place where its folder is kept. A folder R&D is stored as R&&D,
    // and `folderOf` turns it back, so the two replacements must stay each other's reverse.
    row->setText(folder.replace("&", "&&"));
    row->setChecked(true);
}

QString folderOf(const QAbstractButton* row)
{
    return row->text().replace("&&", "&");
}

void showResult(QAbstractButton* row, bool linked)
{
    row->setIcon(QIcon(linked ? ":/images/tick.png" : ":/images/cross.png"));
}

} // namespace

LinkPlugin::LinkPlugin(QWidget* parent, const QString& moduleFolder)
    : QDialog(parent), photoshopPlugin_(bundle(moduleFolder, PhotoshopSuffix)),
      aperturePlugin_(bundle(moduleFolder, ApertureSuffix))
{
    setupUi(this);
    // Needs the form's size for centring its warning, so it follows `setupUi`. When it throws, no
    // rows have been added and no buttons connected.
    requireBundles(moduleFolder);
    addInstallationRows();

    connect(selectCustomPath_, &QPushButton::clicked, this, &LinkPlugin::on_selectCustomPath__clicked);
    connect(apertureEnable_, &QPushButton::clicked, this, &LinkPlugin::on_apertureEnable__clicked);
    connect(photoshopEnable_, &QPushButton::clicked, this, &LinkPlugin::on_photoshopEnable__clicked);
    connect(closeButton_, &QPushButton::clicked, this, &LinkPlugin::on_closeButton__clicked);
}

bool LinkPlugin::bundlesExist(const QString& moduleFolder)
{
    return bundle(moduleFolder, PhotoshopSuffix).exists() && bundle(moduleFolder, ApertureSuffix).exists();
}

void LinkPlugin::requireBundles(const QString& moduleFolder)
{
    appLog() << "Location of plug-ins: [" << photoshopPlugin_.filePath() << "], ["
             << aperturePlugin_.filePath() << "]";
    if (bundlesExist(moduleFolder))
        return;
    if (parentWidget()) // The box centres on this dialog, which has no place yet.
        move(parentWidget()->geometry().center() - rect().center());
    const QString problem = "Plug-in not found";
    QMessageBox::warning(this, problem,
                         QString("The plug-in component of %1 could not be found. Please reinstall %1.")
                             .arg(ProductStrings::displayName));
    throw HostError(problem);
}

void LinkPlugin::addInstallationRows()
{
    for (const QString& folder : findPhotoshopPluginFolders()) {
        auto* row = new QCheckBox;
        setFolder(row, folder);
        installationBoxes_.append(row);
        // Each row goes in above the one before, and its tab stop directly after the Aperture
        // button. Folders A and B thus show as B, A and the custom row, and Tab visits B before A.
        // The row is inserted first because `setTabOrder` needs both widgets in one window.
        pluginPaths_->insertWidget(0, row);
        setTabOrder(apertureEnable_, row);
    }
}

void LinkPlugin::on_selectCustomPath__clicked()
{
    if (!FileHandler::leavesRoomForFileDialog(tr("Choosing a folder"), {}))
        return;
    const QString folder = askForFolder(this, tr("Choosing a folder"));
    // An empty answer leaves the custom row with the folder and tick that it had.
    if (folder.isEmpty())
        return;
    // Enabled before `setFocus`, since a disabled widget cannot take the focus.
    customCheckBox_->setEnabled(true);
    setFolder(customCheckBox_, folder);
    customCheckBox_->setFocus();
}

void LinkPlugin::on_apertureEnable__clicked()
{
    const bool forAll = apertureAllUsers_->isChecked();
    // For one user this is the home folder followed by the constant, such as
    // /Users/me/Library/Application Support/Aperture/Plug-Ins. That choice passes a null rights
    // object, so `authorisor` is not called for it.
    const QString folder = (forAll ? QString() : QDir::homePath()) + ApertureFolder;
    showResult(forAll ? apertureAllUsers_ : apertureJustMe_,
               linkPluginInto(forAll ? authorisor() : nullptr, false, folder, aperturePlugin_, progress_));
    logProgress();
}

void LinkPlugin::on_photoshopEnable__clicked()
{
    haldor::AppleAuthorisor* rights = authorisor();
    QSettings().setValue(ExecutableKey, QCoreApplication::applicationFilePath());
    for (QCheckBox* row : std::as_const(installationBoxes_))
        setStatusIcon(rights, true, row);
    // The custom row starts unticked and disabled, with a label for its text. `setStatusIcon`
    // passes over it until a folder has been chosen and ticked, so the label is not taken for a
    // path.
    setStatusIcon(rights, false, customCheckBox_);
    logProgress();
}

haldor::AppleAuthorisor* LinkPlugin::authorisor()
{
    if (!authorisor_) {
        authorisor_ = std::make_unique<haldor::AppleAuthorisor>(
            this, tr("enable the %1 plug-in for all users").arg(ProductStrings::displayName));
    }
    return authorisor_.get();
}

/// Links the Photoshop plug-in into the row's folder, if the row is ticked, and shows how that went.
void LinkPlugin::setStatusIcon(haldor::AppleAuthorisor* rights, bool installation, QAbstractButton* row)
{
    if (row->isChecked())
        showResult(row, linkPluginInto(rights, installation, folderOf(row), photoshopPlugin_, progress_));
}

void LinkPlugin::logProgress() const
{
    // Logs the whole text of the progress box, including whatever earlier clicks left there.
    appLog() << "Plugin-linking:" << progress_->toPlainText();
}

void LinkPlugin::on_closeButton__clicked()
{
    dropRightsAndClose();
}

void LinkPlugin::dropRightsAndClose()
{
    authorisor_.reset();
    close();
}

// Escape and the window's close button end here too, through `QDialog::reject`. After
// `dropRightsAndClose` the rights are already gone, and resetting an empty pointer does nothing.
void LinkPlugin::done(int result)
{
    authorisor_.reset();
    QDialog::done(result);
}
