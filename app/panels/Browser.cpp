/*
 * Replaces the step in which `QTextBrowser` loads a page: links are passed on to be opened, empty
 * ones ignored.
 */
#include "panels/Browser.h"

#include "support/HelpLinks.h"

#include <QDebug>

void Browser::doSetSource(const QUrl& url, QTextDocument::ResourceType)
{
    if (url.isEmpty())
        return;
    if (url.isRelative()) {
        qDebug() << "Invoking local help link - Root   Link" << helpRoot() << url.toString();
        openHelpPage(url.toString());
    } else {
        openAddress(url);
    }
}
