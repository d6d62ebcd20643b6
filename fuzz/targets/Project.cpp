// A project file, all the way: decoded, checked, opened, drawn, cut out and saved again, both ways.

#include "document/ProjectContent.h"
#include "document/ProjectKeys.h"
#include "document/commands/PxCmdGenerateMask.h"
#include "files/FileKind.h"
#include "image/NamedImage.h"
#include "image/OvSourceImage.h"
#include "support/LaunchMode.h"
#include "support/ProjectBytes.h"
#include "support/Workbench.h"

#include <QBitmap>
#include <QPainterPath>

#include <algorithm>
#include <limits>
#include <random>

// Takes the input as the bytes of a project file and runs it through its checks in order: the look
// at its header, an opening under a host, then an opening on its own that is worked on, saved and
// read again. Bytes that do not decode to an acceptable project end the run early, without
// complaint. The openings share one model and one engine thread, so the code waits for the thread
// to be idle before it looks at results. New inputs come from a mutator that decodes a project,
// changes its document and encodes it again, or else from libFuzzer's own mutation of the bytes.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

class OpenedProject : public fuzz::Workbench {
public:
    // The content is moved into the model, and the wait lets the engine finish what the loading
    // set off before `workOn` or `saved` looks at the model.
    explicit OpenedProject(ProjectContent content)
    {
        model().loadProject(std::move(content));
        waitUntilIdle();
    }

    void workOn()
    {
        analyse();
        for (ArrowTarget* target : model().arrowTargets())
            drawAndPick(*target->shape());
        cutOut();
    }

