/*
 * Finds the resource folder beside the program's own, so "/opt/x/bin" gives "/opt/x/Resources",
 * and reads the help language from the loaded translation.
 */
#include "support/ResourceFolder.h"

#include "support/SystemNames.h"

#include <QCoreApplication>

QString resourceFolderPath(const QString& programFolder)
{
    return QDir::cleanPath(programFolder + "/../Resources");
}

QDir resourceFolder(const QString& programFolder)
{
    return toolkitFolderName(resourceFolderPath(programFolder));
}

QString interfaceLanguage()
{
    return QCoreApplication::translate("OvApp", "en", "two-letter code of the help pages' language");
}
