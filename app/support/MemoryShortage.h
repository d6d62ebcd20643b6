#pragma once

/// How many times in this run memory has run out where the user was told and the work went on, for whoever
/// must answer for the whole run at its end: a host learns from the exit status that memory ran out, though
/// the window carried on. Safe on any thread.
unsigned memoryShortages();

/// Counts one. Called wherever the user is told that memory ran out.
void noteMemoryShortage();
