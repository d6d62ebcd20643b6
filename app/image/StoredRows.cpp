/*
 * Takes a PNG apart as its bytes arrive and hands the inflated pixel data to a callback. `keep`
 * only gathers bytes; `pass` walks them through the states signature, chunk head, pixels and
 * skipped, and `begin` chooses the next state. What comes before the first IDAT is copied to
 * `head_`, while IDAT contents go through `inflate` to `use_`. The state lives in members, so a
 * chunk may be split anywhere between two passes.
 */
#include "image/StoredRows.h"

#include "image/ImageError.h"

#include <QByteArrayView>
#include <QtEndian>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <new>

namespace {

constexpr std::size_t signatureBytes = 8;
constexpr std::size_t chunkHeadBytes = 8; // the length and the type
constexpr qint64 checksumBytes = 4;
constexpr int zlibHeaderBytes = 2;
constexpr int maxWindowBits = 15;
constexpr std::size_t pieceBytes = std::size_t(1) << 16;

} // namespace

struct StoredRows::Inflater {
    Inflater()
    {
        // Set before `inflateInit2`, which already allocates. An exception must not cross zlib's C
        // code, so failure is a null that zlib reports as `Z_MEM_ERROR`.
        z.zalloc = [](void*, uInt items, uInt size) {
            return ::operator new(std::size_t(items) * size, std::nothrow);
        };
        z.zfree = [](void*, void* block) { ::operator delete(block); };
        // Raw: the stream's header is skipped, and its checksum is of no interest.
        const int status = inflateInit2(&z, -maxWindowBits);
        if (status == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (status != Z_OK)
            throw ImageError("The PNG's pixels cannot be inflated");
    }
    // zlib's state points back to its `z_stream`, so the struct has to stay where it was
    // initialised.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater() { inflateEnd(&z); }

    z_stream z{};
    std::array<unsigned char, pieceBytes> piece;
};

StoredRows::StoredRows(Use use)
    : use_(std::move(use)), inflater_(std::make_unique<Inflater>()), left_(signatureBytes),
      headerLeft_(zlibHeaderBytes)
{}

StoredRows::~StoredRows() = default;

bool StoredRows::keep(std::span<const unsigned char> written) noexcept
{
    try {
        kept_.insert(kept_.end(), written.begin(), written.end());
        return true;
    } catch (const std::bad_alloc&) {
        ranOutOfMemory_ = true;
        return false;
    }
}

void StoredRows::pass()
{
    // A view into `kept_`: `use_` must not call `keep` on this object during the pass, as growth
    // could move the bytes.
    std::span<const unsigned char> rest(kept_);
    while (!rest.empty()) {
        if (part_ == ChunkHead || part_ == Signature) {
            if (!begin(rest))
                break;
            continue;
        }
        const std::span<const unsigned char> piece =
            rest.first(std::size_t(std::min(left_, qint64(rest.size()))));
        rest = rest.subspan(piece.size());
        left_ -= qint64(piece.size());
        if (!inPixels_)
            head_.insert(head_.end(), piece.begin(), piece.end());
        if (part_ == Pixels) {
            inflate(piece);
            if (left_ == 0) {
                // The checksum is still to come, so `left_` is 4 again and the test below does not
                // yet expect a chunk head.
                part_ = Skipped;
                left_ = checksumBytes;
            }
        }
        if (left_ == 0)
            part_ = ChunkHead;
    }
    // Only an incomplete signature or chunk head stays: with 5 of its 8 bytes here, those 5 wait
    // for the next pass.
    kept_.erase(kept_.begin(), kept_.end() - std::ptrdiff_t(rest.size()));
}

bool StoredRows::begin(std::span<const unsigned char>& rest)
{
    const std::size_t needed = part_ == Signature ? signatureBytes : chunkHeadBytes;
    if (rest.size() < needed)
        return false;
    const std::span<const unsigned char> bytes = rest.first(needed);
    rest = rest.subspan(needed);
    if (part_ == Signature) {
        head_.insert(head_.end(), bytes.begin(), bytes.end());
        part_ = ChunkHead;
        return true;
    }
    const qint64 length = qFromBigEndian<quint32>(bytes.data());
    const bool isPixels = QByteArrayView(bytes.subspan(4)) == "IDAT";
    inPixels_ = inPixels_ || isPixels;
    if (!inPixels_)
        head_.insert(head_.end(), bytes.begin(), bytes.end());
    part_ = isPixels ? Pixels : Skipped;
    // Summed in 64 bits, since a 32-bit length near its maximum would wrap.
    left_ = isPixels ? length : length + checksumBytes;
    if (isPixels && length == 0) {
        part_ = Skipped;
        left_ = checksumBytes;
    }
    return true;
}

void StoredRows::inflate(std::span<const unsigned char> deflated)
{
    // The two header bytes may be split as well: a first IDAT of one byte leaves one to drop from
    // the next.
    const std::size_t header = std::min(deflated.size(), std::size_t(headerLeft_));
    headerLeft_ -= int(header);
    deflated = deflated.subspan(header);
    z_stream& z = inflater_->z;
    z.next_in = const_cast<unsigned char*>(deflated.data());
    z.avail_in = uInt(deflated.size());
    // What follows the end is the stream's checksum.
    while (!ended_) {
        z.next_out = inflater_->piece.data();
        z.avail_out = uInt(inflater_->piece.size());
        const int status = ::inflate(&z, Z_NO_FLUSH);
        if (status == Z_MEM_ERROR)
            throw std::bad_alloc();
        // `Z_BUF_ERROR` only means no progress, as when the last round filled the piece exactly
        // and nothing was left.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            throw ImageError("The PNG's pixels cannot be inflated");
        ended_ = status == Z_STREAM_END;
        const std::size_t made = inflater_->piece.size() - z.avail_out;
        // The pieces ignore row bounds and the buffer is reused: 150,000 bytes arrive as 65,536,
        // 65,536 and 18,928.
        if (made > 0)
            use_({inflater_->piece.data(), made});
        // Room left over: all that this input holds is out.
        if (z.avail_in == 0 && z.avail_out != 0)
            break;
    }
}
