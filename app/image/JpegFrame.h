#pragma once

#include <QByteArray>

#include <optional>

class QIODevice;

/// The header of a JPEG's frame.
struct JpegFrame {
    int marker = 0;
    QByteArray data; ///< from its two length bytes on
    /// How many components the first scan holds, as its header says; 0 where it says nothing.
    int firstScanComponents = 0;
};

/// Reads a JPEG's markers up to the header of its first scan, as libjpeg does: any bytes that come before a
/// marker are passed over, and so is any number of fill bytes. Nothing where the file has no frame before
/// its first scan or ends before the scan's data. Leaves the device at the scan's data.
std::optional<JpegFrame> readJpegFrame(QIODevice& device);
