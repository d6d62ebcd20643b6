#pragma once

#include "image/ImageDescriptors.h"
#include "image/ImageError.h"
#include "image/ImageLimits.h"
#include "image/ImageModel.h"
#include "image/TiffPacking.h"
#include "image/WriteProgress.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QVariant>
#include <boost/gil/typedefs.hpp>
#include <pellux.h>

#include <functional>
#include <memory>
#include <optional>

class CheckedFile;
class NamedImage;
class QBuffer;
class QIODevice;
class TiffReader;

/// One picture of the document, in three forms:
///  - the *master*, at the depth the picture came in, with channels in the order blue, green, red, alpha;
///  - the *proxy*, the same pixels as `Format_ARGB32` (for an 8-bit master, the master itself);
///  - the *working copy*, the proxy reduced by the model's resolution divisor.
///
/// The master and the proxy never move once built, so the engine may hold their addresses. The images that
/// `image()` and `sampledImage()` return share those bytes: take a `copy()` for a snapshot.
/// For the GUI thread only.
class OvSourceImage : public QObject {
    Q_OBJECT

public:
    /// What holds the master. The numbers are stored in projects.
    enum ImageMaster { QImageMaster = 0, Rgba16Master = 1, Rgba8Master = 2 };
    enum ExportType { NoExportType = 0, PngExport = 1, TiffExport = 2 };

    using MemoryShortageReporter = std::function<void(const QString& operation, const QString& error)>;

    /// Reads a picture file, at 16 bits where it is an RGB(A) PNG or TIFF of that depth, with its alpha as
    /// written where it is an 8-bit TIFF with alpha. A JPEG is turned upright by its EXIF orientation, and a
    /// TIFF by its tag. A path that names no regular
    /// file is not opened. On failure the image is not valid and, unless the path is empty, the user has been
    /// told why.
    explicit OvSourceImage(const QString& path);
    /// The same, from `file`, which the caller has opened with `openRegularFile` and looked at already;
    /// `refusal` is what that answered. The picture is read from this descriptor and no other.
    OvSourceImage(CheckedFile& file, const QString& refusal);

    /// Whether the user hears of a failed reading as the picture is read, or only from `tellReading`.
    enum class Telling { AtOnce, Later };
    /// As the two above, for a reading off the window's thread: with `Telling::Later` nothing is shown
    /// until `tellReading`, on the window's thread, and the image belongs to the thread that read it
    /// until it is moved.
    OvSourceImage(CheckedFile& file, const QString& refusal, Telling telling);
    OvSourceImage(const NamedImage& received, Telling telling);
    /// Tells the user what went wrong in a reading held back by `Telling::Later`, once; nothing when all
    /// went well.
    void tellReading();

    /// The pixels of the file in `device`, upright and as `image()` of it opened would show them; null where
    /// no reader takes it, and nothing is told. For a caller that has only the toolkit's reading of the file
    /// otherwise, which refuses some that our own readers take. Where none takes it, `readersReason`
    /// receives what our own readers found wrong, if anything, for `withReadersReason`, as an opened file
    /// tells it. Throws `std::bad_alloc` where they find no room.
    static QImage uprightPixels(QIODevice& device, QString* readersReason = nullptr);

    /// Named after its address. A picture that came as a file is read as that file would be, or taken from
    /// its reading, which is left empty; one that came as pixels is taken in any toolkit format. A null
    /// picture is not valid. When memory runs out, the user is told.
    explicit OvSourceImage(const NamedImage& received);

    /// A picture that came as the file in `device` (at its start), named `name`, read once as the document
    /// reads such a file: for a `NamedImage` to carry, so that the document reads nothing again. The file is
    /// judged as the bytes of one always were: it must be a picture as the toolkit reads it, in `format`
    /// (where empty, in the format that the device's name and contents choose), or as our own readers do.
    /// Null where it is none; `faults` then says why, with our own readers' reason. Nothing is told here:
    /// that it ends early, or ran out of memory once judged, waits for `tellReading` of the image that
    /// takes it. Belongs to the calling thread. Throws `std::bad_alloc` where memory runs out in the judging.
    static std::unique_ptr<OvSourceImage> readReceivedFile(QIODevice& device, const QByteArray& format,
                                                           const QString& name, ReadingFaults& faults);

