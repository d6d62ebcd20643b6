/*
 * Builds the addresses of help pages and opens them, or any other address, through the desktop.
 * `openHelpPage` joins a page to `helpRoot()` and leaves opening and the warning on failure to
 * `openAddress`; the link functions only make HTML.
 */
#include "support/HelpLinks.h"

#include "support/ResourceFolder.h"
#include "support/SystemNames.h"
#include "support/Warning.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>

QString helpRoot()
{
    // Another program opens it, by the folder's own bytes.
    const QString root = systemAddress(resourceFolderPath() + "/Help").toString(QUrl::FullyEncoded) + '/' +
                         interfaceLanguage();
    qDebug() << "HelpRoot :" << root;
    return root;
}

void openHelpPage(const QString& helpPage)
{
    openAddress(QUrl(helpRoot() + '/' + helpPage));
}

bool openAddress(const QUrl& address)
{
    if (QDesktopServices::openUrl(address))
        return true;
    // A local file is shown as a plain path, which the user can paste into a file manager, not as
    // an encoded URL.
    const QString shown =
        address.isLocalFile() ? QDir::toNativeSeparators(address.toLocalFile()) : address.toDisplayString();
    showWarning(QCoreApplication::translate("OvApp", "No program could be started to open\n%1\n\nPlease "
                                                     "open it yourself, in your web browser or file manager.")
                    .arg(shown));
    return false;
}

QString learnMoreLink(const QString& helpPage)
{
    // The link holds the path as given, without `helpRoot()`. Both places are filled in one pass,
    // so a "%2" within the path would stay as it is.
    return QString("<a href=\"%1\">%2</a>")
        .arg(helpPage, QCoreApplication::translate("OvApp", "Learn More", "[tip]"));
}

QString learnMoreParagraph(const QString& helpPage)
{
    return helpPage.isEmpty() ? QString() : "<p>" + learnMoreLink(helpPage) + "</p>";
}
