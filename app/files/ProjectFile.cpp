#include "files/ProjectFile.h"

#include "files/VariantStream.h"

#include <QDataStream>

namespace ProjectFile {
namespace {

constexpr qint32 magic = 0x08E11602;

struct Stream : QDataStream {
    explicit Stream(QIODevice& device) : QDataStream(&device) { setVersion(Qt_4_5); }
};

} // namespace

std::optional<Header> readHeader(QIODevice& device)
{
    Stream stream(device);
    qint32 first = 0;
    Header header{};
    stream >> first >> header.version;
    if (header.isSupported())
        stream >> header.fingerprint;
    if (first != magic || stream.status() != QDataStream::Ok)
        return std::nullopt;
    return header;
}

std::optional<QVariant> readDocument(QIODevice& device)
{
    Stream stream(device);
    return readVariant(stream);
}

bool write(QIODevice& device, quint16 fingerprint, const QVariant& document)
{
    Stream stream(device);
    stream << magic << currentVersion << fingerprint;
    return writeVariant(stream, document);
}

} // namespace ProjectFile
