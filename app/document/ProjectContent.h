#pragma once

#include <QImage>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class ArrowTarget;
class BlendingStuff;
class OvSourceImage;
class QThread;
class SegmentationStuff;

/// The document of a project file, checked from end to end and ready for `WkModel::loadProject`.
class ProjectContent {
public:
    /// Checks the map that `WkModel::toVariant` wrote, without touching the open document. Nothing when it
    /// is damaged. In a host launch mode the host's images, which the model holds, take the place of the
    /// stored ones, and the stored output is kept as it is stored, for the project saved again. Throws
    /// `std::bad_alloc` when the pictures don't fit in memory. Takes the pictures of a map that is held
    /// nowhere else without copying them.
    static std::optional<ProjectContent> read(QVariant variant);

    /// Gives the pictures and the objects to `thread`, for a project read on a thread of its own. To be
    /// called on the thread that read it, after `prepareImages`.
    void moveToThread(QThread* thread);
    /// `WkModel::prepareImages` for the stored pictures at the stored resolution, on the thread that read
    /// them, so that the window's thread has nothing long left to do for them.
    void prepareImages();

    /// The size of the stored picture; none in a host launch mode, where the host's stays.
    QSize pictureSize() const;

    /// Under a host: why the output that the project stores could not be kept for the project saved again;
    /// empty where it was kept, and stand-alone.
    const QString& keptOutputLoss() const { return keptOutputLoss_; }

    ProjectContent(ProjectContent&&) noexcept;
    ProjectContent& operator=(ProjectContent&&) noexcept;
    ~ProjectContent();

private:
    friend class WkModel;

    ProjectContent();
    /// Takes the pictures out of the map.
    bool readImages(QVariantMap& map);
    /// In a host launch mode: keeps the stored output as it is stored, where it is a picture that fits the
    /// host's. Lack of memory to look at it leaves it out, and says so.
    void keepStoredOutput(QVariant stored, const OvSourceImage& picture, bool holdsPreviews);
    /// Takes over the masks of a value held nowhere else without copying them.
    bool readStatuses(QVariant stored, const QSize& workingSize);
    bool readArrowTargets(const QVariantList& stored, const QSize& workingSize);

    std::unique_ptr<OvSourceImage> source_; ///< Null in a host launch mode, as is the output.
    std::unique_ptr<OvSourceImage> output_;
    int resolution_ = 1;
    QImage statuses_; ///< May be null.
    std::unique_ptr<SegmentationStuff> imageSmeg_;
    std::unique_ptr<BlendingStuff> imageBlendage_;
    std::vector<std::unique_ptr<ArrowTarget>> arrowTargets_;
    bool outputHoldsPreviews_ = false; ///< Never in a host launch mode, whose output is the host's.
    /// The stored output is the stored picture, pixel for pixel: whatever made it, it holds no cut-out.
    bool outputIsPicture_ = false;

    /// In a host launch mode, where the host's output takes the place of the stored one: the stored output
    /// as the file holds it, its pictures still packed, for the project saved again. Invalid where it
    /// could not be kept.
    QVariant keptOutput_;
    bool keptOutputHoldsPreviews_ = false;
    /// The kept output is the host's picture, pixel for pixel.
    bool keptOutputIsPicture_ = false;
    /// Why the stored output could not be kept, where it could not; empty otherwise.
    QString keptOutputLoss_;
    /// What the picture, which came without a file, was shown by; empty where that could name no file.
    QString pictureName_;
};
