/*
 * Compares the agreement version in the settings with the current one, asks when the stored one is
 * lower, and offers the plug-ins after acceptance. Declining stores nothing, so the question
 * returns at the next start.
 */
#include "shell/FirstRun.h"

#include "host/LinkPlugin.h"
#include "support/AppLog.h"
#include "support/ProductStrings.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>
#include <QTextBrowser>

namespace {
constexpr char AcceptedVersionKey[] = "AcceptedAgreementVersion";
constexpr int AgreementVersion = 1;
constexpr QSize DialogSize(460, 260);
} // namespace

bool FirstRun::isDue()
{
    // A missing entry reads as 0, and 0 < 1 makes the agreement due; a stored 1 does not. Raising
    // AgreementVersion to 2 would ask those users again.
    return QSettings().value(AcceptedVersionKey).toInt() < AgreementVersion;
}

bool FirstRun::run()
{
    if (!isDue())
        return true;
    if (!askForAgreement())
        return false;
    // Stored before the offer, so the plug-ins are not offered again for this version.
    QSettings().setValue(AcceptedVersionKey, AgreementVersion);
    offerPlugins();
    return true;
}

void FirstRun::offerPlugins()
{
    if (LinkPlugin::bundlesExist())
        LinkPlugin().exec();
    else
        appLog() << "Plug-in not found in [" << platformSpecificModuleDirectory() << "]: none to enable";
}

bool FirstRun::askForAgreement()
{
    QDialog dialog;
    dialog.setWindowTitle(tr("Welcome to %1").arg(ProductStrings::displayName));
    dialog.resize(DialogSize);

    auto* page = new QTextBrowser;
    page->setSource(QUrl("qrc:/sla.html"));
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(tr("&Accept"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(tr("&Decline"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(page);
    layout->addWidget(buttons);
    // Closing the dialog or pressing Escape rejects it, and so counts as declining.
    return dialog.exec() == QDialog::Accepted;
}
