/*
 * Keeps the launch mode in one variable for the whole process.
 */
#include "support/LaunchMode.h"

namespace {
LaunchMode currentMode = LaunchMode::StandAlone;
}

LaunchMode launchMode()
{
    return currentMode;
}

void setLaunchMode(LaunchMode mode)
{
    currentMode = mode;
}
