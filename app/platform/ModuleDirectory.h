#pragma once

#include <QString>

/// The folder that holds the executable, and with it the hosts' plug-ins. No trailing "/".
QString platformSpecificModuleDirectory();
