#pragma once

/// Who started the program, and how the pixels arrive.
enum class LaunchMode { StandAlone = 0, SharedBuffers = 2, ControlFile = 3, ExternalEditor = 4 };

/// What becomes of a host's picture when the program ends.
enum class HostResult { Apply = 0, Discarded = 1, Unedited = 2 };

/// Stand-alone until the application object, or a test, says otherwise.
LaunchMode launchMode();
void setLaunchMode(LaunchMode mode);

/// True when another program handed us its picture and waits for the cut-out.
inline bool isHostMode()
{
    return launchMode() != LaunchMode::StandAlone;
}
