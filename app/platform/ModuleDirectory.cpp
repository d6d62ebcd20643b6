/*
 * Answers from Qt's application path, which needs an existing QCoreApplication.
 */
#include "platform/ModuleDirectory.h"

#include <QCoreApplication>

QString platformSpecificModuleDirectory()
{
    return QCoreApplication::applicationDirPath();
}
