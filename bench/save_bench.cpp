// Times the writing of a 24-megapixel cut-out as the application saves it, beside the libraries' own plain
// writes of the same pixels with the same settings, in the same run.
//
//   save_bench [PICTURE MARKS] [--threads N] [--once]
//   save_bench [PICTURE MARKS] --room [--threads N]... [--large | --size WxH] [--scan FROM TO STEP]
//              [--only WRITE,...]
//
// The picture, or one made up, is resized to 6000 x 4000 with a little noise and cut out by its marks as the
// application would. The 16-bit cut-out is the same with noise below the steps of 8 bits, as a deep
// photograph has. Each write goes to a file in a temporary folder, in a new process; a figure is the median
// of three. Peaks are those of the process, the picture included. By default on 8 processors.
//
// With --room, each write is tried under caps of the address space instead, as `prlimit --as` sets them,
// on each number of processors given (by default 2, 8 and all): the least room beyond what the process
// holds as the write begins, the picture included, in which the write ends well, to within a megabyte,
// and the peak resident memory that it adds there; or with --scan, whether each write ends well at each
// room from FROM to TO megabytes. With --large the cut-out is enlarged to 100 megapixels; with --size it is
// cut out at that size instead, at 16 bits too. --only names the writes to try: png8, png16, png8quick,
// png16quick, tiff8, tiff8lzw, tiff16lzw.

#include "common/OnePassPng.h"
#include "image/OrderedBands.h"
#include "image/PngCodec.h"
#include "image/TiffCodec.h"
#include "support/Job.h"
#include "support/Process.h"
#include "support/Room.h"
#include "support/Scene.h"

#include <QFile>
#include <QProcess>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>
#include <png.h>
#include <sys/resource.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

constexpr int width = 6000;
constexpr int height = 4000;
constexpr int defaultProcessors = 8;

ColourImage cutOut(const Scene& scene, int cutWidth = width, int cutHeight = height)
{
    const Scene large = resized(scene, cutWidth, cutHeight);
    Job job(large.picture, defaultDivisor(large.picture));
    job.analyse();
    job.paintMarks(large.marks, PxSelectExact);
    return job.cutOut(PxBlendByRatio);
}

/// The same pixels at 16 bits, with noise in the bits below those of the 8-bit picture where it is seen.
DeepImage deepened(const ColourImage& shallow)
{
    constexpr int scale = 257;
    std::minstd_rand random;
    std::uniform_int_distribution<int> noise(-scale / 2, scale / 2);
    DeepImage deep(shallow.width, shallow.height);
    for (std::size_t i = 0; i < shallow.pixels.size(); ++i) {
        const auto& pixel = shallow.pixels[i];
        for (int channel = 0; channel < 4; ++channel) {
            const int grain = channel < 3 && pixel[3] > 0 ? noise(random) : 0;
            deep.pixels[i][channel] = std::uint16_t(std::clamp(pixel[channel] * scale + grain, 0, 65535));
        }
    }
    return deep;
}

gil::bgra8_view_t viewOf(ColourImage& image)
{
    return gil::interleaved_view(image.width, image.height,
                                 reinterpret_cast<gil::bgra8_pixel_t*>(image.pixels.data()),
                                 image.rowBytes());
}

gil::bgra16_view_t viewOf(DeepImage& image)
{
    return gil::interleaved_view(image.width, image.height,
                                 reinterpret_cast<gil::bgra16_pixel_t*>(image.pixels.data()),
                                 image.rowBytes());
}

// ---- The writes -------------------------------------------------------------------------------------

using Write = std::function<void(const std::string& path)>;

/// The application's, as Save does it but for the safe replacement of the file.
template <class View>
Write ourPng(View view, PngPacking packing)
{
    return [=](const std::string& path) {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("Cannot write " + path);
        writePng(file, view, packing);
    };
}

/// libpng by itself, in one pass, with the settings that the application's writer had before it shared out
/// its work.
template <class View>
Write libpngs(View view, PngPacking packing)
{
    return [=](const std::string& path) {
        const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
        if (!file)
            throw std::runtime_error("Cannot write " + path);
        const auto put = [&](const char* data, std::size_t count) {
            if (std::fwrite(data, 1, count, file.get()) != count)
                throw std::runtime_error("Cannot write " + path);
        };
        writePngInOnePass(view, packing, put);
    };
}

template <class View>
Write ourTiff(View view, TiffPacking packing = {})
{
    return [=](const std::string& path) {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("Cannot write " + path);
        writeTiff(file, view, 1, packing);
    };
}

