// Times Save Project of a 24-megapixel document, without a display, beside the save as it was before the
// pictures were packed side by side by our own writer, and beside libpng writing the same two pictures one
// after the other on one core, as the project packs them; and the opening of the project beside the
// toolkit's reading of its two pictures one after the other.
//
//   project_bench [--row] [--stages] [--deep] [--open] [--memory] [--save-memory [--patches]] [--keep FOLDER]
//                 [--size WxH] [PICTURE]
//
// The picture is enlarged to 6000 x 4000, or to the size given, with a little noise; without one a scene is
// made up. The document is analysed, marked and cut out as the window would do it, then saved to a temporary
// folder. Each figure is the median of three. With --row only the row of speed_bench's table is printed;
// --stages also times the steps of a save, and with --open those of an opening, one by one. --deep makes the
// picture one of 16 bits a channel. --open times the opening too, to where the window's title names the
// project. --memory saves once and tells only what that adds to the peak of the process. --save-memory tells
// what one save adds over what was resident just before it, with the peak of the process set back to that, as
// it saves now and as it saved before, when the document's map was made with its deep pictures packed into
// memory: three times each way in turn, each save in a process of its own that has opened and cut out the
// document; the two files must be the same, byte for byte. With --patches the document is worked at full size
// and holds painted patches, and before is the save as it was when each patch's bitmap was made before the
// file was begun. --keep leaves the projects, now.ovpj and before.ovpj, in the folder, to be opened by hand.

#include "CutOutDocument.h"
#include "ProcessStatus.h"
#include "QuietApplication.h"
#include "document/BrushRegion.h"
#include "document/DocumentHost.h"
#include "document/PelluxThread.h"
#include "document/ProjectContent.h"
#include "document/ProjectKeys.h"
#include "document/SegmentationStuff.h"
#include "document/WkModel.h"
#include "document/commands/PxCmdSelect.h"
#include "document/overlay/WkStatusArray.h"
#include "document/shapes/WkBrushing.h"
#include "files/FileHandler.h"
#include "files/FileWrite.h"
#include "files/ProjectFile.h"
#include "image/NamedImage.h"
#include "image/OrderedBands.h"
#include "image/OvSourceImage.h"
#include "image/PngCodec.h"
#include "support/Png.h"
#include "support/Process.h"
#include "support/SafeWrite.h"
#include "support/Scene.h"
#include "support/VariantToCome.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QProcess>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <malloc.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace {

QSize pictureSize(6000, 4000);
constexpr int runsToTime = 3;

