#pragma once

#include <QtGlobal>

class QFileDevice;

/// How far the reading of a file has got, from its descriptor's offset, for the bar while the file is read.
/// The readers read through the descriptor alone, so that its offset is how far they have got; it is the
/// system's, and may be asked from any thread while another reads. What a reader reads out of order, as
/// `LookAhead` marks it, does not count, nor does the place where it leaves the descriptor: the share said is
/// never more than the part of the file that the reading has gone through in order. One file at a time.
class ReadingPosition {
public:
    explicit ReadingPosition(const QFileDevice& file);
    ~ReadingPosition();
    ReadingPosition(const ReadingPosition&) = delete;
    ReadingPosition& operator=(const ReadingPosition&) = delete;

    /// From 0 to 100; never less than it answered before, as a reader that looks at the start again does
    /// not undo what it has read.
    int percent();

private:
    int descriptor_;
    qint64 size_;
    int farthest_ = 0;
};
