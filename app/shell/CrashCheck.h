#pragma once

#include <QDir>

/// Looks in the system's crash folder for a report about this program that the user has not been
/// told of, and offers to show it so that it can be passed on.
void checkForPreviousCrash(const QDir& crashFolder = QDir("/var/crash"));
