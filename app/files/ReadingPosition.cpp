#include "files/ReadingPosition.h"

#include "image/LookAhead.h"

#include <QFileDevice>

#include <algorithm>

#include <unistd.h>

ReadingPosition::ReadingPosition(const QFileDevice& file) : descriptor_(file.handle()), size_(file.size())
{
    LookAhead::watch(descriptor_);
}

ReadingPosition::~ReadingPosition()
{
    LookAhead::watch(-1);
}

int ReadingPosition::percent()
{
    if (descriptor_ < 0 || size_ <= 0)
        return farthest_;
    const unsigned before = LookAhead::changes();
    const bool lookingAhead = LookAhead::running();
    // Where a look-ahead left the descriptor may be anywhere; the reading goes on in order once it moves.
    const qint64 leftByALookAhead = LookAhead::leftAt();
    const off_t offset = ::lseek(descriptor_, 0, SEEK_CUR);
    if (lookingAhead || LookAhead::changes() != before || offset < 0 || offset == leftByALookAhead)
        return farthest_;
    farthest_ = std::clamp(int(100 * qint64(offset) / size_), farthest_, 100);
    return farthest_;
}