/// libtiff by itself, with the fields of the application's writer, row by row.
template <class View>
Write libtiffs(View view, TiffPacking packing = {})
{
    return [=](const std::string& path) {
        using Channel = typename gil::channel_type<View>::type;
        TIFF* tiff = TIFFOpen(path.c_str(), "w");
        if (!tiff)
            throw std::runtime_error("libtiff cannot write " + path);
        const std::uint16_t straightAlpha = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, packing.compression);
        if (packing.predictor != PREDICTOR_NONE)
            TIFFSetField(tiff, TIFFTAG_PREDICTOR, packing.predictor);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, int(view.width()));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, int(view.height()));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, int(8 * sizeof(Channel)));
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &straightAlpha);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
        std::vector<Channel> line(std::size_t(view.width()) * 4);
        for (int y = 0; y < int(view.height()); ++y) {
            const auto* pixel = reinterpret_cast<const Channel*>(view.row_begin(y));
            for (std::size_t x = 0; x < line.size(); x += 4) {
                line[x] = pixel[x + 2];
                line[x + 1] = pixel[x + 1];
                line[x + 2] = pixel[x];
                line[x + 3] = pixel[x + 3];
            }
            if (TIFFWriteScanline(tiff, line.data(), std::uint32_t(y), 0) != 1)
                throw std::runtime_error("libtiff cannot write " + path);
        }
        TIFFClose(tiff);
    };
}

// ---- The figures ------------------------------------------------------------------------------------

struct Written {
    double seconds;
    double megabytes;        ///< Of the file.
    double peakMegabytes;    ///< Of the process.
    double processorSeconds; ///< On all threads.
};

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/// The medians of `runs` writes, each in a new process.
Written measure(const Write& write, const std::string& path, int runs)
{
    std::vector<Figures> all;
    for (int run = 0; run < runs; ++run) {
        all.push_back(inOwnProcess([&] {
            const double processorStart = processorSeconds();
            const Clock::time_point start = Clock::now();
            write(path);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            return Figures{seconds, double(QFile(QString::fromStdString(path)).size()) / 1e6, peakMegabytes(),
                           processorSeconds() - processorStart};
        }));
    }
    Figures medians;
    for (std::size_t i = 0; i < all.front().size(); ++i) {
        std::ranges::sort(all, {}, [i](const Figures& figures) { return figures[i]; });
        medians.push_back(all[all.size() / 2][i]);
    }
    return {medians[0], medians[1], medians[2], medians[3]};
}

/// The filtered rows in a PNG file: its IDAT data, inflated.
std::vector<unsigned char> filteredRows(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot read " + path);
    const QByteArray png = file.readAll();
    QByteArray deflated;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + at);
        if (png.mid(at + 4, 4) == "IDAT")
            deflated += png.mid(at + 8, length);
        at += 12 + length;
    }
    std::vector<unsigned char> rows(std::size_t(height) * (1 + width * 8));
    uLongf size = rows.size();
    if (uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(deflated.constData()),
                   uLong(deflated.size())) != Z_OK)
        throw std::runtime_error(path + " does not inflate");
    rows.resize(size);
    return rows;
}

/// The samples of a TIFF file, strip after strip as its codec decodes them.
std::vector<unsigned char> decodedStrips(const std::string& path)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        throw std::runtime_error("libtiff cannot read " + path);
    std::vector<unsigned char> samples;
    std::vector<unsigned char> strip(std::size_t(TIFFStripSize(tiff)));
    for (std::uint32_t index = 0; index < TIFFNumberOfStrips(tiff); ++index) {
        const tmsize_t got = TIFFReadEncodedStrip(tiff, index, strip.data(), tmsize_t(strip.size()));
        if (got < 0)
            throw std::runtime_error("libtiff cannot decode " + path);
        samples.insert(samples.end(), strip.begin(), strip.begin() + got);
    }
    TIFFClose(tiff);
    return samples;
}

std::string format(const char* pattern, double first, double second = 0, double third = 0, double fourth = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, pattern, first, second, third, fourth);
    return text;
}

void printRow(const std::string& work, const std::string& target, const std::string& measured)
{
    std::printf("| %s | %s | %s |\n", work.c_str(), target.c_str(), measured.c_str());
    std::fflush(stdout);
}

