#pragma once

/// The exit statuses that are neither the event loop's nor a `HostResult`.
enum ExitStatus { ExitOutOfMemory = 11, ExitFailure = 12 };

/// The whole run: decodes the command line, starts up, runs the window, and returns the exit status.
/// No exception leaves it.
int runApplication(int& argc, char** argv);

/// Tells a host or a shell why the run fails: on the standard error, under the program's name.
void printFailure(const char* reason);

/// Once the toolkit is there, lack of memory ends the run at once, with `ExitOutOfMemory` and `reason`.
[[noreturn]] void endForLackOfMemory(const char* reason);
