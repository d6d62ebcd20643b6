#include "image/FileEnds.h"

#include "image/BmpLayout.h"
#include "image/ImageBounds.h"
#include "image/LookAhead.h"
#include "image/XpmStrings.h"

#include <QByteArray>
#include <QIODevice>
#include <QImageReader>
#include <QScopeGuard>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <bitset>
#include <cctype>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

// After <cstdio>, which it needs.
#include <jerror.h>
#include <jpeglib.h>

namespace {

/// How far a JPEG's markers go.
struct JpegMarkers {
    bool ended = false; ///< to the one that ends the picture
    /// The scans whose headers are there send every coefficient of every component of the frame, to its last
    /// bit; whether their data is whole, only decoding tells.
    bool scansCover = false;
    /// A frame of blocks coded by Huffman's codes, whose decoder tells when it lacks data.
    bool huffmanBlocks = false;
    /// A frame of blocks coded arithmetically, which libjpeg reads too. Its coder drops the zeros that end
    /// its data, so that whole data may stop anywhere, and what only its markers lack cannot be told.
    bool arithmeticBlocks = false;
    /// Where the markers stop short of the end: the start of the segment or the scan's data that runs to the
    /// end of the file, or of what is left where no segment's length fits.
    qint64 brokeAt = 0;
};

/// Of each component of a frame, which of the 64 coefficients of its blocks the scans so far send to their
/// last bit.
class ScanCoverage {
public:
    /// A frame header's segment, from its precision on.
    void beginFrame(const uchar* segment, qsizetype bytes, bool progressive)
    {
        constexpr int componentsAt = 5; // after the precision, the height and the width
        constexpr int componentBytes = 3;
        progressive_ = progressive;
        components_.clear();
        if (bytes <= componentsAt)
            return;
        const int count = segment[componentsAt];
        for (int component = 0; component < count && componentsAt + 1 + component * componentBytes < bytes;
             ++component)
            components_.push_back({segment[componentsAt + 1 + component * componentBytes], {}});
    }

    /// A scan header's segment, from its number of components on.
    void addScan(const uchar* segment, qsizetype bytes)
    {
        constexpr int selectorBytes = 2;
        if (bytes < 1 || bytes < 1 + segment[0] * selectorBytes + 3)
            return;
        const int count = segment[0];
        const uchar* band = segment + 1 + count * selectorBytes;
        const int first = band[0];
        const int last = std::min(int(band[1]), blockCoefficients - 1);
        const bool lastBit = (band[2] & 0xF) == 0;
        for (int selector = 0; selector < count; ++selector) {
            const auto component =
                std::ranges::find(components_, segment[1 + selector * selectorBytes], &Component::id);
            if (component == components_.end())
                continue;
            // A sequential scan sends them all at once.
            if (!progressive_)
                component->sent.set();
            for (int coefficient = first; progressive_ && lastBit && coefficient <= last; ++coefficient)
                component->sent.set(coefficient);
        }
    }

    bool complete() const
    {
        return !components_.empty() && std::ranges::all_of(components_, [](const Component& component) {
            return component.sent.all();
        });
    }

private:
    static constexpr int blockCoefficients = 64;
    struct Component {
        uchar id;
        std::bitset<blockCoefficients> sent;
    };
    bool progressive_ = false;
    std::vector<Component> components_;
};

/// The bytes of a file from where it starts on the device, read a block at a time as they are asked for:
/// what is held is a block, in the same memory each time, whatever the size of the file. Reading on is cheap;
/// going back reads again. A device that fails to give bytes ends the file there.
class FileBlocks {
public:
    FileBlocks(QIODevice& device, qint64 start)
        : device_(device), start_(start), size_(std::max<qint64>(0, device.size() - start))
    {}

    qint64 size() const { return size_; }

    /// The byte at `at`, below `size()`; 0 where the device fails to give it, and the file then ends before.
    uchar at(qint64 at)
    {
        if (!holds(at))
            load(at);
        return holds(at) ? uchar(block_[std::size_t(at - blockAt_)]) : 0;
    }

    /// Where `value` is first found from `from` on, or `size()` where it is not.
    qint64 find(uchar value, qint64 from)
    {
        for (qint64 at = from; at < size_; at = blockAt_ + blockSize_) {
            if (!holds(at) && !load(at))
                break;
            const char* begin = block_.data() + (at - blockAt_);
            const auto* found = static_cast<const char*>(
                std::memchr(begin, value, std::size_t(block_.data() + blockSize_ - begin)));
            if (found)
                return blockAt_ + (found - block_.data());
        }
        return size_;
    }

    /// The `count` bytes from `from`, fewer where the file ends before.
    QByteArray bytes(qint64 from, qint64 count)
    {
        if (count <= 0 || from >= size_ || !device_.seek(start_ + from))
            return {};
        return device_.read(std::min(count, size_ - from));
    }

private:
    static constexpr qint64 blockBytes = 64 * 1024;

    bool holds(qint64 at) const { return at >= blockAt_ && at < blockAt_ + blockSize_; }

    bool load(qint64 at)
    {
        const qint64 wanted = std::min(blockBytes, size_ - at);
        blockAt_ = at;
        blockSize_ = 0;
        if (wanted > 0 && device_.seek(start_ + at))
            blockSize_ = std::max<qint64>(0, device_.read(block_.data(), wanted));
        if (blockSize_ < wanted)
            size_ = at + blockSize_;
        return blockSize_ > 0;
    }