void pngRow(const char* work, const Write& ours, const Write& libpng, const QTemporaryDir& folder, int runs)
{
    const std::string ourPath = folder.filePath("ours.png").toStdString();
    const std::string itsPath = folder.filePath("libpng.png").toStdString();
    const Written it = measure(libpng, itsPath, runs);
    const Written our = measure(ours, ourPath, runs);
    const bool sameRows = filteredRows(ourPath) == filteredRows(itsPath);
    printRow(work, "6 times libpng, 1 % larger",
             format("%.2f s beside %.2f s: %.1f times; ", our.seconds, it.seconds, it.seconds / our.seconds) +
                 format("%.1f MB beside %.1f MB: %+.2f %%; ", our.megabytes, it.megabytes,
                        100 * (our.megabytes / it.megabytes - 1)) +
                 format("peak %.0f MB beside %.0f MB; ", our.peakMegabytes, it.peakMegabytes) +
                 format("processor time %.2f s beside %.2f s", our.processorSeconds, it.processorSeconds) +
                 (sameRows ? "; rows the same" : "; **rows differ**"));
}

// ---- The room --------------------------------------------------------------------------------------

/// The write named `name` of the picture in the raw file at `rawPath`, in this process, under a cap that
/// leaves `allowance` megabytes beyond what the process holds once it has read the picture. Prints "written"
/// and the resident memory that the write added at its peak, or "short" where memory ran out. As the
/// application does under a cap, every thread allocates from one arena.
void writeWithin(const std::string& name, int processors, double allowance, const std::string& rawPath,
                 int pictureWidth, int pictureHeight, const std::string& path);

/// Whether the write named `name` ends well in a fresh process of its own, on `processors`, with `allowance`
/// megabytes of address space beyond what that process holds as it begins, and the resident memory that it
/// adds at its peak. Fresh, so that it holds no room that the making of the cut-out freed.
std::pair<bool, double> tryWithin(const std::string& name, const std::string& rawPath, QSize size,
                                  const std::string& path, int processors, double allowance)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral("/proc/self/exe"),
                {"--room-child", QString::fromStdString(name), QString::number(processors),
                 QString::number(allowance), QString::fromStdString(rawPath), QString::number(size.width()),
                 QString::number(size.height()), QString::fromStdString(path)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        throw std::runtime_error("A write under a cap ended with a signal or a failure");
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    if (words.value(0) == "written")
        return {true, words.value(1).toDouble()};
    if (words.value(0) == "short")
        return {false, 0};
    throw std::runtime_error("A write under a cap said nothing");
}

/// Enlarged to 100 megapixels, each pixel taken from the nearest of the cut-out's.
ColourImage enlarged(const ColourImage& image)
{
    constexpr int largeWidth = 12248;
    constexpr int largeHeight = 8165;
    ColourImage large(largeWidth, largeHeight);
    for (int y = 0; y < largeHeight; ++y) {
        for (int x = 0; x < largeWidth; ++x)
            large.at(x, y) = image.at(x * image.width / largeWidth, y * image.height / largeHeight);
    }
    return large;
}

/// The writes that --room measures, by name.
Write roomWrite(const std::string& name, ColourImage& shallow, DeepImage& deep)
{
    if (name == "png8")
        return ourPng(viewOf(shallow), PngPacking::Thorough);
    if (name == "png16")
        return ourPng(viewOf(deep), PngPacking::Thorough);
    if (name == "png8quick")
        return ourPng(viewOf(shallow), PngPacking::Quick);
    if (name == "png16quick")
        return ourPng(viewOf(deep), PngPacking::Quick);
    if (name == "tiff8")
        return ourTiff(viewOf(shallow));
    if (name == "tiff8lzw")
        return ourTiff(viewOf(shallow), TiffPacking{COMPRESSION_LZW, PREDICTOR_HORIZONTAL});
    if (name == "tiff16lzw")
        return ourTiff(viewOf(deep), TiffPacking{COMPRESSION_LZW, PREDICTOR_HORIZONTAL});
    throw std::invalid_argument("No write " + name);
}

bool isDeepWrite(const std::string& name)
{
    return name.find("16") != std::string::npos;
}

template <class Pixels>
void saveRaw(const Pixels& pixels, const std::string& path)
{
    std::ofstream raw(path, std::ios::binary);
    raw.write(reinterpret_cast<const char*>(pixels.data()),
              std::streamsize(pixels.size() * sizeof(pixels[0])));
    if (!raw)
        throw std::runtime_error("Cannot write " + path);
}

template <class Pixels>
void loadRaw(Pixels& pixels, const std::string& path)
{
    std::ifstream raw(path, std::ios::binary);
    raw.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size() * sizeof(pixels[0])));
    if (!raw)
        throw std::runtime_error("Cannot read " + path);
}

