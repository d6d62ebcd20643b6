#include "files/ReadingPosition.h"

#include "image/LookAhead.h"

#include <QFileDevice>

#include <algorithm>

#include <unistd.h>

ReadingPosition::ReadingPosition(const QFileDevice& file)
    : descriptor_(file.handle()), size_(file.size()), changesSeen_(LookAhead::changes())
{}

int ReadingPosition::percent()
{
    if (descriptor_ < 0 || size_ <= 0)
        return farthest_;
    const unsigned before = LookAhead::changes();
    const bool lookingAhead = LookAhead::running();
    const off_t offset = ::lseek(descriptor_, 0, SEEK_CUR);
    if (lookingAhead || LookAhead::changes() != before || offset < 0)
        return farthest_;
    // A look-ahead has come and gone since the last look: the descriptor is where it was left, which may be
    // anywhere, and the reading goes on from there in order once it moves.
    if (before != changesSeen_) {
        changesSeen_ = before;
        leftAt_ = offset;
        return farthest_;
    }
    if (leftAt_ == offset)
        return farthest_;
    leftAt_.reset();
    farthest_ = std::clamp(int(100 * qint64(offset) / size_), farthest_, 100);
    return farthest_;
}
