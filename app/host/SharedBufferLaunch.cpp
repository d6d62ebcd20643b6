/*
 * Turns the host's words into a SharedBufferLaunch: numbers are parsed first, then size and depth
 * are checked, and whatever fails ends in a HostError.
 */
#include "host/SharedBufferLaunch.h"

#include "host/HostError.h"
#include "image/ImageLimits.h"

#include <QDebug>

namespace {

// The places of the words in the list; the result comes before the source.
enum Word { Result, Source, Width, Height, Bits, ByteOrder, Filename };

int decimal(const QString& word)
{
    bool isNumber = false;
    const int number = word.toInt(&isNumber);
    if (!isNumber)
        throw HostError(QString("The host's value \"%1\" is not a number").arg(word));
    return number;
}

} // namespace

SharedBufferLaunch SharedBufferLaunch::decode(const QStringList& words)
{
    // A missing word comes from value() as an empty string, which is no number and so throws. For
    // the byte order, any word but "little", even a missing one, means big-endian.
    const SharedBufferLaunch launch{.resultDescriptor = decimal(words.value(Result)),
                                    .sourceDescriptor = decimal(words.value(Source)),
                                    .width = decimal(words.value(Width)),
                                    .height = decimal(words.value(Height)),
                                    .bitsPerChannel = decimal(words.value(Bits)),
                                    .bigEndian = words.value(ByteOrder) != "little",
                                    .filename = words.value(Filename)};
    qDebug() << "toPS" << launch.resultDescriptor << "toOV3" << launch.sourceDescriptor << "w" << launch.width
             << "h" << launch.height << "bpc" << launch.bitsPerChannel << "endianity"
             << words.value(ByteOrder) << "filename" << launch.filename;

    // Checked before a caller sizes buffers by these numbers.
    if (!isReadableSize(launch.width, launch.height))
        throw HostError(QString("The host's image cannot be %1 x %2").arg(launch.width).arg(launch.height));
    if (launch.bitsPerChannel != 8 && launch.bitsPerChannel != 16)
        throw HostError(QString("The host's image cannot have %1 bits a channel").arg(launch.bitsPerChannel));
    return launch;
}