QImage toQImage(const bench::ColourImage& picture)
{
    QImage image(picture.width, picture.height, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(image.scanLine(y), &picture.at(0, y), std::size_t(picture.rowBytes()));
    return image;
}

QImage largePicture(const QString& path)
{
    bench::Scene scene = bench::madeUpScene();
    if (!path.isEmpty()) {
        scene.picture = bench::readColourPng(path.toStdString());
        scene.marks = bench::GreyImage(scene.picture.width, scene.picture.height);
    }
    return toQImage(bench::resized(scene, pictureSize.width(), pictureSize.height()).picture);
}

/// A deep picture comes as the bytes of a 16-bit PNG, as from a file.
NamedImage named(const QImage& large, bool deep)
{
    if (!deep)
        return NamedImage(large);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    QImageWriter writer(&png, "png");
    writer.setCompression(0);
    if (!writer.write(large.convertToFormat(QImage::Format_RGBA64)))
        throw std::runtime_error("Cannot make a deep picture");
    return NamedImage(large, {}, png.data());
}

double seconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

/// Of the seconds that each run answers.
double medianOf(const std::function<double()>& run)
{
    std::vector<double> times;
    for (int count = 0; count < runsToTime; ++count)
        times.push_back(run());
    std::ranges::sort(times);
    return times[times.size() / 2];
}

double median(const std::function<void()>& work)
{
    return medianOf([&] { return seconds(work); });
}

gil::bgra8_view_t viewOf(const QImage& image)
{
    auto* pixels = reinterpret_cast<gil::bgra8_pixel_t*>(const_cast<uchar*>(image.constBits()));
    return gil::interleaved_view(image.width(), image.height(), pixels, image.bytesPerLine());
}

// The project as it was written before: the toolkit's PNG writer at its fastest level, one picture after
// the other as the stream comes to them.

void writeHeadingBefore(QDataStream& stream, quint32 type, qsizetype count)
{
    stream << type << qint8(0) << quint32(count);
}

bool writeVariantBefore(QDataStream& stream, const QVariant& value);

bool writeImageBefore(QDataStream& stream, const QImage& image)
{
    constexpr quint32 imageType = 70;
    constexpr int fastCompression = 11;
    writeHeadingBefore(stream, imageType, image.isNull() ? 0 : 1);
    if (image.isNull())
        return true;
    QBuffer png;
    QImageWriter writer(&png, "png");
    writer.setCompression(fastCompression);
    return writer.write(image) && stream.device()->write(png.data()) == png.size();
}

bool writeMapBefore(QDataStream& stream, const QVariantMap& map)
{
    constexpr quint32 mapType = 8;
    writeHeadingBefore(stream, mapType, map.size());
    for (const auto [key, value] : map.asKeyValueRange()) {
        if (!writeVariantBefore(stream << key, value))
            return false;
    }
    return true;
}

bool writeVariantBefore(QDataStream& stream, const QVariant& value)
{
    bool written = true;
    if (value.typeId() == QMetaType::QVariantMap)
        written = writeMapBefore(stream, value.toMap());
    else if (value.typeId() == QMetaType::QImage)
        written = writeImageBefore(stream, value.value<QImage>());
    else
        stream << value;
    return written && stream.status() == QDataStream::Ok;
}

/// `rest` is the document's map, of which only the pictures are made again, one after the other.
bool saveAsBefore(const QString& path, QVariantMap rest)
{
    const WkModel& model = *WkModel::theModel();
    PelluxThread::instance()->waitUntilIdle();
    rest[ProjectKeys::Source] = model.sourceImage()->toVariant();
    rest[ProjectKeys::Output] = model.outputImage()->toVariant();
    return bool(writeFileSafely(path, [&](QIODevice& file) {
        QDataStream stream(&file);
        stream.setVersion(QDataStream::Qt_4_5);
        stream << qint32(0x08E11602) << ProjectFile::currentVersion << model.sourceImage()->fingerprint();
        return writeVariantBefore(stream, rest);
    }));
}

/// libpng alone, on one core, with the settings of `PngPacking::Quick`. Gives the bytes that it wrote.
std::size_t libpngWrite(const QImage& image)
{
    struct Sink {
        static void write(png_structp png, png_bytep bytes, std::size_t count)
        {
            auto& sink = *static_cast<std::vector<png_byte>*>(png_get_io_ptr(png));
            sink.insert(sink.end(), bytes, bytes + count);
        }
        static void flush(png_structp) {}
    };
    std::vector<png_byte> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        throw std::runtime_error("libpng failed");
    png_set_write_fn(png, &bytes, &Sink::write, &Sink::flush);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_strategy(png, Z_RLE);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, image.constScanLine(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes.size();
}

double residentMegabytes()
{
    return statusMegabytes("VmRSS:");
}

/// Prints what `save` adds over the resident set before it, and that resident set: the memory freed so far is
/// given back to the system first, and the peak of the process set back to the resident set.
void printAddedBySave(const std::function<bool()>& save)
{
    malloc_trim(0);
    QFile clear("/proc/self/clear_refs");
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        throw std::runtime_error("The peak of the process cannot be set back");
    clear.close();
    const double resident = residentMegabytes();
    if (!save())
        throw std::runtime_error("The project cannot be saved");
    std::printf("%f %f\n", statusMegabytes("VmHWM:") - resident, resident);
    std::fflush(stdout);
}

bool sameBytes(const QString& one, const QString& other)
{
    QFile a(one), b(other);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    constexpr qint64 piece = 1 << 20;
    while (!a.atEnd()) {
        if (a.read(piece) != b.read(piece))
            return false;
    }
    return true;
}

/// Painted patches at full size: each holds a bitmap of the whole picture, a bit a pixel.
constexpr int paintedPatches = 8;

void addPaintedPatches()
{
    const QSize size = WkModel::theModel()->sourceImage()->size();
    for (int patch = 0; patch < paintedPatches; ++patch) {
        const double x = size.width() * (patch + 0.5) / paintedPatches;
        WkBrushing stroke(Qt::green);
        stroke.brushing().beginStroke({x, size.height() * 0.2});
        stroke.brushing().strokeTo({x, size.height() * 0.8});
        auto* region = new BrushRegion(stroke.brushing());
        region->registerWithModel();
        region->beginSubSession();
        PelluxThread::instance()->waitUntilIdle();
    }
}

/// The document's map with every value to come made, as the map of the save before had them.
QVariant madeFirst(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<VariantToCome>())
        return value.value<VariantToCome>().make();
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (QVariant& entry : map)
            entry = madeFirst(entry);
        return map;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant& entry : list)
            entry = madeFirst(entry);
        return list;
    }
    return value;
}

