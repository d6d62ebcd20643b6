#pragma once

#include <QStringList>

/// What a host says on the command line about its two shared buffers. Each holds rows of red, green, blue
/// and alpha from top to bottom, without padding; 16-bit samples range over 0..32768.
struct SharedBufferLaunch {
    int resultDescriptor = -1;
    int sourceDescriptor = -1;
    int width = 0;
    int height = 0;
    int bitsPerChannel = 0;
    bool bigEndian = false;
    /// Only a name for the picture: no such file is opened.
    QString filename;

    /// From the seven words after "--gp", in the order of the members. Throws `HostError` unless they
    /// describe a picture that we can hold, of 8 or 16 bits.
    static SharedBufferLaunch decode(const QStringList& words);

    qint64 sampleCount() const { return qint64(width) * height * 4; }
    qint64 bufferBytes() const { return sampleCount() * bitsPerChannel / 8; }
};