    QIODevice& device_;
    qint64 start_;
    qint64 size_;
    std::vector<char> block_ = std::vector<char>(std::size_t(blockBytes));
    qint64 blockAt_ = 0;
    qint64 blockSize_ = 0;
};

/// Reads a JPEG's markers to the one that ends its picture or to the end of the file. The compressed data of
/// a scan ends at the first marker that is not a restart; what follows the end is no concern of the picture.
JpegMarkers readJpegMarkers(FileBlocks& file)
{
    constexpr uchar markerStart = 0xFF;
    constexpr uchar startOfImage = 0xD8;
    constexpr uchar endOfImage = 0xD9;
    constexpr uchar startOfScan = 0xDA;
    constexpr uchar firstRestart = 0xD0;
    constexpr uchar lastRestart = 0xD7;
    constexpr uchar temporary = 0x01;
    constexpr uchar firstFrame = 0xC0;
    constexpr uchar lastFrame = 0xCF;
    constexpr std::array<uchar, 3> notFrames{0xC4, 0xC8, 0xCC}; // tables and an extension
    constexpr std::array<uchar, 3> huffmanFrames{0xC0, 0xC1, 0xC2};
    constexpr std::array<uchar, 2> arithmeticFrames{0xC9, 0xCA};
    constexpr std::array<uchar, 2> progressiveFrames{0xC2, 0xCA};
    JpegMarkers found;
    ScanCoverage coverage;
    const auto cut = [&] {
        found.scansCover = coverage.complete();
        return found;
    };
    if (file.size() < 2 || file.at(0) != markerStart || file.at(1) != startOfImage) {
        found.ended = true; // no JPEG, and none of our concern
        return found;
    }
    const auto standsAlone = [&](uchar marker) {
        return marker == startOfImage || marker == temporary ||
               (marker >= firstRestart && marker <= lastRestart);
    };
    for (qint64 at = 2;;) {
        found.brokeAt = at;
        // Any number of fill bytes may precede a marker.
        at = file.find(markerStart, at);
        while (at < file.size() && file.at(at) == markerStart)
            ++at;
        if (at >= file.size())
            return cut();
        const uchar marker = file.at(at++);
        if (marker == endOfImage) {
            found.ended = true;
            return found;
        }
        if (standsAlone(marker) || marker == 0)
            continue;
        if (at + 2 > file.size())
            return cut();
        const qint64 segment = at + 2;
        at += qint64(file.at(at)) << 8 | file.at(at + 1);
        if (at > file.size())
            return cut();
        const bool frame = marker >= firstFrame && marker <= lastFrame &&
                           std::ranges::find(notFrames, marker) == notFrames.end();
        if (frame) {
            found.huffmanBlocks = std::ranges::find(huffmanFrames, marker) != huffmanFrames.end();
            found.arithmeticBlocks = std::ranges::find(arithmeticFrames, marker) != arithmeticFrames.end();
        }
        if (frame || marker == startOfScan) {
            const QByteArray bytes = file.bytes(segment, at - segment);
            const auto* header = reinterpret_cast<const uchar*>(bytes.constData());
            if (frame)
                coverage.beginFrame(header, bytes.size(),
                                    std::ranges::find(progressiveFrames, marker) != progressiveFrames.end());
            else
                coverage.addScan(header, bytes.size());
        }
        if (marker != startOfScan)
            continue;
        found.brokeAt = at;
        // The compressed data, in which a marker's byte is followed by zero and restarts may come between.
        for (;;) {
            at = file.find(markerStart, at);
            if (at + 1 >= file.size())
                return cut();
            const uchar following = file.at(at + 1);
            if (following != 0 && following != markerStart &&
                !(following >= firstRestart && following <= lastRestart))
                break;
            at += following == markerStart ? 1 : 2;
        }
    }
}

/// libjpeg's decoding of a JPEG, and what it found.
struct JpegDecoding {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf failed{};
    /// The file, from `start` on the device, which the source hands to the decoder a block at a time.
    jpeg_source_mgr source{};
    QIODevice* device = nullptr;
    qint64 start = 0;
    qint64 fileBytes = 0;
    qint64 handed = 0; ///< of the file's bytes, those that the source has handed on or passed over
    JOCTET* block = nullptr;
    bool arithmetic = false; ///< of blocks coded arithmetically
    bool atEnd = false;      ///< it has asked for data past the end of the file
    bool starved = false;    ///< and then lacked data that the picture needs
    int failure = 0;         ///< the code of the error that stopped it
    /// Of the scan that it decodes, the row of blocks, the bytes read before it, and those that the row
    /// before it took; none before the second row.
    int scan = -1;
    JDIMENSION row = 0;
    qint64 rowStart = 0;
    qint64 rowBefore = -1;
};

qint64 bytesRead(const JpegDecoding& decoding)
{
    return decoding.handed - qint64(decoding.info.src->bytes_in_buffer);
}

/// The bytes of a block that the source hands on at a time.
constexpr qint64 sourceBlockBytes = 64 * 1024;

/// Hands the decoder the next block of the file; past its end, or where the device fails to give more, it
/// tells the decoder so and hands it the marker that ends a picture, as libjpeg's own sources do.
boolean fillFromDevice(j_decompress_ptr info)
{
    static const JOCTET madeUpEnd[] = {0xFF, JPEG_EOI};
    auto& decoding = *static_cast<JpegDecoding*>(info->client_data);
    const qint64 wanted = std::min(sourceBlockBytes, decoding.fileBytes - decoding.handed);
    qint64 got = 0;
    if (wanted > 0 && decoding.device->seek(decoding.start + decoding.handed))
        got = decoding.device->read(reinterpret_cast<char*>(decoding.block), wanted);
    if (got > 0) {
        decoding.handed += got;
        info->src->next_input_byte = decoding.block;
        info->src->bytes_in_buffer = std::size_t(got);
        return TRUE;
    }
    decoding.fileBytes = decoding.handed;
    WARNMS(info, JWRN_JPEG_EOF);
    info->src->next_input_byte = madeUpEnd;
    info->src->bytes_in_buffer = sizeof madeUpEnd;
    return TRUE;
}

/// Passes over `count` bytes, a segment that the decoder does not need, without reading those beyond the
/// block. A skip past the end of the file is taken as libjpeg's own sources take it, which hand on the rest
/// of the file first: the decoder is told of the end where its reading stood.
void skipOnDevice(j_decompress_ptr info, long count)
{
    auto& decoding = *static_cast<JpegDecoding*>(info->client_data);
    jpeg_source_mgr& source = *info->src;
    if (count <= 0)
        return;
    if (std::size_t(count) > source.bytes_in_buffer) {
        const qint64 beyond = count - qint64(source.bytes_in_buffer);
        const qint64 rest = decoding.fileBytes - decoding.handed;
        if (beyond <= rest) {
            decoding.handed += beyond;
            source.bytes_in_buffer = 0;
            return;
        }
        source.bytes_in_buffer += std::size_t(rest);
        decoding.handed = decoding.fileBytes;
        while (count > long(source.bytes_in_buffer)) {
            count -= long(source.bytes_in_buffer);
            fillFromDevice(info);
        }
    }
    source.next_input_byte += count;
    source.bytes_in_buffer -= std::size_t(count);
}

/// Follows the rows of blocks as they are decoded, while there is data.
void noteRow(j_common_ptr info)
{
    auto& decoding = *static_cast<JpegDecoding*>(info->client_data);
    if (decoding.atEnd)
        return;
    const int scan = decoding.info.input_scan_number;
    const JDIMENSION row = decoding.info.input_iMCU_row;
    if (scan != decoding.scan) {
        decoding.scan = scan;
        decoding.rowBefore = -1;
    } else if (row != decoding.row) {
        decoding.rowBefore = bytesRead(decoding) - decoding.rowStart;
    } else {
        return;
    }
    decoding.row = row;
    decoding.rowStart = bytesRead(decoding);
}

void noteMessage(j_common_ptr info, int level)
{
    auto& decoding = *static_cast<JpegDecoding*>(info->client_data);
    constexpr int warning = -1;
    if (level != warning)
        return;
    const int code = info->err->msg_code;
    if (code == JWRN_JPEG_EOF && !decoding.atEnd) {
        noteRow(info);
        decoding.atEnd = true;
        // The arithmetic decoder takes what is missing for the zeros that a coder drops, and never says that
        // it lacks data: only where the data ends tells. Whole data ends within the last row of blocks, or
        // after rows that take nothing, whose zeros the coder dropped. Where the row before took data and
        // rows are left after this one, they come of nothing in the file.
        if (decoding.arithmetic && decoding.rowBefore > 0 &&
            decoding.info.input_iMCU_row + 1 < decoding.info.total_iMCU_rows)
            decoding.starved = true;
    } else if (decoding.atEnd && (code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC)) {
        decoding.starved = true;
    }
}

/// libjpeg keeps the coefficients of a picture of several scans whole: 128 bytes for each block of 8 x 8
/// samples. A file whose data can hold its picture spends a bit or more on each block, so it needs no more
/// than a kilobyte for each of its bytes, and a little for the rows between.
constexpr long decodingBytesPerFileByte = 1024;
constexpr long decodingBytesBesides = long(64) << 20;

/// Whether libjpeg, decoding a JPEG, runs out of data before its last block (`FileEnd::cut`): of
/// Huffman-coded blocks, it lacks data, or fails once it has read past the end, or the picture needs more
/// memory than its data can stand for; of `arithmetic` ones, its data ends after a row of blocks that took
/// data and before the last row of the scan that it decodes, or it fails once it has read past the end.
/// Arithmetic data that ends at the end of the file otherwise, in the first row or the last, or after a row
/// that took none, may have been cut there or be whole (`FileEnd::mayBeCut`). Where memory runs out it cannot
/// tell, and says whole; so it does where arithmetic codes need more than the memory allowed, since they may
/// stand for any size. Decodes at an eighth of the size, into one row. Reads the file from `start` on the
/// device a block at a time, into `block`, of `sourceBlockBytes`. libjpeg leaves a failed call by `longjmp`,
/// so nothing here has a destructor.
FileEnd decodingEnd(QIODevice& device, qint64 start, bool arithmetic, JOCTET* block)
{
    JpegDecoding decoding;
    decoding.arithmetic = arithmetic;
    decoding.info.err = jpeg_std_error(&decoding.errors);
    decoding.errors.error_exit = [](j_common_ptr info) {
        auto& decoding = *static_cast<JpegDecoding*>(info->client_data);
        decoding.failure = info->err->msg_code;
        std::longjmp(decoding.failed, 1);
    };
    decoding.errors.emit_message = noteMessage;
    decoding.errors.output_message = [](j_common_ptr) {};
    decoding.info.client_data = &decoding;
    decoding.device = &device;
    decoding.start = start;
    decoding.fileBytes = std::max<qint64>(0, device.size() - start);
    decoding.block = block;
    if (setjmp(decoding.failed)) {
        jpeg_destroy_decompress(&decoding.info);
        if (decoding.failure == JERR_OUT_OF_MEMORY)
            return FileEnd::whole;
        // Beyond the memory that its data can stand for.
        if (decoding.failure == JERR_NO_BACKING_STORE)
            return decoding.arithmetic ? FileEnd::whole : FileEnd::cut;
        return decoding.atEnd ? FileEnd::cut : FileEnd::whole;
    }
    jpeg_create_decompress(&decoding.info);
    if (arithmetic) {
        decoding.progress.progress_monitor = noteRow;
        decoding.info.progress = &decoding.progress;
    }
    decoding.info.mem->max_memory_to_use =
        decodingBytesBesides + long(decoding.fileBytes) * decodingBytesPerFileByte;
    decoding.source.init_source = [](j_decompress_ptr) {};
    decoding.source.fill_input_buffer = fillFromDevice;
    decoding.source.skip_input_data = skipOnDevice;
    decoding.source.resync_to_restart = jpeg_resync_to_restart;
    decoding.source.term_source = [](j_decompress_ptr) {};
    decoding.info.src = &decoding.source;
    jpeg_read_header(&decoding.info, TRUE);
    decoding.info.scale_num = 1;
    decoding.info.scale_denom = 8;
    decoding.info.dct_method = JDCT_IFAST;
    decoding.info.do_fancy_upsampling = FALSE;
    decoding.info.do_block_smoothing = FALSE;
    jpeg_start_decompress(&decoding.info);
    JSAMPARRAY row =
        (*decoding.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decoding.info), JPOOL_IMAGE,
                                           decoding.info.output_width * decoding.info.output_components, 1);
    while (!decoding.starved && decoding.info.output_scanline < decoding.info.output_height)
        jpeg_read_scanlines(&decoding.info, row, 1);
    const bool starved = decoding.starved;
    const bool atEnd = decoding.atEnd;
    jpeg_destroy_decompress(&decoding.info);
    if (starved)
        return FileEnd::cut;
    return arithmetic && atEnd ? FileEnd::mayBeCut : FileEnd::whole;
}

/// Whether the mark of a picture's end that ends the file, `closing`, closes a picture that `opening` begins
/// after `from`, such as a thumbnail or a preview within a part of the file, and not the file's own. Counts
/// the two from `from` to the mark, a block at a time. Moves the device on.
bool closesAPictureWithin(QIODevice& device, qint64 from, QByteArrayView opening, QByteArrayView closing)
{
    constexpr qint64 block = 64 * 1024;
    const qint64 end = device.size() - closing.size();
    const qint64 overlap = std::max(opening.size(), closing.size()) - 1;
    qint64 opened = 0;
    if (!device.seek(from))
        return false;
    QByteArray pending;
    for (qint64 at = from; at < end;) {
        const QByteArray read = device.read(std::min(block, end - at));
        if (read.isEmpty())
            break;
        at += read.size();
        pending += read;
        // Each mark is counted where it begins, once, and in order: a closing mark closes one opened before.
        const qsizetype whole = at < end ? pending.size() - overlap : pending.size();
        qsizetype opens = pending.indexOf(opening);
        qsizetype closes = pending.indexOf(closing);
        for (;;) {
            const bool opensFirst = opens >= 0 && (closes < 0 || opens < closes);
            const qsizetype found = opensFirst ? opens : closes;
            if (found < 0 || found >= whole)
                break;
            if (opensFirst) {
                ++opened;
                opens = pending.indexOf(opening, found + 1);
            } else {
                opened = std::max<qint64>(0, opened - 1);
                closes = pending.indexOf(closing, found + 1);
            }
        }
        pending = pending.sliced(std::max<qsizetype>(0, whole));
    }
    return opened > 0;
}

