#include "support/ResourceFolder.h"

#include <QCoreApplication>

QDir resourceFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../Resources");
}

QString interfaceLanguage()
{
    return QCoreApplication::translate("OvApp", "en", "two-letter code of the help pages' language");
}
