#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QIODevice>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <thread>
#include <unistd.h>

namespace oddfiles {

inline quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

/// The start of a PNG file that claims this size and depth, in RGBA, with one chunk of pixels that holds
/// nothing. Enough for a reader to learn the size from.
inline QByteArray pngClaiming(quint32 width, quint32 height, quint8 depth = 8)
{
    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    QDataStream out(&file, QIODevice::Append);
    const auto chunk = [&](const char* type, const QByteArray& data) {
        out << quint32(data.size());
        const QByteArray typed = type + data;
        out.writeRawData(typed.constData(), int(typed.size()));
        out << crc32(typed);
    };
    QByteArray header;
    QDataStream fields(&header, QIODevice::WriteOnly);
    constexpr quint8 rgba = 6;
    fields << width << height << depth << rgba << quint8(0) << quint8(0) << quint8(0);
    chunk("IHDR", header);
    chunk("IDAT", QByteArray::fromHex("789c030000000001"));
    chunk("IEND", {});
    return file;
}

/// Runs `call`. When it has not come back within a few seconds, plays a writer to the named pipe `fifo`
/// again and again until it has, so that a reader who waits for one goes on. True when it had to.
inline bool waitsForAWriter(const QString& fifo, const std::function<void()>& call)
{
    std::atomic<bool> returned = false;
    std::atomic<bool> rescued = false;
    std::thread writer([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!returned) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (std::chrono::steady_clock::now() < deadline)
                continue;
            // Succeeds only while somebody has the pipe open for reading.
            const int handle = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (handle >= 0) {
                rescued = true;
                ::close(handle);
            }
        }
    });
    call();
    returned = true;
    writer.join();
    return rescued;
}

} // namespace oddfiles

/// For the messages of failed expectations. Found by its argument, so it stands beside `QString`.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