/// How a JPEG ends: cut where it lacks data of its picture, as its markers end before the first scan's data,
/// or its scans stop before they send every coefficient, or the decoder of Huffman's codes runs out of data
/// before the last block, or arithmetic codes end after a row of blocks that took data and before the last
/// row; but damaged where the file, so cut, ends with the marker that ends a picture, and that picture is
/// its own, not one within the part that runs past the end. A file of Huffman's codes that lacks only the
/// marker that ends it is whole. Arithmetic codes that end with the file otherwise may have been cut there.
FileEnd jpegEnd(QIODevice& device, qint64 start)
{
    FileBlocks file(device, start);
    const JpegMarkers markers = readJpegMarkers(file);
    FileEnd end = FileEnd::cut;
    if (markers.ended) {
        end = FileEnd::whole;
    } else if (markers.scansCover && (markers.arithmeticBlocks || markers.huffmanBlocks)) {
        std::vector<JOCTET> block(static_cast<std::size_t>(sourceBlockBytes));
        end = decodingEnd(device, start, markers.arithmeticBlocks, block.data());
    }
    // An end marker within a segment that the markers passed whole is a byte of that segment.
    constexpr char endOfImage[] = "\xFF\xD9";
    const qint64 size = file.size();
    const bool endsWithEndOfImage = size >= 2 && file.at(size - 2) == 0xFF && file.at(size - 1) == 0xD9;
    if (end == FileEnd::cut && endsWithEndOfImage && markers.brokeAt < size - 2 &&
        !closesAPictureWithin(device, start + markers.brokeAt, "\xFF\xD8", endOfImage))
        return FileEnd::damaged;
    return end;
}

/// Whether the chunks of the PNG or MNG at the device's position, after its `signature`, run past its end, or
/// stop before the one that ends it, `last`; `brokeAt`, where given, receives where the chunk that does so
/// begins on the device. Reads their headers only. Moves the device on.
bool chunksEndEarly(QIODevice& device, QByteArrayView signature, QByteArrayView last,
                    qint64* brokeAt = nullptr)
{
    constexpr qint64 headerBytes = 8; // the length and the type
    constexpr qint64 checksumBytes = 4;
    // No chunk is longer; a length beyond it is damage, not a cut.
    constexpr quint32 longestChunk = 0x7FFF'FFFF;
    // Of a signature that the file stops within, as many bytes as tell its kind.
    constexpr qsizetype leastSignature = 4;
    const qint64 end = device.size();
    if (const QByteArray begun = device.read(signature.size()); begun != signature)
        return begun.size() < signature.size() && begun.size() >= leastSignature &&
               signature.startsWith(begun);
    for (qint64 chunk = device.pos();;) {
        if (brokeAt)
            *brokeAt = chunk;
        char header[headerBytes];
        if (!device.seek(chunk) || device.read(header, headerBytes) != headerBytes)
            return true;
        const quint32 length = qFromBigEndian<quint32>(header);
        if (length > longestChunk)
            return false;
        chunk += headerBytes + length + checksumBytes;
        if (chunk > end)
            return true;
        if (QByteArrayView(header + 4, 4) == last)
            return false;
    }
}

constexpr char pngSignature[] = "\x89PNG\r\n\x1a\n";

/// Whether the chunks of the PNG at the device's position run past its end, or stop before the one that ends
/// it; `brokeAt` as `chunksEndEarly` gives it. Reads their headers only. Moves the device on.
bool pngEndsEarly(QIODevice& device, qint64* brokeAt = nullptr)
{
    return chunksEndEarly(device, pngSignature, "IEND", brokeAt);
}

/// The same of an MNG, whose pictures are chunks as a PNG's are, and whose last chunk ends the whole.
bool mngEndsEarly(QIODevice& device)
{
    return chunksEndEarly(device, "\x8AMNG\r\n\x1A\n", "MEND");
}

/// Whether the ICNS at the device's position stops within its header or before the length that the header
/// gives to the whole: the toolkit takes no part of such a file. A length shorter than the header is damage,
/// not a cut. Reads the header alone. Moves the device on.
bool icnsEndsEarly(QIODevice& device)
{
    constexpr qint64 headerBytes = 8; // "icns" and the length of the whole
    const qint64 start = device.pos();
    const QByteArray header = device.read(headerBytes);
    if (!header.startsWith("icns"))
        return false;
    if (header.size() < headerBytes)
        return true;
    const qint64 length = qFromBigEndian<quint32>(header.constData() + 4);
    return length >= headerBytes && device.size() - start < length;
}

/// The header of a WBMP: the type and a fixed header, both nought, then the width and the height, each in
/// bytes of seven bits, the highest first, the top bit set in all but the last.
struct WbmpHeader {
    enum { notWbmp, cut, damaged, whole } state = notWbmp;
    qint64 width = 0;
    qint64 height = 0;
};

/// Reads the header of the WBMP at the device's position. Sides beyond any picture that can be opened are
/// damage. Moves the device on.
WbmpHeader readWbmpHeader(QIODevice& device)
{
    constexpr int mostSideBytes = 4;
    WbmpHeader header;
    const QByteArray kind = device.read(2);
    if (kind != QByteArray(2, '\0'))
        return header;
    std::array<qint64, 2> sides{};
    for (qint64& side : sides) {
        for (int bytes = 0;; ++bytes) {
            char next = 0;
            if (!device.getChar(&next)) {
                header.state = WbmpHeader::cut;
                return header;
            }
            if (bytes == mostSideBytes) {
                header.state = WbmpHeader::damaged;
                return header;
            }
            side = side << 7 | (next & 0x7F);
            if (!(uchar(next) & 0x80))
                break;
        }
    }
    const auto [width, height] = sides;
    header.state =
        width == 0 || height == 0 || !isReadableSize(width, height) ? WbmpHeader::damaged : WbmpHeader::whole;
    header.width = width;
    header.height = height;
    return header;
}

/// Whether the WBMP at the device's position stops within its header or before all its rows: the toolkit
/// knows one only by rows of just the size that the header gives, and takes no part of one that lacks some.
/// Reads the header alone. Moves the device on.
bool wbmpEndsEarly(QIODevice& device)
{
    const WbmpHeader header = readWbmpHeader(device);
    if (header.state != WbmpHeader::whole)
        return header.state == WbmpHeader::cut;
    return device.size() - device.pos() < (header.width + 7) / 8 * header.height;
}

/// The numbers of a TIFF file, in its byte order, with offsets of four bytes in a classic file and of eight
/// in a big one.
struct TiffNumbers {
    static constexpr quint64 classicMagic = 42;
    static constexpr quint64 bigMagic = 43;

    bool bigEndian = false;
    int offsetBytes = 4;

    /// Nothing where `header` does not start as a TIFF's.
    static std::optional<TiffNumbers> of(const QByteArray& header)
    {
        for (const bool bigEndian : {false, true}) {
            for (const int offsetBytes : {4, 8}) {
                const TiffNumbers numbers{bigEndian, offsetBytes};
                const char order = bigEndian ? 'M' : 'I';
                if (header.size() >= 4 && header[0] == order && header[1] == order &&
                    numbers.read(header.constData() + 2, 2) == (offsetBytes == 4 ? classicMagic : bigMagic))
                    return numbers;
            }
        }
        return {};
    }

    quint64 read(const char* bytes, int size) const
    {
        quint64 value = 0;
        for (int at = 0; at < size; ++at)
            value = value << 8 | uchar(bytes[bigEndian ? at : size - 1 - at]);
        return value;
    }
    int headerBytes() const { return 2 * offsetBytes; }
    /// Of the number of entries in a directory.
    int countBytes() const { return offsetBytes == 4 ? 2 : 8; }
    /// The tag, the type, the count and the values or their offset.
    int entryBytes() const { return 4 + 2 * offsetBytes; }
};

/// Where the values of one entry of a TIFF directory lie, and of what size each is.
struct TiffValues {
    int bytesEach = 0;
    quint64 count = 0;
    quint64 at = 0;    ///< from the start of the file, when they do not fit in the entry
    QByteArray inside; ///< when they do
};

/// Whether the strips or tiles that `offsets` and `lengths` name run past the file's `size`. Reads the two
/// lists a block at a time.
bool stripsRunPastEnd(QIODevice& device, qint64 start, const TiffNumbers& numbers, const TiffValues& offsets,
                      const TiffValues& lengths, quint64 size)
{
    constexpr quint64 block = 4096;
    const auto valuesOf = [&](const TiffValues& values, quint64 first, quint64 count) {
        const auto from = qsizetype(first * values.bytesEach);
        const auto bytes = qsizetype(count * values.bytesEach);
        if (!values.inside.isEmpty())
            return values.inside.mid(from, bytes);
        return device.seek(start + qint64(values.at) + from) ? device.read(bytes) : QByteArray();
    };
    const quint64 strips = std::min(offsets.count, lengths.count);
    for (quint64 first = 0; first < strips; first += block) {
        const quint64 count = std::min(block, strips - first);
        const QByteArray starts = valuesOf(offsets, first, count);
        const QByteArray ends = valuesOf(lengths, first, count);
        if (quint64(starts.size()) < count * offsets.bytesEach ||
            quint64(ends.size()) < count * lengths.bytesEach)
            return true;
        for (quint64 strip = 0; strip < count; ++strip) {
            const quint64 at =
                numbers.read(starts.constData() + strip * offsets.bytesEach, offsets.bytesEach);
            const quint64 length =
                numbers.read(ends.constData() + strip * lengths.bytesEach, lengths.bytesEach);
            if (length > 0 && (at > size || length > size - at))
                return true;
        }
    }
    return false;
}

