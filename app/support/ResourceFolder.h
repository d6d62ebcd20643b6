#pragma once

#include <QDir>

/// "../Resources" from the executable: the help pages and the distributor's files.
QDir resourceFolder();

/// The two-letter code of the language that the loaded translation speaks; "en" without one.
QString interfaceLanguage();
