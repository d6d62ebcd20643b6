/*
 * Finds out whether the toolkit would mix up an XPM's colours and, where it would, hands the file
 * on with new pixel names. `of` reads the header and the colour strings, picks the names and puts
 * the device back, so that a `RecodedXpm` can read the same file from the same place. That device
 * works block by block, and the number of the string it is in decides what is replaced. Both sides
 * number strings by their double quotes and must go on doing so alike.
 */
#include "image/XpmRecoding.h"

#include "image/ImageBounds.h"
#include "image/ImageError.h"
#include "image/LookAhead.h"
#include "image/XpmStrings.h"

#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

namespace {

/// The toolkit takes the header's numbers from its first string, however long; they come first.
constexpr qsizetype longestHeader = 4096;
/// The toolkit refuses a file of more characters a pixel.
constexpr long long mostCharacters = 15;
/// It tells colours of fewer apart.
constexpr long long leastMixedUp = 5;
// The toolkit compares four characters of a pixel, so names no longer than that are compared
// whole.
constexpr int mostRecoded = 4;
/// The characters that the new ones are made of: the printable ones, but for the quote that ends a string
/// and the backslash that C gives a meaning to.
constexpr std::array<char, 92> alphabet = [] {
    std::array<char, 92> characters{};
    std::size_t count = 0;
    for (char character = '!'; character <= '~'; ++character) {
        if (character != '"' && character != '\\')
            characters[count++] = character;
    }
    return characters;
}();

/// The first four numbers of an XPM's header, and where each ends; nothing where there are fewer.
struct HeaderNumbers {
    std::array<long long, 4> values{};
    std::array<qsizetype, 4> ends{};
};
// Relies on the zero that ends the byte array's data to stop `strtoll`. For "16 16 300 5" the ends
// are 2, 5, 9 and 11, each just past its number, which lets `recodedHeader` cut out the fourth
// alone.
std::optional<HeaderNumbers> headerNumbers(const QByteArray& header)
{
    HeaderNumbers numbers;
    const char* at = header.constData();
    for (std::size_t index = 0; index < numbers.values.size(); ++index) {
        char* end = nullptr;
        numbers.values[index] = std::strtoll(at, &end, 10);
        if (end == at)
            return std::nullopt;
        numbers.ends[index] = end - header.constData();
        at = end;
    }
    return numbers;
}

/// What the toolkit tells a pixel's colour by: its last four characters.
quint32 keyOf(std::string_view code)
{
    // The code must have at least four characters, or the start given to `substr` wraps round; the
    // lower bound of five in `of` sees to that. "abcde" and "xbcde" both give the key of "bcde".
    quint32 key = 0;
    for (const char character : code.substr(code.size() - 4))
        key = key << 8 | uchar(character);
    return key;
}

} // namespace