/// Whether the TIFF at the device's position is cut in its header or its first directory, or the values,
/// strips or tiles that the directory names, or the next directory, lie past its end. Reads the directory
/// and the lists of strips or tiles. Moves the device on.
bool tiffEndsEarly(QIODevice& device)
{
    constexpr quint64 mostEntries = 4096; // more, and the directory is damaged: there are not so many tags
    constexpr quint16 stripOffsets = 273;
    constexpr quint16 stripByteCounts = 279;
    constexpr quint16 tileOffsets = 324;
    constexpr quint16 tileByteCounts = 325;
    // Of one value of each type, from bytes and text to offsets of eight bytes; none for types unknown.
    constexpr std::array<int, 19> typeBytes{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};

    const qint64 start = device.pos();
    const auto size = quint64(std::max<qint64>(0, device.size() - start));
    const auto pastEnd = [&](quint64 at, quint64 bytes) { return at > size || bytes > size - at; };
    const QByteArray header = device.read(16);
    const std::optional<TiffNumbers> numbers = TiffNumbers::of(header);
    if (!numbers)
        return false;
    const int offsetBytes = numbers->offsetBytes;
    if (header.size() < numbers->headerBytes())
        return true;

    const quint64 directory = numbers->read(header.constData() + offsetBytes, offsetBytes);
    if (pastEnd(directory, numbers->countBytes()) || !device.seek(start + qint64(directory)))
        return true;
    const quint64 entries = numbers->read(
        device.read(numbers->countBytes()).leftJustified(8, '\0').constData(), numbers->countBytes());
    if (entries > mostEntries)
        return false;
    const quint64 listBytes = entries * numbers->entryBytes() + offsetBytes;
    if (pastEnd(directory + numbers->countBytes(), listBytes))
        return true;
    const QByteArray list = device.read(qint64(listBytes));
    if (quint64(list.size()) != listBytes)
        return true;

    TiffValues offsets;
    TiffValues lengths;
    for (quint64 entry = 0; entry < entries; ++entry) {
        const char* bytes = list.constData() + entry * numbers->entryBytes();
        const auto tag = quint16(numbers->read(bytes, 2));
        const quint64 type = numbers->read(bytes + 2, 2);
        TiffValues values;
        values.bytesEach = type < typeBytes.size() ? typeBytes[type] : 0;
        values.count = numbers->read(bytes + 4, offsetBytes);
        if (values.bytesEach == 0)
            continue;
        if (values.count > size / values.bytesEach + 1)
            return true;
        const char* field = bytes + 4 + offsetBytes;
        if (values.count * values.bytesEach <= quint64(offsetBytes)) {
            values.inside = QByteArray(field, offsetBytes);
        } else {
            values.at = numbers->read(field, offsetBytes);
            if (pastEnd(values.at, values.count * values.bytesEach))
                return true;
        }
        if (tag == stripOffsets || tag == tileOffsets)
            offsets = values;
        else if (tag == stripByteCounts || tag == tileByteCounts)
            lengths = values;
    }
    const quint64 next = numbers->read(list.constData() + list.size() - offsetBytes, offsetBytes);
    if (next != 0 && pastEnd(next, numbers->countBytes()))
        return true;
    // Only whole numbers name strips.
    const auto isOffset = [](const TiffValues& values) {
        return values.bytesEach == 2 || values.bytesEach == 4 || values.bytesEach == 8;
    };
    return isOffset(offsets) && isOffset(lengths) &&
           stripsRunPastEnd(device, start, *numbers, offsets, lengths, size);
}

/// The entries of the first directory of the TIFF at the device's position, whose numbers are `numbers`:
/// nothing where its header or the directory cannot be read whole. Moves the device on.
std::optional<QByteArray> firstDirectoryOf(QIODevice& device, const TiffNumbers& numbers)
{
    constexpr quint64 mostEntries = 4096; // more, and the directory is damaged: there are not so many tags
    const qint64 start = device.pos();
    const auto size = quint64(std::max<qint64>(0, device.size() - start));
    const int offsetBytes = numbers.offsetBytes;
    const QByteArray header = device.read(numbers.headerBytes());
    if (header.size() < numbers.headerBytes())
        return {};
    const quint64 directory = numbers.read(header.constData() + offsetBytes, offsetBytes);
    if (directory > size || !device.seek(start + qint64(directory)))
        return {};
    const quint64 entries = numbers.read(device.read(numbers.countBytes()).leftJustified(8, '\0').constData(),
                                         numbers.countBytes());
    if (entries > mostEntries)
        return {};
    QByteArray list = device.read(qint64(entries * numbers.entryBytes()));
    if (quint64(list.size()) != entries * numbers.entryBytes())
        return {};
    return list;
}

/// Whether the TIFF at the device's position, whose numbers are `numbers`, names a palette in its first
/// directory and a colour map past its end. Moves the device on.
bool paletteLiesPastEnd(QIODevice& device, const TiffNumbers& numbers)
{
    constexpr quint16 photometric = 262;
    constexpr quint16 colourMap = 320;
    constexpr quint64 palette = 3;
    constexpr quint64 shortType = 3;
    constexpr int shortBytes = 2;
    const auto size = quint64(std::max<qint64>(0, device.size() - device.pos()));
    const int offsetBytes = numbers.offsetBytes;
    const std::optional<QByteArray> list = firstDirectoryOf(device, numbers);
    if (!list)
        return false;
    bool ofAPalette = false;
    bool mapPastEnd = false;
    for (qsizetype at = 0; at < list->size(); at += numbers.entryBytes()) {
        const char* bytes = list->constData() + at;
        const auto tag = quint16(numbers.read(bytes, 2));
        if (numbers.read(bytes + 2, 2) != shortType)
            continue;
        const quint64 count = numbers.read(bytes + 4, offsetBytes);
        const char* field = bytes + 4 + offsetBytes;
        if (tag == photometric && count == 1)
            ofAPalette = numbers.read(field, shortBytes) == palette;
        // Three values for each colour, which never fit within the entry.
        if (tag == colourMap && count > quint64(offsetBytes) / shortBytes) {
            const quint64 at = numbers.read(field, offsetBytes);
            mapPastEnd = count > size / shortBytes || at > size || count * shortBytes > size - at;
        }
    }
    return ofAPalette && mapPastEnd;
}

/// Whether the BMP at the device's position is cut in its headers, its colours or its pixels: rows stored as
/// they are that lack more than the padding of the last, or run-length codes that run out before their
/// picture ends. Moves the device on.
bool bmpEndsEarly(QIODevice& device)
{
    constexpr qint64 fileHeaderBytes = BmpLayout::fileHeaderBytes;
    constexpr qint64 infoSizeBytes = 4; // the info header begins with its own size
    const qint64 start = device.pos();
    const qint64 size = device.size() - start;
    const QByteArray header = device.peek(fileHeaderBytes + infoSizeBytes);
    if (!header.startsWith("BM"))
        return false;
    if (header.size() < fileHeaderBytes + infoSizeBytes)
        return true;
    const qint64 pixelsAt = qFromLittleEndian<quint32>(header.constData() + BmpLayout::pixelsAtOffset);
    const quint32 infoBytes = qFromLittleEndian<quint32>(header.constData() + fileHeaderBytes);
    if (infoBytes < BmpLayout::coreHeaderBytes || infoBytes > BmpLayout::largestInfoBytes)
        return false;
    if (size < fileHeaderBytes + infoBytes || size < pixelsAt)
        return true;
    const std::optional<BmpLayout> layout = readBmpLayout(device);
    if (!layout)
        return false;
    const qint64 present = size - layout->pixelsAt;
    if (layout->isStored())
        return present < layout->storedBytes();
    return layout->isRunLengths() && device.seek(start + layout->pixelsAt) &&
           !runLengthsEnd(device.read(present), *layout);
}

/// The pixels that a GIF's codes stand for, as far as they go. Keeps only the length of each string in the
/// table, not the string.
class GifCodeLengths {
public:
    /// Of a picture of `pixels`, with codes whose first table holds 2 to the `rootBits` colours. A size that
    /// no decoder takes leaves the codes unread, and never covers the picture.
    GifCodeLengths(int rootBits, qint64 pixels)
        : known_(rootBits >= 1 && rootBits < maxBits), rootBits_(rootBits),
          clear_(known_ ? 1 << rootBits : 0), pixels_(pixels)
    {
        restart();
    }

    void take(QByteArrayView data)
    {
        for (qsizetype at = 0; known_ && !covered() && at < data.size(); ++at) {
            bits_ |= quint32(uchar(data[at])) << held_;
            for (held_ += 8; !covered() && held_ >= width_;) {
                // A code may widen those after it.
                const int code = int(bits_ & ((1U << width_) - 1));
                bits_ >>= width_;
                held_ -= width_;
                decode(code);
            }
        }
    }

    /// Whether the codes so far fill the picture or end it. Codes that cannot be decoded end it too: such a
    /// file is damaged, and not known to be cut.
    bool covered() const { return ended_ || decoded_ >= pixels_; }

private:
    static constexpr int maxBits = 12;
    static constexpr int tableSize = 1 << maxBits;

    void restart()
    {
        next_ = clear_ + 2;
        width_ = rootBits_ + 1;
        previous_ = 0;
    }