    /// Restores the result of `toVariant`. Throws `ImageError` when the map is damaged, `std::bad_alloc`
    /// when its pixels don't fit. Takes the pixels of a picture that the value alone holds, and copies
    /// those of one held elsewhere too.
    explicit OvSourceImage(QVariant value);

    /// Work on the caller's pixels, which must outlive the image. 16-bit channels range over 0..32768.
    /// Make the views with `interleaved_view` from "image/PixelViews.h".
    OvSourceImage(const boost::gil::bgra8_view_t& view, const QString& name);
    OvSourceImage(const boost::gil::bgra16_view_t& view, const QString& name);

    /// A copy with pixels of its own; not valid when they don't fit in memory.
    OvSourceImage(const OvSourceImage& other);
    /// With `share`, works on the master of `other`, which must outlive it. Otherwise a copy.
    OvSourceImage(const OvSourceImage& other, bool share);
    /// A copy in another pixel format; not valid unless `convertFormat` knows the way.
    OvSourceImage(const OvSourceImage& other, PxPixelType format);

    OvSourceImage& operator=(const OvSourceImage&) = delete;
    ~OvSourceImage() override;

private:
    struct Buffers;

public:
    /// The memory of pixels taken out of an image, which any thread may give back. A large picture takes
    /// the system a tenth of a second or more to take back, too long for the window's thread.
    class Pixels {
    public:
        Pixels();
        Pixels(Pixels&& other) noexcept;
        Pixels& operator=(Pixels&& other) noexcept;
        ~Pixels();
        /// Gives the memory back now.
        void release();

    private:
        friend class OvSourceImage;
        QImage master_;
        QImage sampled_;
        QImage preparedSampled_;
        std::unique_ptr<Buffers> buffers_;
    };
    /// Takes the pixels out, with their working copies, and leaves the image not valid and empty. What
    /// the engine was given of them stays where it is until the `Pixels` are released. Pixmaps, which
    /// belong to this thread, are given up here.
    Pixels takePixels();

    /// Who hears that a picture or its copy ran out of memory. Both texts are rich text. With none, a
    /// warning box tells the user.
    static void setMemoryShortageReporter(MemoryShortageReporter reporter);
    /// Tells the user that this picture, or a copy of it, did not fit in memory while `operation` went on,
    /// which is loading the file unless said otherwise.
    void reportOutOfMemory(const QString& operation = {}) const;

    bool isValid() const { return valid_; }
    const QString& filename() const { return filename_; }
    void setFilename(const QString& filename) { filename_ = filename; }
    /// What the user is told the picture is: its file's name, or, of a picture that came without one, what
    /// it was received as.
    const QString& shownName() const { return filename_.isEmpty() ? shownName_ : filename_; }
    ExportType exportType() const { return exportType_; }
    void setExportType(ExportType type) { exportType_ = type; }
    /// How many bits a sample the PNG or TIFF file that the pixels came from stores, as its header says, even
    /// where fewer were kept; 0 for any other picture. Learnt in the very reading that gave the pixels, so it
    /// is of that file, whatever has taken its name since.
    int storedBitsPerSample() const { return storedBitsPerSample_; }
    /// How the TIFF file that the pixels came from stores them, by its orientation tag: 1 to 8, where 1 is
    /// upright, as in `TiffReader::orientation`. The pixels are upright whatever it is. 1 for any other
    /// picture. Learnt in the reading, as the depth is.
    int storedOrientation() const { return storedOrientation_; }
    /// How the TIFF file that the pixels came from packs them, as `TiffReader::packing` says; none for any
    /// other picture. Learnt in the reading, as the depth is.
    TiffPacking storedTiffPacking() const { return storedTiffPacking_; }
    /// What the samples of the TIFF file that the pixels came from stand for, as `TiffReader::colours` says;
    /// empty for any other picture. Learnt in the reading, as the depth is.
    const QString& storedTiffColours() const { return storedTiffColours_; }
    /// Of a file that could not be read, why not, in the words that the user was shown; empty where it was
    /// read, and where memory ran out.
    const QString& whyNotRead() const { return whyNotRead_; }
    ImageMaster imageMaster() const { return imageMaster_; }
    PxPixelType format() const { return format_; }
    bool sharesPixels() const { return sharesPixels_; }

    /// The full size. These convert nothing, so they are safe while the engine writes the master.
    QSize size() const { return image_.size(); }
    QRect rect() const { return image_.rect(); }
    int width() const { return image_.width(); }
    int height() const { return image_.height(); }