void writeWithin(const std::string& name, int processors, double allowance, const std::string& rawPath,
                 int pictureWidth, int pictureHeight, const std::string& path)
{
    ColourImage shallow;
    DeepImage deep;
    if (isDeepWrite(name)) {
        deep = DeepImage(pictureWidth, pictureHeight);
        loadRaw(deep.pixels, rawPath);
    } else {
        shallow = ColourImage(pictureWidth, pictureHeight);
        loadRaw(shallow.pixels, rawPath);
    }
    const Write write = roomWrite(name, shallow, deep);
    const double resident = enterRoom(processors, allowance);
    try {
        write(path);
    } catch (const std::bad_alloc&) {
        std::fprintf(stdout, "short\n");
        return;
    }
    std::fprintf(stdout, "written %.1f\n", peakAddedSince(resident));
}

void roomRows(std::vector<int> processors, bool large, const ColourImage& shallow, RoomScan scan,
              const QStringList& only)
{
    const QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("No temporary folder");
    const std::string png = folder.filePath("ours.png").toStdString();
    const std::string tiff = folder.filePath("ours.tif").toStdString();
    const std::string shallowRaw = folder.filePath("shallow.raw").toStdString();
    const std::string deepRaw = folder.filePath("deep.raw").toStdString();
    saveRaw(shallow.pixels, shallowRaw);
    if (!large)
        saveRaw(deepened(shallow).pixels, deepRaw);
    const QSize size(shallow.width, shallow.height);
    if (processors.empty())
        processors = {2, defaultProcessors, processorCount()};
    std::printf("%d x %d: the least room beyond the process, in MB, and the peak resident memory added "
                "there.\n\n| Write | Processors | Least room | Peak added |\n|---|---|---|---|\n",
                shallow.width, shallow.height);
    std::fflush(stdout);
    const std::pair<const char*, const char*> writes[] = {
        {"png8", "PNG, 8 bits"},
        {"png16", "PNG, 16 bits"},
        {"png8quick", "PNG, 8 bits packed quickly, as in a project"},
        {"png16quick", "PNG, 16 bits packed quickly, as in a project"},
        {"tiff8", "TIFF, 8 bits"},
        {"tiff8lzw", "TIFF, 8 bits with LZW and the predictor"},
        {"tiff16lzw", "TIFF, 16 bits with LZW and the predictor"},
    };
    for (const auto& [name, title] : writes) {
        if ((isDeepWrite(name) && large) || (!only.isEmpty() && !only.contains(QString(name))))
            continue;
        if (scan.step > 0) {
            for (const int count : processors) {
                std::string outcomes;
                for (double room = scan.from; room <= scan.to; room += scan.step) {
                    const bool written = tryWithin(name, isDeepWrite(name) ? deepRaw : shallowRaw, size,
                                                   name[0] == 'p' ? png : tiff, count, room)
                                             .first;
                    outcomes += format(" %.0f:", room) + (written ? "written" : "short");
                }
                std::printf("| %s | %d |%s |\n", title, count, outcomes.c_str());
                std::fflush(stdout);
            }
            continue;
        }
        for (const int count : processors) {
            const auto tryIn = [&](double room) {
                return tryWithin(name, isDeepWrite(name) ? deepRaw : shallowRaw, size,
                                 name[0] == 'p' ? png : tiff, count, room);
            };
            const auto [room, peak] =
                leastRoom(1024, tryIn, "A write needs more than a gigabyte beside its picture");
            std::printf("| %s | %d | %.0f | %.0f |\n", title, count, room, peak);
            std::fflush(stdout);
        }
    }
}