    void decode(int code)
    {
        if (code == clear_)
            return restart();
        int length = 0;
        if (code < clear_)
            length = 1;
        else if (previous_ > 0 && code > clear_ + 1 && code < next_)
            length = lengths_[code];
        else if (previous_ > 0 && code == next_)
            length = previous_ + 1; // the string before and its own first colour
        if (length == 0) {
            ended_ = true; // the end of the picture's codes, or damage
            return;
        }
        if (previous_ > 0 && next_ < tableSize) {
            lengths_[next_] = quint16(previous_ + 1);
            if (++next_ == 1 << width_ && width_ < maxBits)
                ++width_;
        }
        previous_ = length;
        decoded_ += length;
    }

    bool known_;
    int rootBits_;
    int clear_;
    qint64 pixels_;
    qint64 decoded_ = 0;
    bool ended_ = false;
    int next_ = 0;
    int width_ = 0;
    int previous_ = 0; ///< the length of the last code's string; none after a clear code
    quint32 bits_ = 0;
    int held_ = 0;
    std::array<quint16, tableSize> lengths_{};
};

/// Whether `count` bytes follow on the device; reads them.
bool passBytes(QIODevice& device, qint64 count)
{
    constexpr qint64 block = 4096;
    for (; count > 0; count -= block) {
        const qint64 bytes = std::min(count, block);
        if (device.read(bytes).size() != bytes)
            return false;
    }
    return true;
}

/// Whether the chain of data blocks at the device's position runs to the empty block that ends it. Hands
/// each block to `take`, and stops early where it says so.
template <class Take>
bool readSubBlocks(QIODevice& device, Take take)
{
    for (;;) {
        char length = 0;
        if (!device.getChar(&length))
            return false;
        if (length == 0)
            return true;
        const QByteArray block = device.read(uchar(length));
        if (!take(block) || block.size() < uchar(length))
            return block.size() == uchar(length);
    }
}

/// Whether the GIF at the device's position stops before its first picture, which is the one that is read,
/// has all its pixels: in its header, its colours, the extensions before the picture, its description, or
/// in the chain of data blocks before its codes fill the picture or end it. A file that lacks only what
/// follows is whole; one whose blocks are not a GIF's is damaged, not cut. Reads up to the end of the first
/// picture's data. Moves the device on. `lastBytesAreCodes`, where given, receives whether the chain of that
/// picture's data runs to the end of the file and the codes before its last two bytes neither fill the
/// picture nor end it: those bytes are then codes too, and not the end of a chain and the trailer, which
/// would follow codes that end the picture.
bool gifEndsEarly(QIODevice& device, bool* lastBytesAreCodes = nullptr)
{
    constexpr qint64 signatureBytes = 6;
    constexpr qint64 screenBytes = 7;
    constexpr qint64 descriptionBytes = 9;
    constexpr uchar extension = 0x21;
    constexpr uchar picture = 0x2C;
    constexpr uchar trailer = 0x3B;
    const QByteArray header = device.read(signatureBytes + screenBytes);
    const bool signed87 = header.startsWith("GIF87a") || QByteArray("GIF87a").startsWith(header);
    const bool signed89 = header.startsWith("GIF89a") || QByteArray("GIF89a").startsWith(header);
    if (header.size() < 3 || (!signed87 && !signed89))
        return false;
    // The flag of a table of colours and its size, which is 2 to the power of the three lowest bits plus one.
    const auto coloursBytes = [](char packed) {
        return uchar(packed) & 0x80 ? qint64(3) << ((uchar(packed) & 7) + 1) : 0;
    };
    if (header.size() < signatureBytes + screenBytes || !passBytes(device, coloursBytes(header[10])))
        return true;
    for (;;) {
        char block = 0;
        if (!device.getChar(&block))
            return true;
        if (uchar(block) == trailer)
            return false;
        if (uchar(block) == extension) {
            char label = 0;
            if (!device.getChar(&label) || !readSubBlocks(device, [](const QByteArray&) { return true; }))
                return true;
            continue;
        }
        if (uchar(block) != picture)
            return false;
        const QByteArray description = device.read(descriptionBytes);
        char rootBits = 0;
        if (description.size() < descriptionBytes || !passBytes(device, coloursBytes(description[8])) ||
            !device.getChar(&rootBits))
            return true;
        const qint64 width = qFromLittleEndian<quint16>(description.constData() + 4);
        const qint64 height = qFromLittleEndian<quint16>(description.constData() + 6);
        GifCodeLengths codes(uchar(rootBits), width * height);
        constexpr qsizetype markBytes = 2;
        const bool chained = readSubBlocks(device, [&](const QByteArray& data) {
            const bool last = device.atEnd();
            const qsizetype beforeMark = last ? std::max<qsizetype>(0, data.size() - markBytes) : data.size();
            codes.take(QByteArrayView(data).first(beforeMark));
            if (last && lastBytesAreCodes)
                *lastBytesAreCodes = !codes.covered() && data.size() >= markBytes;
            codes.take(QByteArrayView(data).sliced(beforeMark));
            return !codes.covered();
        });
        return !chained && !codes.covered();
    }
}

/// Whether the XBM at the device's position stops before the values of all its rows: the toolkit takes each
/// "0x" with two hex digits after the end of the header as the next byte of eight pixels, and leaves the
/// bytes that it does not find empty; the values of an X10 XBM are read as they are written, each "0x" as
/// the next 16 pixels. A file whose header the toolkit does not find is cut within it where it begins as an
/// XBM's and ends, in a few bytes, before the brace that would open its values. Reads the header and the
/// values as far as the picture needs. Moves the device on.
bool xbmEndsEarly(QIODevice& device)
{
    constexpr qint64 block = 64 * 1024;
    constexpr qsizetype valueBytes = 4;
    constexpr qint64 longestHeader = 4096;
    const std::optional<XbmHeader> header = readXbmHeader(device);
    if (!header) {
        const QByteArray start = device.peek(longestHeader);
        return start.startsWith("#define") && start.size() < longestHeader && !start.contains('{');
    }
    const qint64 width = header->width;
    const qint64 height = header->height;
    // A picture beyond any that can be opened is damage, not a cut.
    if (!isReadableSize(width, height))
        return false;
    const qint64 needed = xbmValuesOf(*header, hasX10Values(device, *header));
    if (!device.seek(device.pos() + header->end))
        return false;
    qint64 found = 0;
    QByteArray pending;
    const auto isHex = [](char digit) { return std::isxdigit(uchar(digit)) != 0; };
    for (;;) {
        const QByteArray read = device.read(block);
        pending += read;
        qsizetype at = pending.indexOf("0x");
        for (; at >= 0 && at + valueBytes <= pending.size(); at = pending.indexOf("0x", at + 2)) {
            if (found >= needed)
                return false;
            found += isHex(pending[at + 2]) && isHex(pending[at + 3]);
        }
        if (found >= needed)
            return false;
        if (read.isEmpty())
            return true;
        // A value may begin in the last three bytes and end in the next block.
        pending = pending.last(std::min<qsizetype>(valueBytes - 1, pending.size()));
    }
}

/// Whether the WebP at the device's position stops before the end that its RIFF header gives, or within that
/// header: the toolkit takes no part of such a file. A size that no WebP can have is damage, not a cut. Reads
/// the header alone. Moves the device on.
bool webpEndsEarly(QIODevice& device)
{
    constexpr qint64 headerBytes = 12; // "RIFF", the size of what follows it, "WEBP"
    constexpr qint64 sizeAt = 4;
    constexpr qint64 formAt = 8;
    // The form and a chunk's header at least; at most what a decoder takes.
    constexpr quint32 leastSize = 4 + 8;
    constexpr quint32 mostSize = 0xFFFF'FFFFU - 8 - 1;
    const qint64 start = device.pos();
    const QByteArray header = device.read(headerBytes);
    const auto begins = [&](qint64 at, const char* tag) {
        return QByteArray(tag).startsWith(header.mid(at, qsizetype(std::strlen(tag))));
    };
    if (header.size() < sizeAt || !begins(0, "RIFF") || !begins(formAt, "WEBP"))
        return false;
    if (header.size() < headerBytes)
        return true;
    const quint32 size = qFromLittleEndian<quint32>(header.constData() + sizeAt);
    if (size < leastSize || size > mostSize)
        return false;
    return device.size() - start < formAt + qint64(size);
}

} // namespace

namespace {

/// Whether the toolkit's reader may find an XBM's header in the file at the device's position: a line that
/// begins with '#' comes before any line too long for the pieces in which the reader takes them. Reads a
/// block at a time, no further than either. Moves the device on.
bool mayHoldXbmHeader(QIODevice& device)
{
    constexpr qint64 block = 64 * 1024;
    // The longest line, with its end, that the reader takes whole.
    constexpr qint64 longestLine = 298;
    qint64 length = 0; // of the line so far, which the last block may have ended within
    for (;;) {
        const QByteArray read = device.read(block);
        if (read.isEmpty())
            return false;
        for (qsizetype at = 0; at < read.size();) {
            if (length == 0 && read[at] == '#')
                return true;
            const qsizetype end = read.indexOf('\n', at);
            const qsizetype stop = end < 0 ? read.size() : end + 1;
            length += stop - at;
            if (length > longestLine)
                return false;
            if (end >= 0)
                length = 0;
            at = stop;
        }
    }
}

} // namespace

std::optional<XbmHeader> readXbmHeader(QIODevice& device)
{
    const qint64 start = device.pos();
    const auto resume = qScopeGuard([&] { device.seek(start); });
    if (!mayHoldXbmHeader(device) || !device.seek(start))
        return std::nullopt;
    // Given the format, the toolkit reads the header alone, and leaves the device where it ends.
    QImageReader reader(&device, "xbm");
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    return XbmHeader{size.width(), size.height(), device.pos() - start};
}

