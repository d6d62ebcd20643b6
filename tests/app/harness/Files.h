#pragma once

#include "support/SafeRead.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <utility>

namespace harness {

inline QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Answers `path`.
inline QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("Cannot write %s", qPrintable(path));
    return path;
}

/// An opaque picture that does not compress.
inline QImage noisePicture(int width, int height, quint32 seed = 1)
{
    QRandomGenerator random(seed);
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, random.generate() | qRgb(0, 0, 0));
    }
    return picture;
}

/// The bytes of a PNG of a square noise picture, `side` pixels wide.
inline QByteArray noisePng(int side)
{
    QBuffer buffer;
    noisePicture(side, side).save(&buffer, "PNG");
    return buffer.data();
}

/// How many pixels differ in their colour or alpha; -1 for another size.
inline int differingPixels(const QImage& image, const QImage& expected)
{
    if (image.size() != expected.size())
        return -1;
    int differing = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            differing += image.pixel(x, y) != expected.pixel(x, y);
    }
    return differing;
}

/// A JPEG file of `picture`, in one scan or in several.
inline QByteArray jpegFile(const QImage& picture, bool progressive = false)
{
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    QImageWriter writer(&file, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(picture))
        qFatal("Cannot write a JPEG: %s", qPrintable(writer.errorString()));
    return file.data();
}

/// A JPEG file of `picture` whose EXIF header asks for one of the turns 1 to 8.
inline QByteArray turnedJpeg(const QImage& picture, quint16 orientation)
{
    QBuffer plain;
    picture.save(&plain, "JPEG", 100);
    QByteArray exif;
    QDataStream out(&exif, QIODevice::WriteOnly);
    constexpr quint16 orientationTag = 0x0112;
    constexpr quint16 shortType = 3;
    out << quint16(0xFFE1) << quint16(2 + 6 + 8 + 2 + 12 + 4);
    out.writeRawData("Exif\0\0", 6);
    out << quint16(0x4D4D) << quint16(42) << quint32(8);
    out << quint16(1) << orientationTag << shortType << quint32(1) << orientation << quint16(0);
    out << quint32(0);
    return QByteArray(plain.data()).insert(2, exif);
}

/// While it lives no file of this process can grow beyond `bytes`.
class FileSizeLimit {
public:
    enum Consequence { WriteFails, ProcessIsKilled };

    explicit FileSizeLimit(qint64 bytes, Consequence consequence = WriteFails)
    {
        const sighandler_t kill = [](int) { std::raise(SIGKILL); };
        oldHandler_ = std::signal(SIGXFSZ, consequence == WriteFails ? SIG_IGN : kill);
        getrlimit(RLIMIT_FSIZE, &oldLimit_);
        const rlimit limit{rlim_t(bytes), oldLimit_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &oldLimit_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    Q_DISABLE_COPY_MOVE(FileSizeLimit)

private:
    rlimit oldLimit_{};
    sighandler_t oldHandler_;
};

/// While it lives, whatever file `replacement` names takes the place of `path` the first time that `path` has
/// been checked for reading and is not yet read, as another process might put it there then.
class SwapAfterChecking {
public:
    SwapAfterChecking(const QString& replacement, const QString& path)
    {
        setAfterCheckingStep([=, done = false](const QString& checked) mutable {
            if (checked != path || std::exchange(done, true))
                return;
            if (std::rename(QFile::encodeName(replacement).constData(),
                            QFile::encodeName(path).constData()) != 0)
                qFatal("Cannot put %s in the place of %s", qPrintable(replacement), qPrintable(path));
        });
    }
    ~SwapAfterChecking() { setAfterCheckingStep({}); }
    Q_DISABLE_COPY_MOVE(SwapAfterChecking)
};

/// Files and folders in `folder` whose names are bytes that are no text, which the toolkit neither makes,
/// reads, lists nor removes. They go with the object.
class NamesOfBytes {
public:
    explicit NamesOfBytes(const QString& folder) : folder_(QFile::encodeName(folder) + '/') {}
    ~NamesOfBytes()
    {
        for (const std::string& name : entries())
            std::filesystem::remove_all(folder_.toStdString() + name);
    }
    Q_DISABLE_COPY_MOVE(NamesOfBytes)

    /// Answers the name as the toolkit reads it.
    QString file(const QByteArray& name, const QByteArray& contents) const
    {
        const QByteArray made = QFile::encodeName(writeFile(QFile::decodeName(folder_ + "made"), contents));
        if (std::rename(made.constData(), (folder_ + name).constData()) != 0)
            qFatal("Cannot name a file %s", name.constData());
        return QFile::decodeName(folder_ + name);
    }

    QString folder(const QByteArray& name) const
    {
        if (!std::filesystem::create_directory((folder_ + name).constData()))
            qFatal("Cannot make the folder %s", name.constData());
        return QFile::decodeName(folder_ + name);
    }

    QByteArray contentsOf(const QByteArray& name) const
    {
        std::FILE* file = std::fopen((folder_ + name).constData(), "rb");
        QByteArray contents;
        for (int c; file && (c = std::fgetc(file)) != EOF;)
            contents += char(c);
        if (file)
            std::fclose(file);
        return contents;
    }

    /// The system's bytes for the path of `name`.
    QByteArray path(const QByteArray& name) const { return folder_ + name; }

    std::set<std::string> entries() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.constData()))
            names.insert(entry.path().filename().string());
        return names;
    }

private:
    QByteArray folder_;
};

} // namespace harness
