#pragma once

#include <QString>

/// The dark theme, for the widgets that ask for it: ":/fun.css" with each "@name@" replaced by its value
/// in ":/funCssVars.xml". Built on first use.
const QString& appStyleSheet();