bool hasX10Values(QIODevice& device, const XbmHeader& header)
{
    // The first value mostly follows the header at once.
    constexpr qint64 piece = 1024;
    constexpr qint64 block = 64 * 1024;
    constexpr qsizetype digits = 4;
    const qint64 start = device.pos();
    if (device.isSequential())
        return false;
    const auto resume = qScopeGuard([&] { device.seek(start); });
    if (!device.seek(start + header.end))
        return false;
    QByteArray values;
    qsizetype first = -1;
    while (values.size() < block) {
        const QByteArray read = device.read(piece);
        values += read;
        first = values.indexOf("0x");
        if (read.isEmpty() || (first >= 0 && first + 2 + digits < values.size()))
            break;
    }
    if (first < 0)
        return false;
    const auto isHex = [&](qsizetype at) { return at < values.size() && std::isxdigit(uchar(values[at])); };
    for (qsizetype digit = 0; digit < digits; ++digit) {
        if (!isHex(first + 2 + digit))
            return false;
    }
    return !isHex(first + 2 + digits);
}

qint64 xbmValuesOf(const XbmHeader& header, bool x10)
{
    const qint64 pixelsOfAValue = x10 ? 16 : 8;
    return (header.width + pixelsOfAValue - 1) / pixelsOfAValue * header.height;
}

std::variant<PnmHeader, PnmHeaderFault> readPnmHeader(QIODevice& device)
{
    // No side is longer where a picture can be opened at all; a longer one is damage, not a cut.
    constexpr qint64 longestSide = 1 << 20;
    constexpr qint64 cut = -1;
    constexpr qint64 damaged = -2;
    const QByteArray magic = device.read(2);
    if (magic.size() < 2 || magic[0] != 'P' || magic[1] < '1' || magic[1] > '6')
        return PnmHeaderFault::notPnm;
    PnmHeader header;
    header.kind = magic[1];
    const bool bitmap = header.kind == '1' || header.kind == '4';
    // Whitespace, and comments from '#' to the end of their line, come before each number, and one
    // whitespace or a comment after it, which is read with it.
    char next = 0;
    const auto passComment = [&] {
        while (next != '\n' && next != '\r') {
            if (!device.getChar(&next))
                return false;
        }
        return true;
    };
    const auto readNumber = [&] {
        do {
            if (!device.getChar(&next))
                return cut;
            if (next == '#' && !passComment())
                return cut;
        } while (std::isspace(uchar(next)));
        if (!std::isdigit(uchar(next)))
            return damaged;
        qint64 number = 0;
        while (std::isdigit(uchar(next))) {
            number = std::min(number * 10 + (next - '0'), longestSide + 1);
            if (!device.getChar(&next))
                return cut;
        }
        if (next == '#' && !passComment())
            return cut;
        return std::isspace(uchar(next)) && number > 0 && number <= longestSide ? number : damaged;
    };
    std::array<qint64*, 3> values{&header.width, &header.height, &header.most};
    for (qint64* value : std::span(values).first(bitmap ? 2 : 3)) {
        *value = readNumber();
        if (*value < 0)
            return *value == cut ? PnmHeaderFault::cut : PnmHeaderFault::damaged;
    }
    return header;
}

bool PnmHeader::storedAsBytes() const
{
    return kind >= '4';
}

qint64 PnmHeader::leastDataBytes() const
{
    const int samples = kind == '3' || kind == '6' ? 3 : 1;
    if (kind == '4')
        return (width + 7) / 8 * height;
    if (storedAsBytes())
        return width * height * samples * (most > 255 ? 2 : 1);
    // Written out as numbers: a digit each, with whitespace between, but for the bits of a bitmap, which
    // may follow one another.
    const qint64 numbers = width * height * samples;
    return kind == '1' ? numbers : 2 * numbers - 1;
}

QByteArray PnmHeader::name() const
{
    if (kind == '1' || kind == '4')
        return "PBM";
    return kind == '2' || kind == '5' ? "PGM" : "PPM";
}

namespace {

/// Whether the samples of a PBM, PGM or PPM, written out as numbers from the device's position on, stop
/// before all those that its `header` gives (`FileEnd::cut`). The toolkit takes each digit of a bitmap, and
/// each run of digits of the others, for a number; passes over whitespace, and over a comment from '#' to the
/// end of its line; and takes any other character after a number for the end of the number, and elsewhere for
/// damage, not a cut. The last number that the picture needs may end anywhere, and the end of the file ends
/// it as well as white space does: where it runs to the end, and digits after it would still make a sample
/// no larger than the header allows, a cut may have taken them (`FileEnd::mayBeCut`). Reads a block at a
/// time, no further than the last number that the picture needs. Moves the device on.
FileEnd numbersEnd(QIODevice& device, const PnmHeader& header)
{
    constexpr qint64 block = 64 * 1024;
    const qint64 needed = header.width * header.height * (header.kind == '3' ? 3 : 1);
    const bool digitsEach = header.kind == '1';
    qint64 found = 0;
    qint64 value = 0; // of the number that is read, up to just past the largest sample
    bool inNumber = false;
    bool inComment = false;
    for (;;) {
        const QByteArray read = device.read(block);
        if (read.isEmpty()) {
            if (found < needed)
                return FileEnd::cut;
            const bool mayGoOn = inNumber && !digitsEach && found == needed && value * 10 <= header.most;
            return mayGoOn ? FileEnd::mayBeCut : FileEnd::whole;
        }
        for (const char next : read) {
            if (inComment) {
                inComment = next != '\n';
                continue;
            }
            if (std::isdigit(uchar(next))) {
                if (!inNumber || digitsEach) {
                    ++found;
                    value = 0;
                }
                value = std::min(value * 10 + (next - '0'), header.most + 1);
                inNumber = true;
                continue;
            }
            if (found >= needed)
                return FileEnd::whole;
            if (!inNumber && next != '#' && !std::isspace(uchar(next)))
                return FileEnd::whole;
            inComment = next == '#';
            inNumber = false;
        }
    }
}

/// Whether the PBM, PGM or PPM at the device's position stops within its header or before all the samples
/// that the header gives (`FileEnd::cut`): the toolkit takes no part of such a file; or may have lost digits
/// of its last sample, written out as a number, as `numbersEnd` tells. A header that is no such file's is not
/// weighed. Reads the header, and the samples where they are written out as numbers. Moves the device on.
FileEnd pnmEnd(QIODevice& device)
{
    const std::variant<PnmHeader, PnmHeaderFault> read = readPnmHeader(device);
    if (const auto* fault = std::get_if<PnmHeaderFault>(&read))
        return *fault == PnmHeaderFault::cut ? FileEnd::cut : FileEnd::whole;
    const auto& header = std::get<PnmHeader>(read);
    if (!header.storedAsBytes())
        return numbersEnd(device, header);
    return device.bytesAvailable() < header.leastDataBytes() ? FileEnd::cut : FileEnd::whole;
}

/// Whether the samples of a PBM, PGM or PPM of `header`, written out as numbers from the device's position
/// on, give one above the header's largest, or a bitmap a digit above 1, as `numbersEnd` takes the numbers.
/// Moves the device on.
bool numberAboveLargest(QIODevice& device, const PnmHeader& header)
{
    constexpr qint64 block = 64 * 1024;
    const qint64 needed = header.width * header.height * (header.kind == '3' ? 3 : 1);
    const bool digitsEach = header.kind == '1';
    qint64 found = 0;
    qint64 value = 0; // of the number that is read, up to just past the largest sample
    bool inNumber = false;
    bool inComment = false;
    for (;;) {
        const QByteArray read = device.read(block);
        if (read.isEmpty())
            return inNumber && value > header.most;
        for (const char next : read) {
            if (inComment) {
                inComment = next != '\n';
                continue;
            }
            if (std::isdigit(uchar(next))) {
                if (!inNumber || digitsEach) {
                    if (found == needed)
                        return false;
                    ++found;
                    value = 0;
                }
                value = std::min(value * 10 + (next - '0'), header.most + 1);
                if (digitsEach && value > header.most)
                    return true;
                inNumber = true;
                continue;
            }
            if (inNumber && value > header.most)
                return true;
            if (found >= needed || (!inNumber && next != '#' && !std::isspace(uchar(next))))
                return false;
            inComment = next == '#';
            inNumber = false;
        }
    }
}

/// Whether the samples of a PGM or PPM of `header`, stored as bytes from the device's position on, give one
/// above the header's largest. Moves the device on.
bool byteSampleAboveLargest(QIODevice& device, const PnmHeader& header)
{
    // Even, so that a block never splits a sample of two bytes.
    constexpr qint64 block = 64 * 1024;
    const bool twoBytes = header.most > 255;
    const qint64 sampleBytes = twoBytes ? 2 : 1;
    qint64 left = header.width * header.height * (header.kind == '6' ? 3 : 1) * sampleBytes;
    while (left > 0) {
        const QByteArray read = device.read(std::min(block, left));
        if (read.isEmpty())
            return false;
        left -= read.size();
        const auto* bytes = reinterpret_cast<const uchar*>(read.constData());
        const qsizetype count = read.size() / sampleBytes;
        for (qsizetype at = 0; at < count; ++at) {
            const int sample = twoBytes ? bytes[2 * at] << 8 | bytes[2 * at + 1] : bytes[at];
            if (sample > header.most)
                return true;
        }
    }
    return false;
}

/// Whether the icon or cursor file at the device's position stops before the data of its first picture,
/// which is the one that is read: within the directory's first entry, or before the end of the data that
/// the entry names. A file of no pictures is not weighed. Reads the header and that entry. Moves the device
/// on.
bool icoEndsEarly(QIODevice& device)
{
    constexpr qint64 headerBytes = 6; // nought, the kind of file and the number of pictures
    constexpr qint64 entryBytes = 16;
    constexpr qint64 dataBytesAt = headerBytes + 8;
    constexpr qint64 dataAt = headerBytes + 12;
    const qint64 start = device.pos();
    const qint64 size = device.size() - start;
    const QByteArray header = device.read(headerBytes + entryBytes);
    if (header.size() < headerBytes)
        return false;
    const quint16 kind = qFromLittleEndian<quint16>(header.constData() + 2);
    const quint16 pictures = qFromLittleEndian<quint16>(header.constData() + 4);
    if (qFromLittleEndian<quint16>(header.constData()) != 0 || (kind != 1 && kind != 2) || pictures == 0)
        return false;
    if (header.size() < headerBytes + entryBytes)
        return true;
    const qint64 bytes = qFromLittleEndian<quint32>(header.constData() + dataBytesAt);
    const qint64 at = qFromLittleEndian<quint32>(header.constData() + dataAt);
    return at + bytes > size;
}

/// Whether the TGA at the device's position, of colours stored as they are, which is the only kind that the
/// toolkit reads, stops before all the pixels that its header gives, within its header once its depth is
/// there, or within the signature at its end. The toolkit knows such a file by that signature, which a cut
/// takes away, so it is known here by its header alone, and only a header whose every field that is there
/// is one that such a file has. Reads the header and the end. Moves the device on.
bool tgaEndsEarly(QIODevice& device)
{
    constexpr char truecolour = 2;
    constexpr uchar interleaving = 0xC0;
    constexpr qint64 depthAt = 16;
    const qint64 start = device.pos();
    const QByteArray header = device.read(tgaHeaderBytes);
    if (header.size() <= depthAt || header[1] != 0 || header[2] != truecolour)
        return false;
    // No colour map, which is all nought, and no interleaving of rows, which no writer of today uses.
    const auto field = [&](int at) { return qFromLittleEndian<quint16>(header.constData() + at); };
    const int depth = uchar(header[depthAt]);
    const qint64 width = field(12);
    const qint64 height = field(14);
    const bool described = header.size() == tgaHeaderBytes;
    if (field(3) != 0 || field(5) != 0 || header[7] != 0 ||
        (described && (uchar(header[17]) & interleaving) != 0) || width == 0 || height == 0 ||
        (depth != 15 && depth != 16 && depth != 24 && depth != 32))
        return false;
    if (!described || device.size() - start < tgaBytesNeeded(header))
        return true;
    return endsWithinTgaSignature(device, start, tgaBytesNeeded(header));
}

/// Whether the XPM at the device's position stops before the strings of all its colours and rows. The
/// toolkit takes the text between each pair of double quotes as the next string, the first giving the width,
/// the height, the number of colours and the characters of a pixel, and refuses a file that lacks any. A
/// first string that is not such is damage, not a cut. Reads the strings as far as the picture needs. Moves
/// the device on. `inString`, where given, receives whether a file that ends early ends within a string.
bool xpmEndsEarly(QIODevice& device, bool* inString = nullptr)
{
    // No side is longer where a picture can be opened at all; a longer one is damage, not a cut.
    constexpr qint64 longestSide = 1 << 20;
    constexpr qint64 block = 64 * 1024;
    constexpr qsizetype longestFirst = 256;
    if (device.peek(6) != "/* XPM")
        return false;
    qint64 strings = 0;
    qint64 needed = 1;
    bool inside = false;
    QByteArray first;
    for (;;) {
        const QByteArray read = device.read(block);
        if (read.isEmpty()) {
            if (inString)
                *inString = inside;
            return true;
        }
        for (qsizetype at = 0; at < read.size();) {
            const qsizetype quote = read.indexOf('"', at);
            const qsizetype end = quote < 0 ? read.size() : quote;
            if (inside && strings == 0)
                first += read.mid(at, std::min(end - at, longestFirst + 1 - first.size()));
            if (quote < 0)
                break;
            at = quote + 1;
            inside = !inside;
            if (inside || ++strings > 1)
                continue;
            if (first.size() > longestFirst)
                return false;
            const QList<QByteArray> values = first.simplified().split(' ');
            std::array<qint64, 4> numbers{}; // the width, the height, the colours and a pixel's characters
            for (std::size_t index = 0; index < numbers.size(); ++index) {
                bool ok = false;
                numbers[index] =
                    index < std::size_t(values.size()) ? values[qsizetype(index)].toLongLong(&ok) : 0;
                if (!ok || numbers[index] <= 0 || numbers[index] > longestSide)
                    return false;
            }
            needed = 1 + numbers[2] + numbers[1];
        }
        if (strings >= needed)
            return false;
    }
}

} // namespace

