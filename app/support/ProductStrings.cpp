/*
 * Looks up the description at each call, following the installed translation.
 */
#include "support/ProductStrings.h"

#include <QCoreApplication>

QString Product::translatedDesc()
{
    return QCoreApplication::translate("Product", "the masking and cut-out tool");
}
