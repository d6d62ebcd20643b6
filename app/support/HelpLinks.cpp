#include "support/HelpLinks.h"

#include "support/ResourceFolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

QString helpRoot()
{
    const QString root = QUrl::fromLocalFile(resourceFolder().filePath("Help")).toString(QUrl::FullyEncoded) +
                         '/' + interfaceLanguage();
    qDebug() << "HelpRoot :" << root;
    return root;
}

void openHelpPage(const QString& helpPage)
{
    QDesktopServices::openUrl(QUrl(helpRoot() + '/' + helpPage));
}

QString learnMoreLink(const QString& helpPage)
{
    return QString("<a href=\"%1\">%2</a>")
        .arg(helpPage, QCoreApplication::translate("OvApp", "Learn More", "[tip]"));
}

QString learnMoreParagraph(const QString& helpPage)
{
    return helpPage.isEmpty() ? QString() : "<p>" + learnMoreLink(helpPage) + "</p>";
}
