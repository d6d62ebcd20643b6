#pragma once

#include "host/LinkPluginForm.h"
#include "platform/AppleAuthorisor.h"
#include "platform/ModuleDirectory.h"

#include <QDialog>
#include <QFileInfo>

#include <memory>

class QAbstractButton;

/// The "Enable plug-ins" dialog: links our two plug-in bundles into the folders where their hosts look.
/// Administrator rights are asked for when first needed, and given up whenever the dialog closes.
class LinkPlugin : public QDialog, public Ui::LinkPlugin {
    Q_OBJECT

public:
    /// Looks for Photoshop's installations. When `moduleFolder` lacks a bundle it warns the user and throws
    /// `HostError`.
    explicit LinkPlugin(QWidget* parent = nullptr,
                        const QString& moduleFolder = platformSpecificModuleDirectory());

    /// Whether a dialog can be made. The user is told nothing.
    static bool bundlesExist(const QString& moduleFolder = platformSpecificModuleDirectory());

    void done(int result) override;
    virtual void dropRightsAndClose();

private:
    void on_selectCustomPath__clicked();
    void on_apertureEnable__clicked();
    void on_photoshopEnable__clicked();
    void on_closeButton__clicked();

    void requireBundles(const QString& moduleFolder);
    void addInstallationRows();
    haldor::AppleAuthorisor* authorisor();
    void setStatusIcon(haldor::AppleAuthorisor* rights, bool installation, QAbstractButton* row);
    void logProgress() const;

    QFileInfo photoshopPlugin_;
    QFileInfo aperturePlugin_;
    /// In ascending order of their folders.
    QList<QCheckBox*> installationBoxes_;
    std::unique_ptr<haldor::AppleAuthorisor> authorisor_;
};
