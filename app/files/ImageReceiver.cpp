#include "files/ImageReceiver.h"

#include "files/Addresses.h"
#include "files/FileKind.h"
#include "files/FileRead.h"
#include "files/NetworkImageGetter.h"
#include "image/ImageLimits.h"
#include "image/OvSourceImage.h"
#include "support/SafeRead.h"
#include "support/Warning.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProgressDialog>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

/// The longest name of a file that systems allow, in bytes.
constexpr qsizetype longestFileName = 255;

/// How often a Cancel that came while a picture was read looks whether the reading is over.
constexpr int CancelRetryMilliseconds = 50;

qint64 area(const NamedImage& image)
{
    const QSize size = image.pictureSize();
    return qint64(size.width()) * size.height();
}

/// Read from the file that was checked, as an opened file is read, and handed on to the window's thread,
/// where the document takes it as it is.
NamedImage decodeLocalFile(CheckedFile& file, const QUrl& address, QString& failure)
try {
    ReadingFaults faults;
    std::shared_ptr<OvSourceImage> read =
        OvSourceImage::readReceivedFile(file, {}, QFileInfo(address.path()).fileName(), faults);
    if (!read) {
        failure = refusalText(faults);
        return NamedImage({}, address);
    }
    read->moveToThread(QCoreApplication::instance()->thread());
    return NamedImage::ofRead(std::move(read), address);
} catch (const std::bad_alloc&) {
    failure = ImageReceiver::tr("There was not enough memory to read it.");
    return NamedImage({}, address);
}

/// Read as the document reads an opened file. When there is no picture,
/// `failure` says why, unless the file is to be opened as a project: `isProject` then says so.
NamedImage readLocalFile(const QUrl& address, QString& failure, bool& isProject)
{
    CheckedFile file(address.toLocalFile());
    // A pipe or a device would never end.
    if (const QString refusal = openRegularFile(file); !refusal.isEmpty()) {
        failure = refusal;
        return NamedImage({}, address);
    }
    isProject = holdsProject(file, isNamedAsProject(file.fileName()));
    if (isProject)
        return NamedImage({}, address);
    if (file.size() == 0) {
        failure = ImageReceiver::tr("The file is empty.");
        return NamedImage({}, address);
    }
    // A large picture takes seconds to decode, in which the window goes on drawing and says what it reads.
    NamedImage image({}, address);
    if (!FileRead::run(QFileInfo(file.fileName()).fileName(), &file,
                       [&] { image = decodeLocalFile(file, address, failure); }))
        failure = FileRead::busyText();
    return image;
}

/// The types of picture files whose bytes the data holds, in its order.
QStringList pictureTypes(const QMimeData& data)
{
    QStringList types = data.formats();
    types.removeIf([](const QString& type) { return !type.startsWith("image/"); });
    return types;
}

/// Of a picture that came as a file's bytes within the data, such as another program drops: those bytes,
/// read as a received file is, off the window's thread. When there is no picture, `failure` says why, unless
/// the data holds no such bytes.
NamedImage readDroppedBytes(const QMimeData& data, QString& failure)
try {
    const QStringList types = pictureTypes(data);
    if (types.isEmpty())
        return NamedImage();
    QBuffer file;
    // The type that the toolkit decodes first, where the data holds it.
    file.setData(data.data(types.contains("image/png") ? QString("image/png") : types.first()));
    file.open(QIODevice::ReadOnly);
    if (file.size() == 0)
        return NamedImage();
    ReadingFaults faults;
    std::shared_ptr<OvSourceImage> read;
    if (!FileRead::run(droppedPictureName(data), nullptr,
                       [&] { read = OvSourceImage::readReceivedFile(file, {}, {}, faults); })) {
        failure = FileRead::busyText();
        return NamedImage();
    }
    if (!read) {
        failure = refusalText(faults);
        return NamedImage();
    }
    read->moveToThread(QCoreApplication::instance()->thread());
    return NamedImage::ofRead(std::move(read), {}).shownAs(droppedPictureName(data));
} catch (const std::bad_alloc&) {
    failure = ImageReceiver::tr("There was not enough memory to read it.");
    return NamedImage();
}

} // namespace

QString droppedPictureName(const QMimeData& data)
{
    constexpr char suggestedName[] = "application/x-kde-suggestedfilename";
    const QString name = data.hasFormat(suggestedName)
                             ? QFileInfo(QString::fromUtf8(data.data(suggestedName)).trimmed()).fileName()
                             : QString();
    // A file's name is as long as its bytes, and a letter beyond the first 65536 is two units of a string,
    // neither of which is printable alone.
    const QList<uint> letters = name.toUcs4();
    const bool nameable = !name.isEmpty() && name != "." && name != ".." &&
                          QFile::encodeName(name).size() <= longestFileName &&
                          std::ranges::all_of(letters, [](uint c) { return QChar::isPrint(char32_t(c)); });
    return nameable ? name
                    : ImageReceiver::tr("dropped picture", "what a picture dropped without a name is called");
}

