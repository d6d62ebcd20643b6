#include "document/ProjectContent.h"

#include "document/ProjectKeys.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "image/OvSourceImage.h"
#include "support/LaunchMode.h"

#include <QDebug>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <span>

namespace {

/// Far beyond anywhere that a shape can be dragged to, and still exact as the engine's floats.
constexpr double MaxCoordinate = 1 << 24;

/// False for infinity and NaN too.
bool isWithinReach(const QPointF& point)
{
    return std::abs(point.x()) <= MaxCoordinate && std::abs(point.y()) <= MaxCoordinate;
}

QPolygonF pointsOf(const QPainterPath& path)
{
    QPolygonF points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.append(path.elementAt(i));
    return points;
}

/// Looks at every piece of geometry in a value, or anywhere in a map.
bool hasSoundGeometry(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return std::ranges::all_of(value.toMap().values(), hasSoundGeometry);
    case QMetaType::QPoint: // Read as floating point, and saved so.
    case QMetaType::QPointF:
        return isWithinReach(value.toPointF());
    case QMetaType::QRect:
    case QMetaType::QRectF:
        return isWithinReach(value.toRectF().topLeft()) && isWithinReach(value.toRectF().bottomRight());
    case QMetaType::QPolygonF:
        return std::ranges::all_of(value.value<QPolygonF>(), isWithinReach);
    default:
        return std::ranges::all_of(pointsOf(value.value<QPainterPath>()), isWithinReach);
    }
}

/// The longest name of a file that systems allow.
constexpr qsizetype LongestFileName = 255;

/// A stored name is shown in the title and suggested for the files saved from the picture, and is taken only
/// where it could be a file's name.
QString nameOfFile(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QString)
        return {};
    const QString name = stored.toString();
    const bool nameable = !name.isEmpty() && name != "." && name != ".." && name.size() <= LongestFileName &&
                          !name.contains('/') &&
                          std::ranges::all_of(name, [](QChar c) { return c.isPrint(); });
    return nameable ? name : QString();
}

/// For two pictures of one size and format.
bool holdSamePixels(const OvSourceImage& one, const OvSourceImage& other)
{
    const PxImage a = one.masterView();
    const PxImage b = other.masterView();
    const size_t rowLength = size_t(a.width) * PxBytesPerPixel(a.pixelType);
    for (int y = 0; y < a.height; ++y) {
        if (std::memcmp(static_cast<const char*>(a.data) + size_t(y) * a.rowBytes,
                        static_cast<const char*>(b.data) + size_t(y) * b.rowBytes, rowLength) != 0)
            return false;
    }
    return true;
}

} // namespace

ProjectContent::ProjectContent() = default;
ProjectContent::ProjectContent(ProjectContent&&) noexcept = default;
ProjectContent& ProjectContent::operator=(ProjectContent&&) noexcept = default;
ProjectContent::~ProjectContent() = default;

std::optional<ProjectContent> ProjectContent::read(QVariant variant)
{
    QVariantMap map = variant.toMap();
    variant.clear();
    ProjectContent content;
    content.resolution_ = map[ProjectKeys::Resolution].toInt();
    if (!isValidDivisor(content.resolution_) || !(isHostMode() || content.readImages(map)))
        return std::nullopt;

    const OvSourceImage* source = isHostMode() ? WkModel::theModel()->sourceImage() : content.source_.get();
    if (!source)
        return std::nullopt;
    const QSize workingSize = workingSizeOf(source->size(), content.resolution_);
    if (!content.readStatuses(map.take(ProjectKeys::Statuses), workingSize) ||
        !content.readArrowTargets(map[ProjectKeys::ArrowTargets].toList(), workingSize))
        return std::nullopt;

    content.imageSmeg_ = std::make_unique<SegmentationStuff>(map[ProjectKeys::ImageSmeg], nullptr);
    content.imageBlendage_ = std::make_unique<BlendingStuff>(map[ProjectKeys::ImageBlendage]);
    const bool holdsPreviews = map.value(ProjectKeys::OutputHoldsPreviews).toBool();
    content.outputHoldsPreviews_ = !isHostMode() && holdsPreviews;
    content.pictureName_ = nameOfFile(map.value(ProjectKeys::PictureName));
    if (isHostMode()) {
        // The host's picture stands for the stored one, which need not wait for the output to be looked at.
        map.remove(ProjectKeys::Source);
        content.keepStoredOutput(map.take(ProjectKeys::Output), *source, holdsPreviews);
    }
    return content;
}

