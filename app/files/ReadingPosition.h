#pragma once

#include <QtGlobal>

#include <optional>

class QFileDevice;

/// How far the reading of a file has got, from its descriptor's offset, for the bar while the file is read.
/// The readers read through the descriptor alone, so that its offset is how far they have got; it is the
/// system's, and may be asked from any thread while another reads. What a reader reads out of order, as
/// `LookAhead` marks it, does not count, nor does the place where it leaves the descriptor: the share said is
/// never more than the part of the file that the reading has gone through in order.
class ReadingPosition {
public:
    explicit ReadingPosition(const QFileDevice& file);

    /// From 0 to 100; never less than it answered before, as a reader that looks at the start again does
    /// not undo what it has read.
    int percent();

private:
    int descriptor_;
    qint64 size_;
    int farthest_ = 0;
    unsigned changesSeen_;
    /// Where the latest look-ahead left the descriptor, until it moves from there.
    std::optional<qint64> leftAt_;
};