/// One save into `path` in this process, which has just opened and cut out its document: now, or as before.
/// Before is, with painted patches, the save that made their bitmaps before the file was begun; otherwise the
/// one whose map was made with its deep pictures packed into memory first.
void saveOnce(FileHandler& files, const QString& way, const QString& path, bool patches)
{
    const auto asBefore = [&] {
        return bool(
            FileWrite::writeSafely("Saving", path, [&](QIODevice& file, const WriteProgress& progress) {
                const WkModel& model = *WkModel::theModel();
                return ProjectFile::write(
                    file, model.sourceImage()->fingerprint(),
                    patches ? madeFirst(model.toVariantPackedWhenWritten()) : model.toVariant(), progress);
            }));
    };
    if (way == "before")
        printAddedBySave(asBefore);
    else
        printAddedBySave([&] { return files.writeProjectFile(path); });
}

/// Save Project's memory, now and as before, each three times in turn, each save in a process of its own
/// that has opened and cut out the document and saved nothing yet.
int printSaveMemory(const QStringList& arguments, bool deep, bool patches)
{
    const QTemporaryDir folder;
    const QString nowPath = folder.path() + "/now.ovpj", beforePath = folder.path() + "/before.ovpj";
    std::vector<double> now, before, resident;
    for (int run = 0; run < runsToTime; ++run) {
        for (const QString way : {"now", "before"}) {
            QProcess child;
            QStringList childArguments{"--save-once", way, way == "now" ? nowPath : beforePath};
            if (deep)
                childArguments << "--deep";
            if (patches)
                childArguments << "--patches";
            childArguments << "--size" << QString("%1x%2").arg(pictureSize.width()).arg(pictureSize.height());
            childArguments << arguments.mid(1);
            child.start(QCoreApplication::applicationFilePath(), childArguments);
            child.waitForFinished(-1);
            const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
            if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || figures.size() != 2)
                throw std::runtime_error("A save in a process of its own failed: " +
                                         child.readAllStandardError().toStdString());
            (way == "now" ? now : before).push_back(figures[0].toDouble());
            resident.push_back(figures[1].toDouble());
        }
    }
    const bool same = sameBytes(nowPath, beforePath);
    std::ranges::sort(now);
    std::ranges::sort(before);
    std::ranges::sort(resident);
    const auto range = [](const std::vector<double>& added) {
        return QString::asprintf("%.0f to %.0f MB", added.front(), added.back()).toStdString();
    };
    const std::string marks =
        patches ? QString::asprintf(" at 1:1 with %d painted patches", paintedPatches).toStdString() : "";
    std::printf(
        "| Save Project's memory, %d MP at %d bits%s, above the %s resident before it | grows with the "
        "marks, not the picture | as before, %s first, %s; now %s; the two files %s, %.0f MB |\n",
        pictureSize.width() * pictureSize.height() / 1000000, deep ? 16 : 8, marks.c_str(),
        range(resident).c_str(), patches ? "the patches' bitmaps made" : "its pictures packed",
        range(before).c_str(), range(now).c_str(), same ? "the same, byte for byte" : "DIFFER",
        QFileInfo(nowPath).size() / 1e6);
    if (!same) {
        std::fputs("project_bench: the project saved now differs from the one saved as before\n", stderr);
        return 1;
    }
    return 0;
}

/// The project's pictures as the toolkit reads them, one after the other, from the bytes of the file.
void readPicturesInTurn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot read " + path.toStdString());
    const QByteArray bytes = file.readAll();
    const QByteArray signature("\x89PNG\r\n\x1a\n");
    int pictures = 0;
    for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 1)) {
        QBuffer png;
        png.setData(bytes.sliced(at));
        png.open(QIODevice::ReadOnly);
        QImageReader reader(&png, "png");
        reader.setAllocationLimit(0);
        if (reader.size().width() * qint64(reader.size().height()) <
            qint64(pictureSize.width()) * pictureSize.height())
            continue; // the masks
        if (reader.read().isNull())
            throw std::runtime_error("The toolkit cannot read a picture of the project");
        ++pictures;
    }
    if (pictures != 2)
        throw std::runtime_error("The project holds " + std::to_string(pictures) + " large pictures");
}