    /// As Save Project writes it, with the pictures packed as they go out: the bytes of the document packed
    /// in memory first.
    QByteArray saved() const
    {
        const QByteArray packedAsWritten = fuzz::projectOf(model().toVariantPackedWhenWritten());
        fuzz::require(packedAsWritten == fuzz::projectOf(model().toVariant()),
                      "a project packed as it is written holds the bytes of one packed first");
        return packedAsWritten;
    }

private:
    static void drawAndPick(const Shape& shape)
    {
        // The picture size sets the canvas, while the shape is drawn into the model's image
        // rectangle. The painter is declared after the canvas and so ends before it, as a QPainter
        // must.
        constexpr double handleSide = 4;
        QImage canvas(model().sourceImage()->size(), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        for (const Shape::Face face :
             {Shape::Face::Mask, Shape::Face::Plain, Shape::Face::Outline, Shape::Face::Handles})
            shape.draw(painter, model().imageRect(), face, Shape::UseColour::Own, handleSide);
        // The answer is dropped: the hit test is run only to see that it copes with whatever shape
        // was loaded.
        shape.hitTest(model().imageRect().center());
    }
};

/// The look at a file's first bytes that decides whether it is opened as a project, held against the reading.
void judge(const QByteArray& bytes)
{
    fuzz::InputFile file(bytes);
    const bool begins = ProjectFile::beginsAsProject(file);
    // Unasked, the two answers must agree both ways. Where a project is expected, the next check
    // goes one way only: `holdsProject` may then say yes to bytes that do not begin as one.
    fuzz::require(holdsProject(file, false) == begins, "only a project's number makes a project unasked");
    fuzz::require(!begins || holdsProject(file, true), "a project is one wherever one is expected");
    fuzz::require(file.pos() == 0, "the look at the first bytes reads nothing");

    // Starts as another fault than `Empty`, so that `Empty` can only come from `readHeader`
    // itself.
    auto fault = ProjectFile::Fault::Damaged;
    const bool read = ProjectFile::readHeader(file, &fault).has_value();
    fuzz::require(!read || begins, "what is read as a project begins as one");
    // Binds as read || ((fault == Empty) == isEmpty): after a failed reading, no bytes must give
    // `Empty`, and a single byte must give some other fault.
    fuzz::require(read || (fault == ProjectFile::Fault::Empty) == bytes.isEmpty(),
                  "only a file of no bytes is called empty");
}

// Empty in two cases: the bytes do not decode to a document, or the document decodes but
// `ProjectContent::read` turns it down.
std::optional<ProjectContent> contentOf(const QByteArray& project)
{
    const std::optional<QVariant> document = fuzz::documentOf(project);
    return document ? ProjectContent::read(*document) : std::nullopt;
}

/// Under a host, a render of part of the host's output lays the document's own around it first: the output
/// that the project stores, where it was kept, or else the picture.
void previewUnderAHost(WkModel& model, const QImage& own)
{
    model.imageSegmentationStuff()->analyseImage();
    PelluxThread::instance()->waitUntilIdle();
    const QSize working = model.workingSize();
    // Whole-number halves: a working size of 41 by 31 gives a corner of 20 by 15. The command gets
    // the address of `corner`, which stays in scope past the wait below.
    const QRectF corner(0, 0, working.width() / 2, working.height() / 2);
    PelluxThread::instance()->submit(new PxCmdGenerateMask(&model, &corner));
    PelluxThread::instance()->waitUntilIdle();
    // Without masks to render there is no preview.
    if (outputContent() != OutputContent::Previews)
        return;
    const QImage shown = model.outputImage()->image();
    // The corner stops halfway down, so the last row lies outside the part rendered and shows what
    // was laid around it. Both rows are brought to one format first, since QImage counts images of
    // different formats as unequal.
    const QRect lastRow(0, shown.height() - 1, shown.width(), 1);
    fuzz::require(shown.copy(lastRow).convertToFormat(QImage::Format_ARGB32) ==
                      own.copy(lastRow).convertToFormat(QImage::Format_ARGB32),
                  "a preview under a host shows the document's own output around it");
}

/// Under a host, whose picture stays: the stored output is looked at and kept for the project saved again,
/// which opens on its own.
void openUnderAHost(const QByteArray& bytes)
{
    // Both pictures are handed to the model by address, and are declared before the workbench so
    // that they outlive it.
    OvSourceImage source{NamedImage(harness::discPicture(fuzz::seedPictureSize))};
    OvSourceImage output(source);
    fuzz::Workbench bench;
    setLaunchMode(LaunchMode::SharedBuffers);
    WkModel& model = *WkModel::theModel();
    model.setImage(WkSession::SettingsPreservation::TakeEngines, WkSession::LoadKind::Image, &source,
                   &output);
    PelluxThread::instance()->waitUntilIdle();
    std::optional<ProjectContent> content = contentOf(bytes);
    if (!content)
        return;
    // Asked before the content is moved into the model on the next line.
    const bool keepsOutput = content->keptOutputLoss().isEmpty();
    model.loadProject(std::move(*content));
    PelluxThread::instance()->waitUntilIdle();
    const QByteArray saved = fuzz::projectOf(model.toVariantPackedWhenWritten());
    // The stored output is decoded again from the bytes, as the content has been moved away. The
    // document can be dereferenced unchecked, because `contentOf` has already succeeded on the
    // same bytes.
    const QImage own =
        keepsOutput ? OvSourceImage(fuzz::documentOf(bytes)->toMap().value(ProjectKeys::Output)).image()
                    : source.image();
    previewUnderAHost(model, own);
    const QByteArray previewed = fuzz::projectOf(model.toVariantPackedWhenWritten());
    // The picture is closed and the engine idle before the mode changes back. The two checks after
    // it need only the bytes saved before and after the preview.
    model.closeImage();
    PelluxThread::instance()->waitUntilIdle();
    setLaunchMode(LaunchMode::StandAlone);
    fuzz::require(!keepsOutput || contentOf(saved).has_value(),
                  "a project saved under a host with the output that it kept opens on its own");
    fuzz::require(!keepsOutput || contentOf(previewed).has_value(),
                  "a project saved under a host after a preview opens on its own");
}

/// Changes one value of a document. Mutating bytes alone seldom gets past the lengths and checksums.
class DocumentMutator {
public:
    // The seed fixes the whole sequence of draws, so the same seed and document give the same
    // mutation.
    explicit DocumentMutator(unsigned seed) : random_(seed) {}

    bool oneIn(int times) { return below(times) == 0; }