namespace {

/// The characters of the pixels that an XPM's colours are given for, each as many as a pixel has.
class XpmCodes {
public:
    explicit XpmCodes(qsizetype characters) : characters_(characters)
    {
        if (characters_ <= bitsMost)
            bits_.resize(std::size_t(1) << (8 * characters_));
    }

    /// The first characters of a colour's string, which the toolkit takes for its pixels' whatever follows.
    void add(QByteArrayView code)
    {
        if (code.size() != characters_)
            return;
        if (characters_ <= bitsMost)
            bits_[packedOf(code)] = true;
        else if (characters_ <= packedMost)
            packed_.insert(packedOf(code));
        else
            others_.emplace(code.data(), std::size_t(code.size()));
    }

    /// Of as many characters as a pixel has.
    bool contains(QByteArrayView code) const
    {
        if (characters_ <= bitsMost)
            return bits_[packedOf(code)];
        if (characters_ <= packedMost)
            return packed_.contains(packedOf(code));
        return others_.contains(std::string(code.data(), std::size_t(code.size())));
    }

private:
    /// Codes of up to three characters are told by a bit each, of two megabytes at most; codes of up to
    /// eight by a number.
    static constexpr qsizetype bitsMost = 3;
    static constexpr qsizetype packedMost = 8;
    static std::uint64_t packedOf(QByteArrayView code)
    {
        std::uint64_t packed = 0;
        for (const char character : code)
            packed = packed << 8 | uchar(character);
        return packed;
    }
    qsizetype characters_;
    std::vector<bool> bits_;
    std::unordered_set<std::uint64_t> packed_;
    std::unordered_set<std::string> others_;
};

/// Whether the file from `start` to its end ends with `mark`, and then, where `spaceAfter`, with nothing but
/// white space.
bool endsWithMark(QIODevice& device, qint64 start, QByteArrayView mark, bool spaceAfter = false)
{
    // Room for a line's end and some blanks.
    constexpr qint64 mostSpace = 64;
    const qint64 size = device.size() - start;
    const qint64 tail = std::min(size, qint64(mark.size()) + (spaceAfter ? mostSpace : 0));
    if (tail < mark.size() || !device.seek(start + size - tail))
        return false;
    QByteArray last = device.read(tail);
    if (spaceAfter) {
        while (!last.isEmpty() && std::isspace(uchar(last.back())))
            last.chop(1);
    }
    return last.endsWith(mark);
}

/// The format whose header the file at the device's position begins as, for a file that the toolkit takes
/// for no picture: a PNG, an MNG, a GIF, a WebP, an icon or an XBM, by as much of the header as tells it. A
/// WebP's form may be cut away, since nothing else shorter than a RIFF's header is a RIFF; an icon is one
/// only where it stops within the entry of its first picture, as the header of a TGA of a palette may
/// resemble it; an XBM's first line begins with its "#define". Moves the device on.
QByteArray formatItBeginsAs(QIODevice& device)
{
    constexpr qsizetype leastSignature = 4;
    constexpr qsizetype iconHeader = 6;
    constexpr qsizetype iconEntry = 16;
    const QByteArray head = device.read(iconHeader + iconEntry);
    const auto beginsAs = [&](QByteArrayView signature, qsizetype least) {
        const qsizetype bytes = std::min(head.size(), signature.size());
        return bytes >= least && signature.first(bytes) == QByteArrayView(head).first(bytes);
    };
    if (beginsAs("\x89PNG\r\n\x1a\n", leastSignature))
        return "png";
    if (beginsAs("\x8AMNG\r\n\x1A\n", leastSignature))
        return "mng";
    if (beginsAs("GIF87a", 3) || beginsAs("GIF89a", 3))
        return "gif";
    if (head.startsWith("RIFF") && QByteArray("WEBP").startsWith(head.mid(8, 4)))
        return "webp";
    const auto le16 = [&](int at) { return qFromLittleEndian<quint16>(head.constData() + at); };
    if (head.size() >= iconHeader && head.size() < iconHeader + iconEntry && le16(0) == 0 &&
        (le16(2) == 1 || le16(2) == 2) && le16(4) != 0)
        return "ico";
    if (head.startsWith("#define"))
        return "xbm";
    return {};
}

/// A PNG's or an MNG's last chunk: no data, its type and its checksum.
constexpr char pngEnd[] = "\0\0\0\0IEND\xAE\x42\x60\x82";
constexpr char mngEnd[] = "\0\0\0\0MEND\x21\x20\xF7\xD5";
/// The end of a chain of blocks, and the trailer.
constexpr char gifEnd[] = "\0;";
constexpr char tgaEnd[] = "TRUEVISION-XFILE.";

} // namespace

