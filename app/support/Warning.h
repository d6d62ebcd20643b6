#pragma once

#include "support/ProductStrings.h"

#include <QString>

/// A warning box over the main window, with the one button OK. The text is shown as it stands, so that a
/// file's name in it is never taken for markup.
void showWarning(const QString& text, const QString& title = ProductStrings::displayName);
