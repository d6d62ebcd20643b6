#pragma once

#include <chrono>

/// The exit statuses that are neither the event loop's nor a `HostResult`.
enum ExitStatus { ExitOutOfMemory = 11, ExitFailure = 12 };

/// How long a run that ends where it stands waits for the settings that the user changed to reach their
/// folder, as they would have had the run gone on.
inline constexpr std::chrono::seconds settingsPatience{2};

/// The whole run: decodes the command line, starts up, runs the window, and returns the exit status.
/// No exception leaves it.
int runApplication(int& argc, char** argv);

/// Tells a host or a shell why the run fails: on the standard error, under the program's name.
void printFailure(const char* reason);

/// Ends the run at once, with `ExitOutOfMemory` and `reason`, and tears nothing down.
[[noreturn]] void endForLackOfMemory(const char* reason);

/// From now on a fault on any thread ends the run with `status`, as the run has said why it ends: while it
/// waits for the settings to reach their folder, a library on another thread that finds no room either may
/// abort, trip or touch what it failed to make.
void endWithStatusAtFaults(ExitStatus status);

/// The toolkit does not survive an allocation that failed inside it: a widget may be left half made, and
/// undoing it, as an exception unwinds, would touch the toolkit where it failed. So from now on, what is
/// thrown and handled nowhere, on any thread, ends the run where it was thrown, with nothing torn down: lack
/// of memory with `ExitOutOfMemory`, anything else with `ExitFailure`, each with its reason.
void endRunAtUnhandledExceptions();

/// The system ends the run with a signal, and the work with it, at a write beyond its limit on the size of
/// the files that the run may write, and at a write into a pipe that nobody reads any more, such as a
/// standard output whose reader has gone. From now on such a write fails instead, as one to a full disk does,
/// and a save says why in the system's words ("File too large"). The programs that the run starts begin with
/// the system's own handling, as they would without it.
void failWritesThatTheSystemWouldEndTheRunFor();