FileEnd fileEndOf(QIODevice& device, const QByteArray& format)
{
    const qint64 start = device.pos();
    if (device.isSequential())
        return FileEnd::whole;
    const LookAhead lookAhead;
    const auto resume = qScopeGuard([&] { device.seek(start); });
    const auto weighed = [&](bool early, QByteArrayView mark, bool spaceAfter = false) {
        if (!early)
            return FileEnd::whole;
        return !mark.isEmpty() && endsWithMark(device, start, mark, spaceAfter) ? FileEnd::damaged
                                                                                : FileEnd::cut;
    };
    if (format == "jpeg")
        return jpegEnd(device, start);
    if (format == "png") {
        // The end of a picture within a chunk that runs past the end, such as a preview, is not the file's.
        qint64 brokeAt = start;
        const bool early = pngEndsEarly(device, &brokeAt);
        const QByteArrayView end(pngEnd, sizeof pngEnd - 1);
        if (early && endsWithMark(device, start, end) &&
            closesAPictureWithin(device, brokeAt, pngSignature, end))
            return FileEnd::cut;
        return weighed(early, end);
    }
    if (format == "tiff")
        return weighed(tiffEndsEarly(device), {});
    if (format == "bmp")
        return weighed(bmpEndsEarly(device), {});
    if (format == "gif") {
        // Bytes that end the file as a chain and the trailer do, but come where the codes go on, are codes.
        bool lastBytesAreCodes = false;
        const bool early = gifEndsEarly(device, &lastBytesAreCodes);
        if (lastBytesAreCodes)
            return early ? FileEnd::cut : FileEnd::whole;
        return weighed(early, QByteArrayView(gifEnd, sizeof gifEnd - 1));
    }
    if (format == "xbm")
        return weighed(xbmEndsEarly(device), "};", true);
    if (format == "webp")
        return weighed(webpEndsEarly(device), {});
    if (format == "pbm" || format == "pgm" || format == "ppm")
        return pnmEnd(device);
    if (format == "xpm") {
        // Within a string, the brace and the semicolon are pixels.
        bool inString = false;
        const bool early = xpmEndsEarly(device, &inString);
        return inString ? FileEnd::cut : weighed(early, "};", true);
    }
    if (format == "mng")
        return weighed(mngEndsEarly(device), QByteArrayView(mngEnd, sizeof mngEnd - 1));
    if (format == "icns")
        return weighed(icnsEndsEarly(device), {});
    if (format == "wbmp" && wbmpEndsEarly(device))
        return FileEnd::cut;
    // The picture of a large icon is a PNG.
    if (format == "ico" && icoEndsEarly(device))
        return weighed(true, QByteArrayView(pngEnd, sizeof pngEnd - 1));
    // A file cut within or just after its header is taken for no picture: it is weighed as the kind whose
    // header it begins as.
    if (format.isEmpty()) {
        if (const QByteArray begun = formatItBeginsAs(device); !begun.isEmpty() && device.seek(start))
            return fileEndOf(device, begun);
        device.seek(start);
    }
    // A TGA that has lost its end is taken for no picture, or for one of the kinds that its header resembles.
    // Its signature ends with a full stop and a zero byte.
    if (format == "tga" || format == "ico" || format == "wbmp" || format.isEmpty())
        return weighed(device.seek(start) && tgaEndsEarly(device), QByteArrayView(tgaEnd, sizeof tgaEnd));
    return FileEnd::whole;
}

bool xpmLacksPixels(QIODevice& device)
{
    // The toolkit takes the header's numbers from its string, however long; they come first.
    constexpr qsizetype longestHeader = 4096;
    constexpr long long mostCharacters = 15;
    const qint64 start = device.pos();
    if (device.isSequential())
        return false;
    const LookAhead lookAhead;
    const auto resume = qScopeGuard([&] { device.seek(start); });
    XpmStrings strings(device);
    const std::optional<QByteArray> header = strings.next(longestHeader);
    if (!header)
        return false;
    // The width, the height, the colours and a pixel's characters, as numbers that may be signed.
    std::array<long long, 4> numbers{};
    const char* at = header->constData();
    for (long long& number : numbers) {
        char* end = nullptr;
        number = std::strtoll(at, &end, 10);
        if (end == at)
            return false;
        at = end;
    }
    const auto [width, height, colours, characters] = numbers;
    if (width <= 0 || height <= 0 || !isReadableSize(width, height) || colours <= 0 || characters <= 0 ||
        characters > mostCharacters)
        return false;
    XpmCodes codes{qsizetype(characters)};
    for (long long colour = 0; colour < colours; ++colour) {
        const std::optional<QByteArray> given = strings.next(qsizetype(characters));
        if (!given)
            return false;
        codes.add(*given);
    }
    const auto rowCharacters = qsizetype(width * characters);
    for (long long y = 0; y < height; ++y) {
        const std::optional<QByteArray> row = strings.next(rowCharacters);
        if (!row)
            return false;
        if (row->size() < rowCharacters)
            return true;
        for (qsizetype x = 0; x < rowCharacters; x += qsizetype(characters)) {
            if (!codes.contains(QByteArrayView(*row).sliced(x, qsizetype(characters))))
                return true;
        }
    }
    return false;
}

bool pnmHasSampleAboveItsLargest(QIODevice& device)
{
    const qint64 start = device.pos();
    if (device.isSequential())
        return false;
    const LookAhead lookAhead;
    const auto resume = qScopeGuard([&] { device.seek(start); });
    const std::variant<PnmHeader, PnmHeaderFault> read = readPnmHeader(device);
    const auto* header = std::get_if<PnmHeader>(&read);
    if (!header || header->kind == '4')
        return false;
    if (!header->storedAsBytes())
        return numberAboveLargest(device, *header);
    return header->most != 255 && header->most != 65535 && byteSampleAboveLargest(device, *header);
}

bool beginsAsWbmp(QIODevice& device)
{
    const qint64 start = device.pos();
    if (device.isSequential())
        return false;
    const LookAhead lookAhead;
    const auto resume = qScopeGuard([&] { device.seek(start); });
    return readWbmpHeader(device).state == WbmpHeader::whole;
}

bool endsBeforeItsPicture(QIODevice& device, const QByteArray& format)
{
    return fileEndOf(device, format) == FileEnd::cut;
}

bool tiffPaletteLiesPastItsEnd(QIODevice& device)
{
    const qint64 start = device.pos();
    if (device.isSequential())
        return false;
    const LookAhead lookAhead;
    const auto resume = qScopeGuard([&] { device.seek(start); });
    const std::optional<TiffNumbers> numbers = TiffNumbers::of(device.peek(4));
    return numbers && paletteLiesPastEnd(device, *numbers);
}

std::optional<TiffSampleFields> readTiffSampleFields(QIODevice& device)
{
    constexpr quint16 bitsPerSample = 258;
    constexpr quint16 photometric = 262;
    constexpr quint16 samplesPerPixel = 277;
    constexpr quint16 planarConfiguration = 284;
    constexpr quint16 tileWidth = 322;
    constexpr quint16 extraSamples = 338;
    constexpr quint64 shortType = 3;
    constexpr quint64 longType = 4;
    const qint64 start = device.pos();
    if (device.isSequential())
        return {};
    const LookAhead lookAhead;
    const auto resume = qScopeGuard([&] { device.seek(start); });
    const std::optional<TiffNumbers> numbers = TiffNumbers::of(device.peek(4));
    if (!numbers)
        return {};
    const auto size = quint64(std::max<qint64>(0, device.size() - start));
    const int offsetBytes = numbers->offsetBytes;
    const std::optional<QByteArray> list = firstDirectoryOf(device, *numbers);
    if (!list)
        return {};
    TiffSampleFields fields;
    for (qsizetype at = 0; at < list->size(); at += numbers->entryBytes()) {
        const char* bytes = list->constData() + at;
        const auto tag = quint16(numbers->read(bytes, 2));
        const quint64 type = numbers->read(bytes + 2, 2);
        const quint64 count = numbers->read(bytes + 4, offsetBytes);
        const char* field = bytes + 4 + offsetBytes;
        if (tag == tileWidth)
            fields.tiled = true;
        const int bytesEach = type == shortType ? 2 : type == longType ? 4 : 0;
        if (bytesEach == 0 || count == 0)
            continue;
        // The first value, within the entry or where the entry says.
        QByteArray first(field, bytesEach);
        if (count * quint64(bytesEach) > quint64(offsetBytes)) {
            const quint64 at = numbers->read(field, offsetBytes);
            if (at > size - std::min<quint64>(size, quint64(bytesEach)) || !device.seek(start + qint64(at)))
                return {};
            first = device.read(bytesEach);
            if (first.size() != bytesEach)
                return {};
        }
        const quint64 value = numbers->read(first.constData(), bytesEach);
        if (tag == bitsPerSample)
            fields.bitsPerSample = value;
        else if (tag == photometric)
            fields.photometric = value;
        else if (tag == samplesPerPixel)
            fields.samplesPerPixel = value;
        else if (tag == planarConfiguration)
            fields.planarConfiguration = value;
        else if (tag == extraSamples)
            fields.extraSample = value;
    }
    return fields;
}

bool endsWithinTgaSignature(QIODevice& device, qint64 start, qint64 pixelsEnd)
{
    constexpr qint64 offsetsBytes = 8; // of the extension and the developer's areas, before the signature
    const QByteArrayView signature("TRUEVISION-XFILE.", 18);
    const qint64 size = device.size() - start;
    const qint64 tail = std::min<qint64>(signature.size() - 1, size - pixelsEnd - offsetsBytes);
    if (tail < 1 || !device.seek(start + size - tail))
        return false;
    const QByteArray end = device.read(tail);
    for (qsizetype kept = end.size(); kept >= 1; --kept) {
        if (end.endsWith(signature.first(kept)))
            return true;
    }
    return false;
}

qint64 tgaBytesNeeded(const QByteArray& header)
{
    const auto field = [&](int at) { return qint64(qFromLittleEndian<quint16>(header.constData() + at)); };
    const qint64 pixelBytes = (uchar(header[16]) + 7) / 8;
    return tgaHeaderBytes + uchar(header[0]) + field(12) * field(14) * pixelBytes;
}
