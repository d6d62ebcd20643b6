/*
 * Checks that ProjectFile writes a document as a QDataStream set to Qt_4_5 would, behind a
 * ten-byte header, and that it reads the document back or names the fault that stopped it. Two
 * helpers carry the round trips: `written` turns a QVariant into bytes, and `read` takes bytes
 * through the header and then the document. What is expected comes from a QDataStream run beside
 * ours, or is spelled out in hex where the input is meant to be refused. Other tests drive the
 * write itself, with allocations that fail, a device that fills up, a listener for progress, and
 * values made while the stream goes out.
 */
#include "files/ProjectFile.h"

#include "app/harness/Files.h"
#include "common/FailingAllocations.h"
#include "image/PngToCome.h"
#include "support/VariantToCome.h"

#include <QBitmap>
#include <QBuffer>
#include <QDataStream>
#include <QPainterPath>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

namespace {

// The number is fixed at 0xABCD, which `header` below repeats: change both together. A failed
// write is reported here, and the bytes written so far are still returned.
QByteArray written(const QVariant& document)
{
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    EXPECT_TRUE(ProjectFile::write(file, 0xABCD, document));
    return file.data();
}

// Takes its own copy of the bytes, since QBuffer wants an array that it may change and that
// outlives it. The header has to be read first, as the document is read from where it ended.
// Either step may fail and fill in `fault`; the result is then empty.
std::optional<QVariant> read(QByteArray bytes, ProjectFile::Fault* fault = nullptr)
{
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    return ProjectFile::readHeader(file, fault) ? ProjectFile::readDocument(file, fault) : std::nullopt;
}

// Ten bytes, 4 + 4 + 2, as `fromHex` skips the spaces. The last two are the number that `written`
// passes. Tests cut the header off by its size, or put it before a hand-made value to get past
// `readHeader`.
const QByteArray header = QByteArray::fromHex("08E11602 0000000B ABCD");

// The fractions, such as 0.25 and 4.5, are exact in binary, so the values can be compared for
// equality after a round trip. The null variant and the null image are there because a missing
// value has to come back as missing.
QVariantMap valuesOfEveryType()
{
    QPainterPath stroke({1.5, 2});
    stroke.lineTo(3, 4);
    return {{"empty", QVariant()},
            {"numbers", QVariantList{true, -3, 4u, 5ll, 0.25, 0.5f}},
            {"picture", harness::noisePicture(3, 2)},
            {"no picture", QImage()},
            {"nested",
             QVariantMap{{"text", "text"}, {"bytes", QByteArray("bytes")}, {"colour", QColor(1, 2, 3)}}},
            {"rect", QRectF(1, 2, 3, 4)},
            {"polygon", QPolygonF{{1, 2}, {3, 4.5}}},
            {"stroke", QVariant::fromValue(stroke)}};
}

TEST(ProjectFile, IsTheToolkitsOwnStreamFormBothWays)
{
    const QVariant document = valuesOfEveryType();
    const QByteArray ours = written(document);
    EXPECT_TRUE(ours.startsWith(header));
    QDataStream in(ours.sliced(header.size()));
    // The form of many types depends on the stream's version, so it is set before the first value
    // is read, and likewise before the first is written below.
    in.setVersion(QDataStream::Qt_4_5);
    QVariant readByToolkit;
    in >> readByToolkit;
    EXPECT_EQ(readByToolkit, document);
    // Equality alone would not show surplus bytes behind the document.
    EXPECT_TRUE(in.atEnd());

    QByteArray theirs;
    QDataStream out(&theirs, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << document;
    // `read` gives an optional, and an empty one equals no document, so a refusal fails here too.
    EXPECT_EQ(read(header + theirs), document);
}

/// Pixels of every alpha, with colour under the transparent ones too.
QImage seeThroughPicture(int width, int height)
{
    QImage picture = harness::noisePicture(width, height);
    for (int y = 0; y < height; ++y) {
        // Alpha starts at 0 in the corner and grows by 7 a pixel, wrapping at 256: at x = 40, y =
        // 0 it is 280 % 256 = 24. As 7 and 256 share no factor, 256 neighbours in a row take each
        // alpha once.
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, (picture.pixel(x, y) & 0xFFFFFF) | QRgb((x * 7 + y * 3) % 256) << 24);
    }
    return picture;
}

// The document's pictures are packed by a writer of our own, the rest as the toolkit does it; both are read
// back by the toolkit's reader and by ours, as they were stored.
TEST(ProjectFile, EveryPictureComesBackAsItWasForBothReaders)
{
    QImage masks(7, 5, QImage::Format_Indexed8);
    // The pixels below use indices 0 to 3 alone. The other entries, and the alpha of 4 in them,
    // are covered by comparing the colour tables themselves.
    QList<QRgb> table(256, qRgba(1, 2, 3, 4));
    table[1] = qRgb(9, 9, 9);
    masks.setColorTable(table);
    for (int y = 0; y < masks.height(); ++y) {
        for (int x = 0; x < masks.width(); ++x)
            masks.setPixel(x, y, (x + y) % 4);
    }
    const QImage pictures[] = {seeThroughPicture(1, 1), seeThroughPicture(1, 300), seeThroughPicture(301, 1),
                               seeThroughPicture(333, 41),
                               // Packed in bands, which our reader inflates side by side.
                               seeThroughPicture(600, 900),
                               harness::noisePicture(64, 3).convertToFormat(QImage::Format_RGB32), masks};
    QVariantMap document;
    for (const QImage& picture : pictures) {
        // Size and format together differ for each of these pictures, so none replaces another in
        // the map.
        const QString name = QString("%1 x %2, format %3")
                                 .arg(picture.width())
                                 .arg(picture.height())
                                 .arg(int(picture.format()));
        // Each picture is tried alone here, and again beside the others in the one document read
        // after the loop.
        document[name] = QVariantMap{{"imageImage_", picture}};
        const QByteArray bytes = written(QVariantMap{{"imageImage_", picture}});
        QDataStream in(bytes.sliced(header.size()));
        in.setVersion(QDataStream::Qt_4_5);
        QVariant readByToolkit;
        in >> readByToolkit;
        const QImage toolkits = readByToolkit.toMap().value("imageImage_").value<QImage>();
        // A failed read or a missing key ends as a null image, which the comparisons below then
        // reject.
        const QImage ours = read(bytes).value_or(QVariant()).toMap().value("imageImage_").value<QImage>();
        for (const QImage& image : {toolkits, ours}) {
            EXPECT_EQ(image.format(), picture.format()) << qPrintable(name);
            EXPECT_EQ(image.colorTable(), picture.colorTable()) << qPrintable(name);
            EXPECT_EQ(image, picture) << qPrintable(name);
        }
        EXPECT_TRUE(in.atEnd()) << qPrintable(name);
    }
    EXPECT_EQ(read(written(document)), QVariant(document));
}

// The pictures are packed on threads of their own, and memory may run out on any of them.
TEST(ProjectFile, LackOfMemoryWhilePackingPicturesIsToldAsSuch)
{
    const QVariantMap document{{"one", seeThroughPicture(40, 30)}, {"two", seeThroughPicture(30, 40)}};
    bool failed = true;
    // Fails one allocation of the write at a time, a later one in each round, until a round ends
    // in which none failed because the write made fewer than that.
    for (long number = 0; failed; ++number) {
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        bool written = false;
        bool ranOut = false;
        {
            // Lives just as long as the write, so that the checks and the reading back below do
            // not run into the failure.
            const FailingAllocation failing(number, FailingAllocation::OnlyThatOne);
            try {
                written = ProjectFile::write(file, 0, document);
            } catch (const std::bad_alloc&) {
                ranOut = true;
            }
            failed = failing.happened();
        }
        // Running out is a proper outcome. Without the exception, the write either managed despite
        // the failure or met none, and then it has to report success and leave a whole file:
        // returning false would hide the reason.
        if (ranOut)
            continue;
        EXPECT_TRUE(written) << number;
        EXPECT_EQ(read(file.data()), QVariant(document)) << number;
    }
}

/// Takes so many bytes, and refuses the rest.
class SmallDevice : public QBuffer {
public:
    // Opens itself, so a test can hand it to the write at once.
    explicit SmallDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 writeData(const char* data, qint64 length) override
    {
        // Takes a piece whole or not at all: with room for 97 bytes and 90 stored, a piece of 7
        // fits, while one of 10 gets -1 and leaves the 90 as they were.
        const qint64 taken = std::min(length, room_ - size());
        return taken < length ? -1 : QBuffer::writeData(data, taken);
    }

private:
    qint64 room_;
};

// One picture goes straight to the device and another through memory: each fails on a device that fails.
TEST(ProjectFile, ADeviceThatFailsAnywhereFailsTheWrite)
{
    const QVariantMap document{
        {"one", seeThroughPicture(40, 30)}, {"two", seeThroughPicture(30, 40)}, {"three", 3}};
    const QByteArray whole = written(document);
    // Each room tried is at least one byte short of the whole, so success would mean that a
    // refused piece went unnoticed.
    for (qint64 room = 0; room < whole.size(); room += 97) {
        SmallDevice file(room);
        EXPECT_FALSE(ProjectFile::write(file, 0xABCD, document)) << room;
    }
    // Exactly enough room must do: the write may not need a byte more than it leaves behind.
    SmallDevice file(whole.size());
    EXPECT_TRUE(ProjectFile::write(file, 0xABCD, document));
    EXPECT_EQ(file.data(), whole);
}

TEST(ProjectFile, KeepsBitmaps)
{
    // Each row starts a new byte: the first row sets its two outer pixels, the second its middle
    // one. Both patterns are symmetric, so the order of the bits within a byte does not matter.
    const uchar bits[] = {0b101, 0b010};
    const QBitmap bitmap = QBitmap::fromData({3, 2}, bits);
    EXPECT_EQ(read(written(bitmap)).value().value<QBitmap>().toImage(), bitmap.toImage());
}

// Where the bytes stop in the middle of a value, the file ends early. Where a count or a length claims more
// than is left, it may as well be damaged: nothing that follows tells.
TEST(ProjectFile, EveryTruncationIsNoticedAndNeverCalledOnlyDamaged)
{
    const QByteArray whole = written(valuesOfEveryType());
    // Set beforehand to a fault that no cut may give, here and in the loop, so that a read which
    // fails without naming a fault is caught.
    auto fault = ProjectFile::Fault::Damaged;
    EXPECT_FALSE(read({}, &fault));
    EXPECT_EQ(fault, ProjectFile::Fault::Empty);
    std::set<ProjectFile::Fault> faults;
    for (qsizetype length = 1; length < whole.size(); ++length) {
        fault = ProjectFile::Fault::Damaged;
        EXPECT_FALSE(read(whole.first(length), &fault)) << length;
        EXPECT_TRUE(fault == ProjectFile::Fault::EndsEarly ||
                    fault == ProjectFile::Fault::DamagedOrIncomplete)
            << length;
        faults.insert(fault);
    }
    // Both kinds have to turn up over all the cuts; a reader that gave the same answer each time
    // would pass the loop.
    EXPECT_EQ(faults.size(), 2);
}

TEST(ProjectFile, TellsAFileThatIsNoProjectFromADamagedOne)
{
    const QByteArray whole = written(valuesOfEveryType());
    // The second case is shorter than the four-byte number, but its third byte is already wrong,
    // 17 for 16, so it is no project rather than one that ends early. The last has a proper
    // header, so what follows it is damage.
    const std::pair<QByteArray, ProjectFile::Fault> cases[] = {
        {"\x89PNG\r\n", ProjectFile::Fault::NoProject},
        {"\x08\xE1\x17", ProjectFile::Fault::NoProject},
        {whole.sliced(1), ProjectFile::Fault::NoProject},
        {header + QByteArray::fromHex("00000063 00"), ProjectFile::Fault::Damaged},
    };
    for (const auto& [bytes, expected] : cases) {
        auto fault = ProjectFile::Fault::EndsEarly;
        EXPECT_FALSE(read(bytes, &fault)) << bytes.toHex().toStdString();
        EXPECT_EQ(fault, expected) << bytes.toHex().toStdString();
    }
}

TEST(ProjectFile, HostileValuesAreRefused)
{
    const auto hex = QByteArray::fromHex;
    // Begins a value whose type is given by name: a length and the name come next. The lengths
    // count the closing zero, hence 10 for the nine letters of `QPolygonF`.
    const QByteArray named = hex("0000007F 00");
    // The first value nests 200,000 lists in nine bytes each, 1.8 MB that would exhaust the stack
    // of a reader that recursed without a limit. The counts of 7FFFFFFF claim over two billion
    // items with nothing behind them, which must not be believed when room is set aside.
    const QByteArray hostile[] = {
        hex("00000009 00 00000001").repeated(200'000) + hex("00000001 00 01"), // Lists in lists.
        hex("00000009 00 7FFFFFFF"),
        hex("00000008 00 7FFFFFFF"),
        hex("0000000C 00 7FFFFFFF"),
        hex("0000001B 00 00000000 00000000"), // A type that no document has.
        hex("00000043 00 09 FFFF 0000 0000 0000 0000"),
        named + hex("0000000A") + QByteArray("QPolygonF", 10) + hex("7FFFFFFF"),
        named + hex("0000000D") + QByteArray("QPainterPath", 13) + hex("00000001 00000002") +
            QByteArray(24, 0),
        named + hex("00000006") + QByteArray("QFont", 6) + QByteArray(64, 0),
    };
    // The message shows 24 bytes at most, as the first value is far too long to print.
    for (const QByteArray& value : hostile)
        EXPECT_FALSE(read(header + value)) << value.left(24).toHex().constData();
}

TEST(ProjectFile, ACountOrLengthThatClaimsTooMuchIsDamagedOrIncomplete)
{
    const auto hex = QByteArray::fromHex;
    const QByteArray named = hex("0000007F 00");
    // A whole number value of nine bytes. Put after a count, it makes the file hold something, but
    // less than was claimed.
    const QByteArray one = hex("00000002 00 00000001");
    // The polygon, for one, claims two points, which take 2 x 16 = 32 bytes as pairs of doubles,
    // and 20 are left. The list claims four values and holds two.
    const std::pair<QByteArray, ProjectFile::Fault> cases[] = {
        {hex("00000008 00 00000100") + hex("00000002 0061") + one, ProjectFile::Fault::DamagedOrIncomplete},
        {hex("00000009 00 00000004") + one + one, ProjectFile::Fault::DamagedOrIncomplete},
        {hex("0000000A 00 00000100") + one, ProjectFile::Fault::DamagedOrIncomplete},
        {hex("0000000C 00 00000100") + one, ProjectFile::Fault::DamagedOrIncomplete},
        {named + hex("000000FF") + QByteArray("QPolygonF", 10), ProjectFile::Fault::DamagedOrIncomplete},
        {named + hex("0000000A") + QByteArray("QPolygonF", 10) + hex("00000002") + QByteArray(20, 0),
         ProjectFile::Fault::DamagedOrIncomplete},
        // Stopped in the middle of a number, of a type, and of a length.
        {hex("00000002 00 0000"), ProjectFile::Fault::EndsEarly},
        {hex("00000009 00 00000001 00000002 00 00"), ProjectFile::Fault::EndsEarly},
        {hex("0000000A 00 0000"), ProjectFile::Fault::EndsEarly},
    };
    for (const auto& [value, expected] : cases) {
        auto fault = ProjectFile::Fault::Damaged;
        EXPECT_FALSE(read(header + value, &fault)) << value.toHex().constData();
        EXPECT_EQ(fault, expected) << value.toHex().constData();
    }
    // FFFFFFFF in place of a length is the toolkit's mark for a null string, so it must not be
    // measured against the bytes that are left.
    EXPECT_TRUE(read(header + hex("0000000A 00 FFFFFFFF"))) << "a null string claims nothing";
}

TEST(ProjectFile, IsKnownByTheNumberItBeginsWith)
{
    const QByteArray whole = written(QVariantMap{});
    // Four bytes are enough to know a project by, and three are not, even when they are right.
    const std::pair<QByteArray, bool> cases[] = {
        {whole, true}, {whole.first(4), true},   {whole.first(3), false},
        {"", false},   {whole.sliced(1), false}, {"\x89PNG\r\n\x1a\n", false},
    };
    for (const auto& [bytes, expected] : cases) {
        QBuffer file;
        // Has to come before `open`, since QBuffer ignores `setData` while it is open.
        file.setData(bytes);
        file.open(QIODevice::ReadOnly);
        EXPECT_EQ(ProjectFile::beginsAsProject(file), expected) << bytes.toHex().constData();
        // The look must leave the position at the start, so that the same device can then be read
        // from its beginning.
        EXPECT_EQ(file.pos(), 0);
    }
}

} // namespace

// The bar of a project's save follows the packing of its large pictures, wherever they are packed.
TEST(ProjectFile, ItsWriteTellsHowFarThePicturesArePacked)
{
    const auto sharesOf = [](const QVariantMap& document) {
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        // The listener may be called from the threads that pack, so adding to the vector needs a
        // lock.
        std::mutex told;
        std::vector<double> shares;
        EXPECT_TRUE(ProjectFile::write(file, 0, document, [&](double share) {
            const std::lock_guard lock(told);
            shares.push_back(share);
        }));
        return shares;
    };
    const QImage photograph = harness::noisePicture(640, 480).convertToFormat(QImage::Format_ARGB32);
    const QImage cutout = harness::noisePicture(640, 480).convertToFormat(QImage::Format_ARGB32);

    const std::vector<double> both = sharesOf({{"source", photograph}, {"output", cutout}, {"n", 3}});
    ASSERT_GE(both.size(), 2u);
    // The largest share is asked for, not the last, because two pictures packed at once may report
    // in either order.
    EXPECT_EQ(*std::max_element(both.begin(), both.end()), 1.0);
    EXPECT_LT(*std::min_element(both.begin(), both.end()), 1.0);
    EXPECT_GT(*std::min_element(both.begin(), both.end()), 0.0);

    EXPECT_EQ(sharesOf({{"source", photograph}}).back(), 1.0);
    // A document without a large picture reports nothing at all, not even a closing 1.0.
    EXPECT_TRUE(sharesOf({{"n", 3}, {"small", QImage(2, 2, QImage::Format_Mono)}}).empty());
}

// A PNG that is packed as the stream comes to it is stored as the stream stores a `QByteArray` of it, with
// what follows in its place, and its packing moves the bar.
TEST(ProjectFile, APngPackedAsItGoesOutIsStoredAsItsBytesAndMovesTheBar)
{
    const QByteArray png = QByteArray("packed ").repeated(1000);
    // Writes its 7000 bytes in two pieces, 10 and 6990, with a report after each. The stream puts
    // a byte array's length before its bytes, so the comparison below also shows that the length
    // is right although the bytes come piecemeal.
    const PngToCome toCome{[&](QIODevice& device, const WriteProgress& progress) {
        device.write(png.first(10));
        progress(0.5);
        device.write(png.sliced(10));
        progress(1);
    }};
    QBuffer expected;
    expected.open(QIODevice::WriteOnly);
    // Maps are stored in the order of their keys, so `z` follows the pixels and would be out of
    // place if their length or end were wrong.
    ASSERT_TRUE(ProjectFile::write(expected, 7, QVariantMap{{"a", 1}, {"pixels", png}, {"z", "after"}}));

    QBuffer file;
    file.open(QIODevice::WriteOnly);
    std::vector<double> shares;
    ASSERT_TRUE(ProjectFile::write(
        file, 7, QVariantMap{{"a", 1}, {"pixels", QVariant::fromValue(toCome)}, {"z", "after"}},
        [&](double share) { shares.push_back(share); }));
    EXPECT_EQ(file.data(), expected.data());
    // The shares arrive as the packing told them, and the small values beside it add none of their
    // own.
    EXPECT_EQ(shares, (std::vector<double>{0.5, 1.0}));
}

// A value to come, in a map or a list at any depth, is stored as the toolkit stores the value that it makes,
// and made only as the stream comes to it; lack of memory as it is made leaves the write as such.
TEST(ProjectFile, AValueToComeIsStoredAsTheValueItMakesWhenTheStreamComesToIt)
{
    const uchar bits[] = {0b101, 0b010};
    const QBitmap bitmap = QBitmap::fromData({3, 2}, bits);
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    // How much of the file was there each time a value was made.
    std::vector<qint64> madeAt;
    // The value is copied into the maker, which runs later, during the write; `file` and `madeAt`
    // are shared with the test and have to outlive it.
    const auto toCome = [&](const QVariant& value) {
        return QVariant::fromValue(VariantToCome{[&, value] {
            madeAt.push_back(file.size());
            return value;
        }});
    };
    // Puts the value in three places: in a map within a list, in a list within a list, and at the
    // top.
    const auto document = [](const QVariant& value) {
        return QVariantMap{
            {"a", 1},
            {"objects", QVariantList{QVariantMap{{"bits", value}, {"n", 2}}, 3, QVariantList{value}}},
            {"z", value}};
    };
    ASSERT_TRUE(ProjectFile::write(file, 0xABCD, document(toCome(bitmap))));

    QByteArray theirs;
    QDataStream out(&theirs, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << QVariant(document(bitmap));
    EXPECT_EQ(file.data(), header + theirs);
    // One making for each place, none repeated to measure or retry. The count is asserted first
    // because the lines below index into the vector.
    ASSERT_EQ(madeAt.size(), 3u);
    // The entry `a` is already out by then, so the size is past the header's. The sizes then grow,
    // which shows that each value was stored before the next was made.
    EXPECT_GT(madeAt[0], header.size());
    EXPECT_LT(madeAt[0], madeAt[1]);
    EXPECT_LT(madeAt[1], madeAt[2]);

    const QVariant noRoom = QVariant::fromValue(VariantToCome{[]() -> QVariant { throw std::bad_alloc(); }});
    QBuffer another;
    another.open(QIODevice::WriteOnly);
    // The exception itself must come through: a plain false would look like a device that failed.
    EXPECT_THROW(ProjectFile::write(another, 0, document(noRoom)), std::bad_alloc);
}
