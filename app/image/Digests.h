#pragma once

#include <QByteArray>
#include <QCryptographicHash>

class QImage;
class QPixmap;

// Each gives the digest as raw bytes.

QByteArray hashOfBytes(const QByteArray& data, QCryptographicHash::Algorithm algorithm);
/// Of the text in UTF-8.
QByteArray hashOfString(const QString& text, QCryptographicHash::Algorithm algorithm);
/// Of every scan line in full, padding included.
QByteArray hashOfImage(const QImage& image, QCryptographicHash::Algorithm algorithm);
QByteArray hashOfPixmap(const QPixmap& pixmap, QCryptographicHash::Algorithm algorithm);
