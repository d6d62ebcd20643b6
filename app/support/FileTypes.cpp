/*
 * Supplies the file extensions, names and filters for projects and cut-outs; translated texts are
 * looked up at each call.
 */
#include "support/FileTypes.h"

#include <QCoreApplication>

FileType projectFileType()
{
    return {"ovpj", QCoreApplication::translate("OvApp", "Orvale Project")};
}

QString defaultCutoutSuffix()
{
    return QCoreApplication::translate("OvApp", "Cutout");
}

QString cutoutSaveFilter()
{
    return "Portable Network Graphics (*.png);;Tagged Image File Format (*.tiff)";
}