std::optional<XpmRecoding> XpmRecoding::of(QIODevice& device)
{
    const qint64 start = device.pos();
    if (device.isSequential())
        return std::nullopt;
    const LookAhead lookAhead;
    // Puts the position back on every way out, the throw below included.
    const auto resume = qScopeGuard([&] { device.seek(start); });
    XpmStrings strings(device);
    const std::optional<QByteArray> header = strings.next(longestHeader);
    const std::optional<HeaderNumbers> numbers = header ? headerNumbers(*header) : std::nullopt;
    if (!numbers)
        return std::nullopt;
    const auto [width, height, colours, characters] = numbers->values;
    if (width <= 0 || height <= 0 || !isReadableSize(width, height) || colours <= 0 ||
        characters < leastMixedUp || characters > mostCharacters)
        return std::nullopt;
    XpmRecoding recoding;
    recoding.characters_ = int(characters);
    recoding.width_ = width;
    recoding.height_ = height;
    recoding.colours_ = colours;
    // A colour of fewer characters than a pixel has, the toolkit refuses.
    for (long long colour = 0; colour < colours; ++colour) {
        const std::optional<QByteArray> given = strings.next(qsizetype(characters));
        if (!given || given->size() < characters)
            return std::nullopt;
        recoding.given_ += *given;
    }
    const auto codeOf = [&](qsizetype colour) {
        const qsizetype each = recoding.characters_;
        return std::string_view(recoding.given_.constData() + colour * each, std::size_t(each));
    };
    // Sized only now that the colour strings have been read: a header that promises more colours
    // than the file holds has already returned.
    std::vector<qsizetype> order(static_cast<std::size_t>(colours));
    std::iota(order.begin(), order.end(), 0);
    // Sorting by key and then by the whole code puts equal codes side by side and keeps codes of
    // one key together, so comparing neighbours finds every clash.
    std::ranges::sort(order, [&](qsizetype one, qsizetype other) {
        return std::pair(keyOf(codeOf(one)), codeOf(one)) < std::pair(keyOf(codeOf(other)), codeOf(other));
    });
    bool mixedUp = false;
    qsizetype distinct = colours > 0 ? 1 : 0;
    for (std::size_t at = 1; at < order.size(); ++at) {
        const std::string_view code = codeOf(order[at]);
        const std::string_view before = codeOf(order[at - 1]);
        if (code == before)
            continue;
        ++distinct;
        mixedUp = mixedUp || keyOf(code) == keyOf(before);
    }
    if (!mixedUp)
        return std::nullopt;
    order = {};
    // One more for a pixel that no colour is given for.
    qint64 codes = 1;
    int recoded = 0;
    // For 91 distinct colours one character is enough: 92 names, one of them spare. For 92 colours
    // the loop goes round again, to 8464 names of two characters.
    while (codes <= distinct && recoded < mostRecoded) {
        codes *= qint64(alphabet.size());
        ++recoded;
    }
    if (codes <= distinct)
        throw ImageError("The XPM's colours are too many to be told apart");
    recoding.recodedCharacters_ = recoded;
    recoding.codes_.reserve((distinct + 1) * recoded);
    const auto newCode = [&] {
        // The name is the running number in base 92, highest digit first: with two characters,
        // number 93 has the digits 1 and 1 and becomes "##", as the alphabet starts with "!#".
        qsizetype number = recoding.codes_.size() / recoded;
        const qsizetype at = recoding.codes_.size();
        recoding.codes_.resize(at + recoded);
        for (int place = recoded - 1; place >= 0; --place) {
            recoding.codes_[at + place] = alphabet[std::size_t(number) % alphabet.size()];
            number /= qsizetype(alphabet.size());
        }
        return at;
    };
    // A code given twice keeps its first name, while `lastAt_` is overwritten each time, so that a
    // key leads to the last colour given with it. The views in `newAt_` point into `given_`, which
    // must not change from here on.
    for (qsizetype colour = 0; colour < colours; ++colour) {
        const std::string_view code = codeOf(colour);
        auto found = recoding.newAt_.find(code);
        if (found == recoding.newAt_.end())
            found = recoding.newAt_.emplace(code, newCode()).first;
        recoding.lastAt_[keyOf(code)] = found->second;
    }
    // The spare name has to be made last, since `recoded` takes it from the end of `codes_`.
    newCode();
    return recoding;
}

QByteArray XpmRecoding::recodedHeader(const QByteArray& header) const
{
    const std::optional<HeaderNumbers> numbers = headerNumbers(header);
    if (!numbers)
        return header;
    // With names of two characters, "16 16 300 5 2 3" becomes "16 16 300 2 2 3": what follows the
    // fourth number is kept.
    const qsizetype from = numbers->ends[2];
    return header.first(from) + ' ' + QByteArray::number(recodedCharacters_) +
           header.sliced(numbers->ends[3]);
}