/// Opens the project as the window does, to where the title would name it.
void openProject(FileHandler& files, const QString& path)
{
    files.loadProject(path);
    if (WkModel::theModel()->sourceImage()->size() != pictureSize)
        throw std::runtime_error("The project did not open");
}

/// The steps of an opening, one by one.
void printOpeningStages(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !ProjectFile::readHeader(file))
        throw std::runtime_error("Cannot read " + path.toStdString());
    std::optional<QVariant> document;
    std::printf("its stream, pictures too  %6.3f s\n",
                seconds([&] { document = ProjectFile::readDocument(file); }));
    std::optional<ProjectContent> content;
    std::printf("its content               %6.3f s\n",
                seconds([&] { content = ProjectContent::read(*std::move(document)); }));
    std::printf("the old document closed   %6.3f s\n", seconds([&] { WkModel::theModel()->closeImage(); }));
    PelluxThread::instance()->waitUntilIdle();
    std::printf("the new one opened        %6.3f s\n",
                seconds([&] { WkModel::theModel()->loadProject(std::move(*content)); }));
    std::printf("the engine idle           %6.3f s\n",
                seconds([&] { PelluxThread::instance()->waitUntilIdle(); }));
}

void printStages(const QString& folder)
{
    const WkModel& model = *WkModel::theModel();
    QVariant document;
    std::printf("the document's map      %6.3f s\n", seconds([&] { document = model.toVariant(); }));
    std::printf("its pictures' in turn   %6.3f s\n", seconds([&] {
                    model.sourceImage()->toVariant();
                    model.outputImage()->toVariant();
                }));
    QBuffer memory;
    memory.open(QIODevice::WriteOnly);
    const double streaming = seconds([&] { ProjectFile::write(memory, 0, document); });
    std::printf("its stream, in memory   %6.3f s, %.1f MB\n", streaming, memory.size() / 1e6);
    const QImage& statuses = model.statusArray()->statusImageToSave();
    QBuffer masks;
    masks.open(QIODevice::WriteOnly);
    const double masking = seconds([&] { ProjectFile::write(masks, 0, statuses); });
    std::printf("the masks alone         %6.3f s, %d x %d, %.1f MB\n", masking, statuses.width(),
                statuses.height(), masks.size() / 1e6);
    std::printf("the source alone        %6.3f s\n", seconds([&] {
                    QBuffer png;
                    png.open(QIODevice::WriteOnly);
                    writePng(png, viewOf(model.sourceImage()->image()), PngPacking::Quick);
                }));
    std::printf("its bytes, safely       %6.3f s\n", seconds([&] {
                    const WriteResult written =
                        writeFileSafely(folder + "/stages.ovpj", [&](QIODevice& file) {
                            return file.write(memory.data()) == memory.size();
                        });
                    if (!written)
                        throw std::runtime_error("Cannot write " + written.reason.toStdString());
                }));
    std::printf("its bytes, plainly      %6.3f s\n", seconds([&] {
                    QFile file(folder + "/plain.ovpj");
                    if (!file.open(QIODevice::WriteOnly) || file.write(memory.data()) != memory.size())
                        throw std::runtime_error("Cannot write " + file.errorString().toStdString());
                }));
}

} // namespace