ImageReceiver::ImageReceiver(const QMimeData* data)
{
    if (data->hasImage()) {
        // Weighing and reading the bytes of a large picture takes a while before anything is handed on.
        tellLoading(droppedPictureName(*data));
        // A file's bytes are read as the file would be, so that what is told of them, a cut or damage, and
        // what is refused, is told alike by every door; the toolkit's own decoding of them would make up
        // the pixels that a cut took, and say nothing of why it made none.
        // Where the program offers the picture in several types, the toolkit may decode one that our
        // readers did not weigh, as it did before they weighed any.
        image_ = readDroppedBytes(*data, failure_);
        if (!image_.hasPicture() && (failure_.isEmpty() || pictureTypes(*data).size() > 1))
            image_ = NamedImage(data->imageData().value<QImage>()).shownAs(droppedPictureName(*data));
        qDebug() << "DroppedImage hasImage" << image_.pictureSize();
    }
    // The toolkit makes up a text from the addresses when the drop has none of its own.
    if (data->hasFormat("text/plain")) {
        const QUrl url(data->text());
        qDebug() << "DroppedImage hasText" << shownAddress(url);
        addUrl(url);
    }
    for (const QUrl& url : data->urls()) {
        qDebug() << "DroppedImage hasUrl" << url.path();
        addUrl(url);
    }
}

ImageReceiver::ImageReceiver(const QUrl& url)
{
    addUrl(url);
}

ImageReceiver::~ImageReceiver()
{
    qDebug() << "ImageReceiver::~ImageReceiver";
    if (progressDialog_)
        progressDialog_->disconnect(this);
}

void ImageReceiver::addUrl(const QUrl& url)
{
    for (const QUrl& address : pictureAddresses(url)) {
        bool isProject = false;
        if (isNetworkUrl(address)) {
            download(address);
            continue;
        }
        tellLoading(address.toLocalFile());
        if (const NamedImage image = readLocalFile(address, failure_, isProject); !isProject)
            imageReceivedSlot(image);
        else if (project_.isEmpty())
            project_ = address.toLocalFile();
    }
}

void ImageReceiver::download(const QUrl& url)
{
    // Told by the name that the downloaded picture will be known by, from the request on.
    const QString name = QFileInfo(url.path()).fileName();
    tellLoading(name.isEmpty() ? url.host() : name);
    auto* getter = new NetworkImageGetter(url);
    getters_.append(getter);
    connect(getter, &NetworkImageGetter::imageReceived, this, &ImageReceiver::imageReceivedSlot);
    connect(getter, &NetworkImageGetter::failed, this, [this](const QString& reason) { failure_ = reason; });
    connect(getter, &NetworkImageGetter::finished, getter, &QObject::deleteLater);
    connect(getter, &QObject::destroyed, this, &ImageReceiver::possiblyFinished);
    getter->start();
}

void ImageReceiver::start()
{
    if (!getters_.isEmpty()) {
        const QString label =
            !image_.hasPicture() ? tr("Loading images from the Internet") : tr("Searching for larger image");
        progressDialog_ = std::make_unique<QProgressDialog>(label, tr("Cancel"), 0, int(getters_.size()));
        // A server that never answers must not keep the program running.
        progressDialog_->setAttribute(Qt::WA_QuitOnClose, false);
        connect(progressDialog_.get(), &QProgressDialog::canceled, this, &ImageReceiver::cancelSlot);
    }
    possiblyFinished();
}

void ImageReceiver::imageReceivedSlot(const NamedImage& image)
{
    if (!image.hasPicture())
        qDebug() << "Image does not exist: " << image.fileName();
    else if (area(image) > area(image_))
        image_ = image;
}

void ImageReceiver::cancelSlot()
{
    qDebug() << "ImageReceiver::cancelSlot";
    // Once everything is over, what came has been handed on.
    if (emitting_ || getters_.count(nullptr) == getters_.size())
        return;
    // The dialog can be closed while a picture that came in is read. Its reading ends first, as it did when
    // nothing could come meanwhile, so that the picture still counts; the document is still until then.
    if (NetworkImageGetter::isReadingAPicture()) {
        QTimer::singleShot(CancelRetryMilliseconds, this, &ImageReceiver::cancelSlot);
        return;
    }
    emitImage();
    possiblyFinished();
}

void ImageReceiver::possiblyFinished()
{
    const qsizetype done = getters_.count(nullptr);
    qDebug() << "ImageReceiver::possiblyFinished" << done << "/" << getters_.size();
    // A new value would bring a cancelled dialog back.
    if (progressDialog_ && !progressDialog_->wasCanceled())
        progressDialog_->setValue(int(done));
    // Whoever is emitting looks again afterwards.
    if (done < getters_.size() || emitting_)
        return;

    if (progressDialog_)
        progressDialog_->disconnect(this);
    emitImage();
    emit finished();
}

void ImageReceiver::tellLoading(const QString& name)
{
    told_.reset();
    told_.emplace(name);
}

void ImageReceiver::emitImage()
{
    qDebug() << "ImageReceiver::emitImage    imageEmitted_?" << imageEmitted_ << image_.pictureSize();
    const QScopedValueRollback emitting(emitting_, true);
    // What takes the picture, or the box that tells why none came, says so from here on.
    told_.reset();
    // The project holds work, where a picture would only begin it.
    if (!project_.isEmpty()) {
        if (!std::exchange(imageEmitted_, true))
            emit projectFound(project_);
    } else if (!image_.hasPicture()) {
        const QString text = tr("Image could not be opened", "Message in a dialogue box");
        showWarning(failure_.isEmpty() ? text : text + "\n\n" + failure_,
                    tr("Image dropped", "Title of dialogue box"));
        qDebug() << "ImageReceiver::emitImage - no image found";
    } else if (!std::exchange(imageEmitted_, true)) {
        // A copy, since a larger picture may replace ours while the window asks about unsaved work.
        emit bestImage(NamedImage(image_));
    }
}