    /// The master, for the engine to read or write. All zero when there are no pixels.
    PxImage masterView() const;
    /// To be called after the master was written from outside.
    void markMasterChanged() { markMasterChanged(rect()); }
    /// The same when nothing outside `area` has changed.
    void markMasterChanged(const QRect& area) { staleArea_ |= area & rect(); }
    /// Converts a changed 16-bit master into the proxy, in place. The accessors call it themselves.
    void syncProxy() const;
    const QImage& image() const;
    /// The proxy as a pixmap. For an 8-bit master it does not follow `markMasterChanged`: paint `image()`.
    const QPixmap& pixmap() const;

    /// Builds the working copy for `divisor` beside the one in use, for `updateSampledImage` to take, so that
    /// lack of memory is known before anything is given up for it. False when it does not fit.
    bool prepareSampledImage(int divisor) const;
    /// Whether a working copy for `divisor` was prepared and is still to be taken.
    bool hasPreparedSampledImage(int divisor) const;
    /// Has the making of each working copy go through `seam`, on the thread that makes it, for tests that
    /// make it slow or short of memory: `seam` is to call what it is given. Empty for none; to be set only
    /// while no picture is read.
    using SamplingSeam = std::function<void(const std::function<void()>& sample)>;
    static void setSamplingSeam(SamplingSeam seam);
    /// Rebuilds the working copy for `ImageModel::resolution()`, or takes the one prepared for it. No session
    /// may still use the old one.
    void updateSampledImage() const;
    /// The working copy, built on first use and then kept until `updateSampledImage`.
    const QImage& sampledImage() const;
    const QPixmap& sampledPixmap() const;
    PxImage sampledView() const;

    /// Copies the master of `other` into this one's. Does nothing unless size and format are the same.
    void copyPixels(const OvSourceImage& other);
    /// Whether `copyPixels` would copy.
    bool canCopyPixels(const OvSourceImage& other) const;
    /// After the master of `other` has been copied into this one's elsewhere, as through `masterView`, brings
    /// the rest up to date as `copyPixels` does.
    void pixelsCopiedFrom(const OvSourceImage& other);
    /// Gives up this image's pixels and works on the master of `other`, which must outlive it.
    void sharePixels(const OvSourceImage& other);
    /// Fills the master from that of `from` (by default, itself), converted to `format`. Only the way from
    /// 0..32768 to 0..65535 exists; for any other, and for different sizes, nothing changes and it says
    /// false.
    bool convertFormat(PxPixelType format, const OvSourceImage* from = nullptr);
    /// Becomes a copy of `other` in this image's format, where `convertFormat` can do that.
    void convertFrom(const OvSourceImage& other);

    /// Writes the master to `filename()` as `exportType()`. A TIFF stores it turned as `orientation` says,
    /// with the tag that says so, as `storedOrientation` numbers it, and packed as `writeTiff` makes of
    /// `packing`; any other file stores it upright. On failure a file of that name stays as it was, and
    /// `why`, when given, receives the reason in the system's words where it has any. `progress` hears of
    /// the rows written, on the thread that saves.
    bool save(QString* why = nullptr, int orientation = 1, TiffPacking packing = {},
              const WriteProgress& progress = {}) const;
    /// As `save`, but lack of memory leaves as `std::bad_alloc`, for a caller that must tell it apart.
    bool saveUnlessMemoryRunsOut(QString* why = nullptr, int orientation = 1, TiffPacking packing = {},
                                 const WriteProgress& progress = {}) const;
    /// The image as projects store it. Throws `ImageError` when the pixels cannot be encoded.
    QVariant toVariant() const;
    /// The same, with the stored PNG packed into `png`, which is open for writing. For a caller that packs on
    /// a thread of its own: a device made there would give that thread the toolkit's data, whose making does
    /// not unwind when memory runs out.
    QVariant toVariant(QBuffer& png) const;
    /// The same, but with a master of its own left as a `PngToCome`, which `writeVariant` packs straight into
    /// the file. The image must stay as it is, and alive, until then.
    QVariant toVariantPackedWhenWritten() const;
    /// A cheap identity from the size and the start of the first row; 0 when not valid.
    quint16 fingerprint() const;