    // Goes down one entry per level until it meets a plain value, an empty container, or the one
    // chance in twenty of stopping at a full one. What it stops at is replaced whole, three times
    // in four by a value of its own type; a map or list has no case in `anyValueOfType` and
    // becomes an invalid variant.
    QVariant mutated(const QVariant& value)
    {
        if (value.typeId() == QMetaType::QVariantMap && !value.toMap().isEmpty() && !oneIn(rarely))
            return mutatedMap(value.toMap());
        if (value.typeId() == QMetaType::QVariantList && !value.toList().isEmpty() && !oneIn(rarely))
            return mutatedList(value.toList());
        return anyValueOfType(oneIn(sometimes) ? anyType() : value.typeId());
    }

private:
    static constexpr int sometimes = 4;
    static constexpr int rarely = 20;
    // An exclusive bound: sides drawn from it run from 0 to 39.
    static constexpr int largestSide = 40;

    // Gives 0 to limit - 1. The limit must be above zero, which is why `mutated` sends only
    // containers with entries to the map and list methods.
    int below(qsizetype limit) { return int(random_() % limit); }

    template <class T>
    T oneOf(std::initializer_list<T> values)
    {
        return values.begin()[below(std::ssize(values))];
    }

    // With five keys, the patches among them, the patches are picked 60% of the time: half
    // outright, and a fifth of the other half.
    QVariantMap mutatedMap(QVariantMap map)
    {
        // Most of what can go wrong lies in the patches.
        const QString key = map.contains(ProjectKeys::ArrowTargets) && oneIn(2)
                                ? ProjectKeys::ArrowTargets
                                : map.keys().at(below(map.size()));
        if (oneIn(rarely))
            map.remove(key);
        else
            map[key] = mutated(map[key]);
        return map;
    }

    // Of 400 calls, about 20 remove an entry, 19 append a copy of one at the end, and the other
    // 361 change one in place.
    QVariantList mutatedList(QVariantList list)
    {
        const int index = below(list.size());
        if (oneIn(rarely))
            list.removeAt(index);
        else if (oneIn(rarely))
            list.append(list.at(index));
        else
            list[index] = mutated(list[index]);
        return list;
    }

    int anyType()
    {
        return oneOf<int>({QMetaType::UnknownType, QMetaType::Bool, QMetaType::Int, QMetaType::Double,
                           QMetaType::QString, QMetaType::QPoint, QMetaType::QPointF, QMetaType::QRect,
                           QMetaType::QRectF, QMetaType::QPolygonF, QMetaType::QImage, QMetaType::QBitmap});
    }

    // The types listed in `anyType` have their cases here, save the unknown one, which ends as an
    // invalid variant. A path has no constant to switch on and is matched by its looked-up id, so
    // a path only ever replaces a path.
    QVariant anyValueOfType(int type)
    {
        switch (type) {
        case QMetaType::Bool:
            return oneIn(2);
        case QMetaType::Int:
            return anyInt();
        case QMetaType::Double:
            return oneIn(2) ? anyDouble() : below(101) / 100.0;
        case QMetaType::QString:
            return QString::number(anyDouble());
        case QMetaType::QPoint:
            return QPoint{anyInt(), anyInt()};
        case QMetaType::QPointF:
            return anyPoint();
        case QMetaType::QRect:
            // The corners are drawn independently, so the right edge may lie left of the left one,
            // and the sides may be too long for an int.
            return QRect{QPoint{anyInt(), anyInt()}, QPoint{anyInt(), anyInt()}};
        case QMetaType::QRectF:
            return QRectF{anyDouble(), anyDouble(), anyDouble(), anyDouble()};
        case QMetaType::QPolygonF:
            return anyPolygon();
        case QMetaType::QImage:
            return anyImage();
        case QMetaType::QBitmap:
            return QBitmap::fromImage(anyImage());
        default:
            return type == qMetaTypeId<QPainterPath>() ? QVariant::fromValue(anyPath()) : QVariant();
        }
    }

    int anyInt()
    {
        using Limits = std::numeric_limits<int>;
        // One in four is an extreme; the rest are small, half of them from 0 to 8 and half from 0
        // to 39.
        return oneIn(sometimes) ? oneOf({Limits::min(), Limits::max(), -1, 1 << 15, 1 << 24})
                                : below(oneIn(2) ? 9 : largestSide);
    }

