#pragma once

#include <QString>

/// Whether this process could open `count` more files at once now: opens as many and closes them again.
/// False only where the system said that the process may have no more open (`EMFILE`); where they could
/// not be opened for another reason, nothing is known of the limit, and the answer is true.
bool descriptorsCanOpen(int count);

/// How many files a thread of the toolkit opens as it starts: the one that wakes its event loop.
constexpr int descriptorsForAThread = 1;

/// How many files the window needs to be able to open besides those open at its start: the toolkit's own
/// (the display, the event loops of its threads, the fonts), the log, and room for any one command, such
/// as a file dialog with the picture that it opens, or a download.
constexpr int descriptorsForTheWindow = 40;

/// Why the window cannot start with the files that this process may open, or an empty text where it can.
/// Without room, the toolkit ends the run with a signal where a thread's event loop finds none, and a
/// window that finds none to be drawn in waits for ever.
QString whyTooFewDescriptors();

/// The least stack that the window's thread has been seen to start on: below it, the reading of the fonts'
/// settings ends the run with a segmentation fault. The threads that the run starts take as much by default.
constexpr qint64 stackBytesForTheWindow = 128 * 1024;

/// Why the window cannot start with the stack that the system gives this process, or an empty text where it
/// can.
QString whyTooSmallAStack();