QByteArrayView XpmRecoding::recoded(QByteArrayView pixel) const
{
    const std::string_view code(pixel.data(), std::size_t(pixel.size()));
    if (const auto found = newAt_.find(code); found != newAt_.end())
        return QByteArrayView(codes_).sliced(found->second, recodedCharacters_);
    if (const auto found = lastAt_.find(keyOf(code)); found != lastAt_.end())
        return QByteArrayView(codes_).sliced(found->second, recodedCharacters_);
    return QByteArrayView(codes_).last(recodedCharacters_);
}

RecodedXpm::RecodedXpm(QIODevice& file, XpmRecoding recoding) : file_(file), recoding_(std::move(recoding))
{
    open(QIODevice::ReadOnly);
}

void RecodedXpm::recodeUpTo(qint64 most)
{
    while (!ended_ && out_.size() - outAt_ < most)
        ended_ = !recodeBlock();
}

qint64 RecodedXpm::readData(char* data, qint64 most)
{
    recodeUpTo(most);
    const qint64 count = std::min(most, qint64(out_.size() - outAt_));
    std::memcpy(data, out_.constData() + outAt_, std::size_t(count));
    outAt_ += qsizetype(count);
    if (outAt_ == out_.size()) {
        out_.clear();
        outAt_ = 0;
    }
    return count;
}

// With 300 colours and 16 rows, string 0 is the header, 1 to 300 are colours and 301 to 316 are
// rows. Later strings keep nothing, so `recodeBlock` flushes them empty at once and passes their
// text on unchanged.
qsizetype RecodedXpm::kept() const
{
    const qint64 colours = recoding_.colours();
    if (string_ == 0)
        return longestHeader;
    if (string_ <= colours)
        return recoding_.characters();
    if (string_ <= colours + recoding_.height())
        return qsizetype(recoding_.width() * recoding_.characters());
    return 0;
}

void RecodedXpm::flushKept()
{
    flushed_ = true;
    const qint64 colours = recoding_.colours();
    const qsizetype characters = recoding_.characters();
    if (string_ == 0) {
        out_ += recoding_.recodedHeader(text_);
    } else if (string_ <= colours + recoding_.height()) {
        // A pixel cut short by the end of its row is left out, as the rest of the row is.
        for (qsizetype at = 0; at + characters <= text_.size(); at += characters)
            out_ += recoding_.recoded(QByteArrayView(text_).sliced(at, characters));
    } else {
        out_ += text_;
    }
    text_.clear();
}

bool RecodedXpm::recodeBlock()
{
    constexpr qint64 blockBytes = 64 * 1024;
    const QByteArray block = file_.read(blockBytes);
    if (block.isEmpty()) {
        if (inString_ && !flushed_)
            flushKept();
        return false;
    }
    const QByteArrayView bytes(block);
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype quote = block.indexOf('"', at);
        // The opening quote goes out with the text before it, but the closing one is held back
        // until the kept characters are flushed, or it would come out ahead of them.
        const qsizetype end = quote < 0 ? bytes.size() : quote + (inString_ ? 0 : 1);
        QByteArrayView part = bytes.sliced(at, end - at);
        if (!inString_) {
            out_ += part;
        } else {
            if (!flushed_) {
                // A string may span blocks, so `text_` gathers until it is full. Of a colour's
                // string only the code is kept; its definition stays in `part` and is copied.
                const qsizetype taken = std::min(part.size(), kept() - text_.size());
                text_ += part.first(taken);
                part = part.sliced(taken);
                if (text_.size() == kept())
                    flushKept();
            }
            // The characters of a row past its width are not pixels.
            const bool row =
                string_ > recoding_.colours() && string_ <= recoding_.colours() + recoding_.height();
            if (flushed_ && !row)
                out_ += part;
        }
        if (quote < 0)
            break;
        if (inString_) {
            // The string closed before it reached `kept()` characters.
            if (!flushed_)
                flushKept();
            out_ += '"';
            ++string_;
            at = quote + 1;
        } else {
            flushed_ = false;
            at = end;
        }
        inString_ = !inString_;
    }
    return true;
}
