#pragma once

#include <cstddef>

/// How many times in this run memory has run out where the user was told and the work went on, for whoever
/// must answer for the whole run at its end: a host learns from the exit status that memory ran out, though
/// the window carried on. Safe on any thread.
unsigned memoryShortages();

/// Counts one. Called wherever the user is told that memory ran out.
void noteMemoryShortage();

/// Whether `bytes` can still be had beside all that the run holds, and beside them what a box and the
/// painting of the next frame take in allocations that the toolkit does not check: sought at once and given
/// back. An action that would leave less is refused before it changes the document, as the run would
/// otherwise end with a signal at the next frame, or its engine with lack of memory.
bool leavesRoomBeside(std::size_t bytes);
