#pragma once

#include <QBuffer>

#include <cstdint>

namespace fuzz {

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), qsizetype(size)};
}

/// Bytes as a file that is open for reading.
class InputFile : public QBuffer {
public:
    explicit InputFile(const QByteArray& bytes)
    {
        setData(bytes);
        open(ReadOnly);
    }
};

} // namespace fuzz