    /// The proxy cropped to the pixels that aren't fully transparent. With none, a null pixmap and
    /// `topLeft` is left alone.
    QPixmap opaquePixmap(QPoint* topLeft = nullptr) const;
    /// Shows the model's masks as the proxy's alpha, and has the model announce its cut-out.
    void maskToAlpha();
    /// Lists the proxy's pixels in the text file `filename()` + ".txt".
    void dumpPixels() const;

private:
    OvSourceImage();
    void adoptImage(QImage image);
    /// The image's map in a project, with these pixels.
    QVariant toVariantWith(const QVariant& pixels) const;
    /// Packs the master as a project stores it.
    void packMaster(QIODevice& png, const WriteProgress& progress) const;
    void becomeCopyOf(const OvSourceImage& other, PxPixelType format);
    bool allocateMaster(QSize size);
    QSize masterSize() const;
    void init();

    enum class Reading { Done, Unreadable, TooLarge, OutOfMemory };
    Reading readPicture(QIODevice& device);
    /// Reads `file`, refused for `refusal` unless that is empty, and keeps what went wrong for
    /// `tellReading`.
    void readCheckedFile(CheckedFile& file, const QString& refusal);
    void readReceived(const NamedImage& received);
    /// Ends the reading of a received file as `reading` went, with `pixels`, the toolkit's own reading of it,
    /// where ours took none.
    void keepReceived(Reading reading, const QImage& pixels);
    /// Takes the pixels and all that was learnt of its file from `read`, which is left empty.
    void takeReadingOf(OvSourceImage& read);
    bool readDeepPicture(QIODevice& device);
    /// The toolkit would premultiply the colours of such a file, and lose half the shades of a soft edge, or
    /// drop the alpha of a grey one.
    bool readTiffWithAlpha(QIODevice& device);
    /// The 8-bit layouts, and those of fewer bits, that the toolkit could not read, such as tiles or planes
    /// of packed samples or of ink.
    bool readTiffAtEightBits(QIODevice& device);
    /// Reads a TIFF at 8 bits a sample with our reader, where it takes the file and `takes` says so; its
    /// failure is the reason told, as no reader after it takes such a file. `loaded` goes to the log.
    bool readTiffOurselves(QIODevice& device, const std::function<bool(const TiffReader&)>& takes,
                           const char* loaded);
    bool readWithToolkit(QIODevice& device);
    /// A 16-bit TIFF in tiles that the toolkit could not read, such as one in several planes.
    bool readDeepTiledTiff(QIODevice& device);
    /// Turns the master that a reader gave as it is stored upright, by `storedOrientation_`. Throws
    /// `std::bad_alloc`.
    void turnUpright();
    /// `reason` is empty when the file was opened but is no picture that we read.
    void reportUnreadableFile(const QString& reason);
    /// The picture is open, but what the file lacked of it was made up.
    void reportEndsEarly() const;
    void reportDamaged() const;
    void reportMayEndEarly() const;
    QString whyUnreadable() const;

    void writeMaster(QIODevice& device, ExportType type, int orientation, TiffPacking packing,
                     const WriteProgress& progress) const;
    void readStoredPng(QByteArray bytes);

    QString filename_;
    QString shownName_; ///< of a picture received without a file name
    bool valid_ = false;
    mutable QRect staleArea_; ///< Where the proxy may differ from the master.
    mutable QPixmap pixmap_;
    mutable QPixmap sampledPixmap_;
    QImage image_;
    mutable QImage sampledImage_;
    mutable QImage preparedSampledImage_;
    mutable int preparedDivisor_ = 0;
    /// What the reading of a file found wrong with it: the toolkit's reading, and our own readers' reason.
    ReadingFaults faults_;
    QString decodingError_;
    /// What `tellReading` has still to tell of the latest reading.
    struct Untold {
        Reading reading = Reading::Done;
        QString reason; ///< Of a file that could not be read, where it is known before the pixels.
    };
    std::optional<Untold> untold_;
    std::unique_ptr<Buffers> buffers_;
    ImageMaster imageMaster_ = QImageMaster;
    bool sharesPixels_ = false;
    PxPixelType format_ = PxPixelColour8;
    ExportType exportType_ = NoExportType;
    int storedBitsPerSample_ = 0;
    int storedOrientation_ = 1;
    TiffPacking storedTiffPacking_;
    QString storedTiffColours_;
    QString whyNotRead_;
};