    double anyDouble()
    {
        using Limits = std::numeric_limits<double>;
        // The ordinary values go in halves from 0 to 39.5: a draw of 25 gives 12.5. The sign comes
        // afterwards, so negative infinity and negative zero occur too.
        const double magnitude =
            oneIn(sometimes) ? oneOf({0.0, 1e-9, 4e4, 8e6, 1e300, Limits::infinity(), Limits::quiet_NaN()})
                             : below(2 * largestSide) / 2.0;
        return oneIn(sometimes) ? -magnitude : magnitude;
    }

    // Braces fix the order of evaluation, x before y, which keeps the draws repeatable for a seed.
    QPointF anyPoint() { return {anyDouble(), anyDouble()}; }

    QPolygonF anyPolygon()
    {
        // From no points to five, so empty and single-point polygons come up as well.
        QPolygonF polygon(below(6));
        std::generate(polygon.begin(), polygon.end(), [this] { return anyPoint(); });
        return polygon;
    }

    QPainterPath anyPath()
    {
        QPainterPath path;
        path.addPolygon(anyPolygon());
        return path;
    }

    /// Mostly of a size that the seeds have at some resolution, or it would never be accepted.
    QImage anyImage()
    {
        const QSize size = oneIn(sometimes) ? QSize{below(largestSide), below(largestSide)}
                                            : fuzz::seedPictureSize / oneOf({1, 2, 4});
        QImage image(size, oneOf({QImage::Format_Mono, QImage::Format_Indexed8, QImage::Format_Grayscale8,
                                  QImage::Format_ARGB32, QImage::Format_RGBA64}));
        if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_Indexed8) {
            // A depth of 1 bit gives 2 colours and one of 8 bits gives 256, so that whatever index
            // the bytes below hold has a colour.
            image.setColorCount(1 << image.depth());
            for (int index = 0; index < image.colorCount(); ++index)
                image.setColor(index, QRgb(random_()));
        }
        // Runs are 1 to 512 bytes long and pass over line ends. With a length of 4, bytes 0 to 3
        // are alike and byte 4 is drawn anew. Byte 0 is always drawn, so the look back never goes
        // before the start; an image with a side of 0 has no bytes and skips the loop.
        const int runLength = 1 << below(10);
        for (qsizetype at = 0; at < image.sizeInBytes(); ++at)
            image.bits()[at] = at % runLength == 0 ? uchar(random_()) : image.bits()[at - 1];
        return image;
    }

    std::minstd_rand random_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Made once, when libFuzzer starts, and kept until the process exits, so it outlasts the
    // inputs.
    static const fuzz::Toolkit toolkit;
    return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned seed)
{
    DocumentMutator mutator(seed);
    const std::optional<QVariant> document =
        mutator.oneIn(2) ? fuzz::documentOf(fuzz::bytesOf(data, size)) : std::nullopt;
    if (document) {
        const QByteArray project = fuzz::projectOf(mutator.mutated(*document));
        // A project that has outgrown the buffer is dropped before anything is written, so the
        // fallback below still mutates the original bytes.
        if (std::size_t(project.size()) <= maxSize)
            return std::copy(project.begin(), project.end(), data) - data;
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    judge(bytes);
    openUnderAHost(bytes);
    // Decoded afresh, since the host's opening used up its own copy; its workbench is gone before
    // the next one is made.
    std::optional<ProjectContent> content = contentOf(bytes);
    if (!content)
        return 0;
    OpenedProject project(std::move(*content));
    const QString name = WkModel::theModel()->pictureName();
    fuzz::require(!name.contains('/') && name != ".." && name.size() <= 255 &&
                      std::ranges::all_of(name, [](QChar c) { return c.isPrint(); }),
                  "the name that a project gives its picture could be a file's");
    project.workOn();
    // Asked after analysis, drawing and cutting out, so that a fault in any of them shows before
    // the saving is judged.
    fuzz::require(!PelluxThread::instance()->isLibraryDead(),
                  "an accepted project does not fault the engine");
    fuzz::require(contentOf(project.saved()).has_value(), "what was saved can be opened");
    return 0;
}