int main(int argc, char** argv)
{
    const QuietApplication application(argc, argv);

    QStringList arguments = QApplication::arguments();
    const bool asRow = arguments.removeOne("--row");
    const bool stages = arguments.removeOne("--stages");
    const bool deep = arguments.removeOne("--deep");
    const bool opens = arguments.removeOne("--open");
    const bool memory = arguments.removeOne("--memory");
    const bool saveMemory = arguments.removeOne("--save-memory");
    const bool patches = arguments.removeOne("--patches");
    const qsizetype onceAt = arguments.indexOf("--save-once");
    const QString onceWay = onceAt > 0 ? arguments.value(onceAt + 1) : QString();
    const QString oncePath = onceAt > 0 ? arguments.value(onceAt + 2) : QString();
    if (onceAt > 0)
        arguments.remove(onceAt, std::min<qsizetype>(3, arguments.size() - onceAt));
    if (const qsizetype sizeAt = arguments.indexOf("--size"); sizeAt >= 0) {
        const QStringList sides = arguments.value(sizeAt + 1).split('x');
        pictureSize = QSize(sides.value(0).toInt(), sides.value(1).toInt());
        if (pictureSize.isEmpty())
            throw std::invalid_argument("--size WIDTHxHEIGHT");
        arguments.remove(sizeAt, std::min<qsizetype>(2, arguments.size() - sizeAt));
    }
    const qsizetype keepAt = arguments.indexOf("--keep");
    const QString kept = keepAt > 0 ? arguments.value(keepAt + 1) : QString();
    if (keepAt > 0)
        arguments.remove(keepAt, std::min<qsizetype>(2, arguments.size() - keepAt));
    if (saveMemory)
        return printSaveMemory(arguments, deep, patches);
    const QImage picture = largePicture(arguments.value(1));

    DocumentHost window;
    DocumentHost::install(&window);
    PelluxThread queue;
    FileHandler files;
    openAndCutOut(named(picture, deep), patches ? 1 : 0);
    if (patches)
        addPaintedPatches();

    const QTemporaryDir folder;
    if (memory) {
        // What one save adds to the peak of the session, which has opened and cut out its picture.
        const double resident = residentMegabytes();
        const double before = bench::peakMegabytes();
        if (!files.writeProjectFile(folder.path() + "/peak.ovpj"))
            throw std::runtime_error("The project cannot be saved");
        const double after = bench::peakMegabytes();
        std::printf(
            "| Save Project's peak on %d processors | 80 MB more | %.0f MB more than the session's %.0f "
            "MB; %.0f MB above the %.0f MB resident before it |\n",
            processorCount(), after - before, before, after - resident, resident);
        WkModel::theModel()->closeImage();
        queue.waitUntilIdle();
        return 0;
    }
    if (onceAt > 0) {
        saveOnce(files, onceWay, oncePath, patches);
        WkModel::theModel()->closeImage();
        queue.waitUntilIdle();
        return 0;
    }
    if (stages)
        printStages(folder.path());
    const QString path = (kept.isEmpty() ? folder.path() : kept) + "/now.ovpj";
    const auto sizeOf = [](const QString& file) { return QFileInfo(file).size() / 1e6; };
    std::size_t libpngBytes = 0;
    const double libpng = median([&] {
        libpngBytes = libpngWrite(WkModel::theModel()->outputImage()->image()) +
                      libpngWrite(WkModel::theModel()->sourceImage()->image());
    });
    const QString beforePath = (kept.isEmpty() ? folder.path() : kept) + "/before.ovpj";
    const QVariantMap document = WkModel::theModel()->toVariant().toMap();
    const double before = median([&] {
        if (!saveAsBefore(beforePath, document))
            throw std::runtime_error("The project cannot be saved as before");
    });
    const double now = median([&] {
        if (!files.writeProjectFile(path))
            throw std::runtime_error("The project cannot be saved");
    });
    if (opens) {
        if (stages)
            printOpeningStages(path);
        // Each opening waits for the engine to take the one before. The project as it was saved before
        // holds pictures of the toolkit's writer, which the toolkit reads, one after the other.
        const double inTurn = median([&] { readPicturesInTurn(path); });
        const double older = medianOf([&] {
            const double seconds = ::seconds([&] { openProject(files, beforePath); });
            queue.waitUntilIdle();
            return seconds;
        });
        const double opening = median([&] {
            openProject(files, path);
            queue.waitUntilIdle();
        });
        const double toTitle = medianOf([&] {
            const double seconds = ::seconds([&] { openProject(files, path); });
            queue.waitUntilIdle();
            return seconds;
        });
        std::printf("| Open a 24 MP project | 0.6 of this release's | to the title %.2f s (%.2f of the older "
                    "project's), to an idle engine %.2f s; the older project, saved as before, %.2f s; the "
                    "toolkit's reading of the pictures in turn %.2f s |\n",
                    toTitle, toTitle / older, opening, older, inTurn);
        std::fflush(stdout);
    }
    if (asRow) {
        std::printf(
            "| Save Project, 24 MP | 4 times as fast as before | %.2f s (%.1f times), %.0f MB; before "
            "%.2f s, %.0f MB; libpng's pictures %.2f s |\n",
            now, before / now, sizeOf(path), before, sizeOf(beforePath), libpng);
    } else {
        std::printf("Save Project of %d x %d, median seconds of %d:\n", pictureSize.width(),
                    pictureSize.height(), runsToTime);
        std::printf("  now                                %6.3f s, %.1f MB\n", now, sizeOf(path));
        std::printf("  before                             %6.3f s, %.1f MB (%.1f times as long)\n", before,
                    sizeOf(beforePath), before / now);
        std::printf("  libpng, the two at 8 bits, one core %4.3f s, %.1f MB\n", libpng, libpngBytes / 1e6);
    }

    WkModel::theModel()->closeImage();
    queue.waitUntilIdle();
}