void run(std::vector<std::string> words)
{
    if (!words.empty() && words[0] == "--room-child") {
        if (words.size() != 8)
            throw std::invalid_argument("--room-child WRITE PROCESSORS ROOM RAW WIDTH HEIGHT PATH");
        writeWithin(words[1], std::stoi(words[2]), std::stod(words[3]), words[4], std::stoi(words[5]),
                    std::stoi(words[6]), words[7]);
        return;
    }
    const int runs = std::erase(words, "--once") > 0 ? 1 : 3;
    const bool room = std::erase(words, "--room") > 0;
    const bool large = std::erase(words, "--large") > 0;
    QStringList only;
    if (const auto option = std::ranges::find(words, "--only"); words.end() - option >= 2) {
        only = QString::fromStdString(option[1]).split(',');
        words.erase(option, option + 2);
    }
    QSize cutSize(width, height);
    if (const auto option = std::ranges::find(words, "--size"); words.end() - option >= 2) {
        const QStringList sides = QString::fromStdString(option[1]).split('x');
        cutSize = QSize(sides.value(0).toInt(), sides.value(1).toInt());
        if (cutSize.isEmpty())
            throw std::invalid_argument("--size WIDTHxHEIGHT");
        words.erase(option, option + 2);
    }
    RoomScan scan;
    if (const auto option = std::ranges::find(words, "--scan"); words.end() - option >= 4) {
        scan = {std::stod(option[1]), std::stod(option[2]), std::stod(option[3])};
        words.erase(option, option + 4);
    }
    int processors = defaultProcessors;
    std::vector<int> roomProcessors;
    for (auto option = std::ranges::find(words, "--threads"); words.end() - option >= 2;
         option = std::ranges::find(words, "--threads")) {
        processors = std::stoi(option[1]);
        roomProcessors.push_back(processors);
        words.erase(option, option + 2);
    }
    if (!words.empty() && words.size() != 2)
        throw std::invalid_argument("usage: save_bench [PICTURE MARKS] [--threads N] [--once] | [PICTURE "
                                    "MARKS] --room [--threads N]... "
                                    "[--large | --size WxH]");
    if (room) {
        ColourImage shallow = cutOut(words.empty() ? madeUpScene() : readScene(words[0], words[1]),
                                     cutSize.width(), cutSize.height());
        roomRows(roomProcessors, large, large ? enlarged(shallow) : shallow, scan, only);
        return;
    }
    limitProcessors(processors);

    ColourImage shallow = cutOut(words.empty() ? madeUpScene() : readScene(words[0], words[1]));
    DeepImage deep = deepened(shallow);
    const QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("No temporary folder");

    std::printf("%d processors, %d x %d.\n\n| Work | Target | Measured |\n|---|---|---|\n", processors, width,
                height);
    std::fflush(stdout);
    pngRow("Save a 24 MP cut-out as PNG, 8 bits", ourPng(viewOf(shallow), PngPacking::Thorough),
           libpngs(viewOf(shallow), PngPacking::Thorough), folder, runs);
    pngRow("The same, 16 bits", ourPng(viewOf(deep), PngPacking::Thorough),
           libpngs(viewOf(deep), PngPacking::Thorough), folder, runs);
    pngRow("The same, 16 bits packed quickly, as in a project", ourPng(viewOf(deep), PngPacking::Quick),
           libpngs(viewOf(deep), PngPacking::Quick), folder, runs);

    const Written our = measure(ourTiff(viewOf(shallow)), folder.filePath("ours.tif").toStdString(), runs);
    const Written it = measure(libtiffs(viewOf(shallow)), folder.filePath("libtiff.tif").toStdString(), runs);
    printRow("Save a 24 MP cut-out as TIFF, 8 bits", "as fast as libtiff",
             format("%.2f s beside %.2f s, %.0f MB; ", our.seconds, it.seconds, our.megabytes) +
                 format("peak %.0f MB beside %.0f MB", our.peakMegabytes, it.peakMegabytes));

    // The write-back of a host's 16-bit LZW TIFF, beside libtiff packing it alone and beside the plain write
    // that the write-back made before it kept the host's packing.
    const TiffPacking lzw{COMPRESSION_LZW, PREDICTOR_HORIZONTAL};
    const Written packed =
        measure(ourTiff(viewOf(deep), lzw), folder.filePath("ours.tif").toStdString(), runs);
    const Written alone =
        measure(libtiffs(viewOf(deep), lzw), folder.filePath("libtiff.tif").toStdString(), runs);
    const Written plain = measure(ourTiff(viewOf(deep)), folder.filePath("plain.tif").toStdString(), runs);
    printRow(
        "Write back a 24 MP 16-bit TIFF with LZW and the predictor", "1.1 times the plain write",
        format("%.2f s, %.0f MB: %.2f times the plain write's %.2f s; ", packed.seconds, packed.megabytes,
               packed.seconds / plain.seconds, plain.seconds) +
            format("libtiff alone %.2f s; ", alone.seconds) +
            format("peak %.0f MB beside %.0f MB; ", packed.peakMegabytes, alone.peakMegabytes) +
            format("processor time %.2f s beside %.2f s", packed.processorSeconds, alone.processorSeconds) +
            (decodedStrips(folder.filePath("ours.tif").toStdString()) ==
                     decodedStrips(folder.filePath("libtiff.tif").toStdString())
                 ? "; samples the same"
                 : "; **samples differ**"));
}

} // namespace

int main(int argc, char** argv)
{
    std::cout.setstate(std::ios::failbit); // silences the engine's trace
    try {
        run({argv + 1, argv + argc});
        return EXIT_SUCCESS;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "save_bench: %s\n", error.what());
        return EXIT_FAILURE;
    }
}
