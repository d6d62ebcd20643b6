#include "files/ProjectFile.h"

#include "files/VariantStream.h"

#include <QDataStream>
#include <QtEndian>

namespace ProjectFile {
namespace {

constexpr qint32 magic = 0x08E11602;

struct Stream : QDataStream {
    explicit Stream(QIODevice& device) : QDataStream(&device) { setVersion(Qt_4_5); }
};

void tell(Fault* fault, Fault what)
{
    if (fault)
        *fault = what;
}

/// As the stream writes it, most significant byte first.
QByteArray magicBytes()
{
    const qint32 stored = qToBigEndian(magic);
    return {reinterpret_cast<const char*>(&stored), sizeof(stored)};
}

/// Whether these bytes, fewer than the magic number's, may be the start of a project that was cut short.
bool beginsAsMagic(const QByteArray& start)
{
    return !start.isEmpty() && start.size() < magicBytes().size() && magicBytes().startsWith(start);
}

Fault faultOf(VariantDamage damage)
{
    switch (damage) {
    case VariantDamage::EndsEarly:
        return Fault::EndsEarly;
    case VariantDamage::DamagedOrIncomplete:
        return Fault::DamagedOrIncomplete;
    case VariantDamage::Damaged:
        break;
    }
    return Fault::Damaged;
}

} // namespace

bool beginsAsProject(QIODevice& device)
{
    return device.peek(sizeof(magic)) == magicBytes();
}

std::optional<Header> readHeader(QIODevice& device, Fault* fault)
{
    const QByteArray start = device.peek(sizeof(magic));
    if (start.isEmpty() && device.bytesAvailable() == 0) {
        tell(fault, Fault::Empty);
        return std::nullopt;
    }
    Stream stream(device);
    qint32 first = 0;
    Header header{};
    stream >> first >> header.version;
    if (header.isSupported())
        stream >> header.fingerprint;
    if (first != magic) {
        tell(fault, beginsAsMagic(start) ? Fault::EndsEarly : Fault::NoProject);
        return std::nullopt;
    }
    if (stream.status() != QDataStream::Ok) {
        tell(fault, Fault::EndsEarly);
        return std::nullopt;
    }
    return header;
}

std::optional<QVariant> readDocument(QIODevice& device, Fault* fault)
{
    Stream stream(device);
    VariantDamage damage = VariantDamage::Damaged;
    std::optional<QVariant> document = readVariant(stream, &damage);
    if (!document)
        tell(fault, faultOf(damage));
    return document;
}

bool write(QIODevice& device, quint16 fingerprint, const QVariant& document, const WriteProgress& progress)
{
    Stream stream(device);
    stream << magic << currentVersion << fingerprint;
    return writeVariant(stream, document, progress);
}

} // namespace ProjectFile