QSize ProjectContent::pictureSize() const
{
    return source_ ? source_->size() : QSize();
}

void ProjectContent::prepareImages()
{
    if (source_)
        WkModel::prepareImages(*source_, output_, resolution_);
}

void ProjectContent::moveToThread(QThread* thread)
{
    for (OvSourceImage* image : {source_.get(), output_.get()}) {
        if (image)
            image->moveToThread(thread);
    }
    if (imageSmeg_)
        imageSmeg_->moveToThread(thread);
    for (const std::unique_ptr<ArrowTarget>& target : arrowTargets_)
        target->moveWholeToThread(thread);
}

bool ProjectContent::readImages(QVariantMap& map)
{
    try {
        source_ = std::make_unique<OvSourceImage>(map.take(ProjectKeys::Source));
        output_ = std::make_unique<OvSourceImage>(map.take(ProjectKeys::Output));
    } catch (const ImageError& error) {
        qWarning("Cannot read the images of a project: %s", error.what());
        return false;
    }
    if (!source_->isValid() || !output_->isValid() || source_->size().isEmpty() ||
        source_->size() != output_->size() || source_->format() != output_->format())
        return false;
    outputIsPicture_ = holdSamePixels(*source_, *output_);
    return true;
}

void ProjectContent::keepStoredOutput(QVariant stored, const OvSourceImage& picture, bool holdsPreviews)
{
    // A project is known by the first row of its picture alone, so its output may not fit the host's.
    try {
        const OvSourceImage output(stored);
        if (!output.isValid()) {
            keptOutputLoss_ = WkModel::tr("It cannot be read.");
            return;
        }
        if (output.size() != picture.size() || output.format() != picture.format()) {
            keptOutputLoss_ = WkModel::tr("It does not fit this picture.");
            return;
        }
        keptOutputIsPicture_ = holdSamePixels(output, picture);
    } catch (const ImageError& error) {
        qWarning("Cannot read the output of a project: %s", error.what());
        keptOutputLoss_ = WkModel::tr("It cannot be read.");
        return;
    } catch (const std::bad_alloc&) {
        keptOutputLoss_ = WkModel::tr("There is not enough memory to read it.");
        return;
    }
    keptOutput_ = std::move(stored);
    keptOutputHoldsPreviews_ = holdsPreviews;
}

bool ProjectContent::readStatuses(QVariant stored, const QSize& workingSize)
{
    statuses_ = stored.value<QImage>();
    // So that the masks are held here alone, and are not copied below.
    stored.clear();
    if (statuses_.isNull())
        return true;
    if (statuses_.format() != QImage::Format_Indexed8 || statuses_.size() != workingSize)
        return false;

    // The marks of forced edges and protected patches come from those objects, as they stamp themselves.
    // A pixel has one class at most; one that claims more was never decided.
    statuses_.setOffset({});
    // Copied first where the map was held elsewhere too.
    if (!statuses_.bits())
        throw std::bad_alloc();
    for (int y = 0; y < statuses_.height(); ++y) {
        for (uchar& status : std::span(statuses_.scanLine(y), statuses_.width())) {
            status &= PxStClasses;
            if (std::popcount(status) > 1)
                status = PxStUnassigned;
        }
    }
    return true;
}

bool ProjectContent::readArrowTargets(const QVariantList& stored, const QSize& workingSize)
{
    for (const QVariant& entry : stored) {
        std::unique_ptr<ArrowTarget> target = ArrowTarget::createFromVariant(entry);
        if (!target)
            continue;
        if (!hasSoundGeometry(entry) || !target->fitsWorkingSize(workingSize))
            return false;
        arrowTargets_.push_back(std::move(target));
    }
    return true;
}
