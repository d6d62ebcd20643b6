// Ways of looking at the proxy.

#include "image/OpaqueBounds.h"
#include "image/OvSourceImageBuffers.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <optional>

namespace {

// The first matching flag wins, so a status with both the foreground and the unassigned bit gives
// 255, not 50. With none of the four set, the result is empty and the caller leaves the pixel's
// alpha alone.
std::optional<uchar> alphaShowing(PxPixelStatus status)
{
    if (status & PxStForeground)
        return 255;
    if (status & PxStBackground)
        return 0;
    if (status & PxStUnassigned)
        return 50;
    if (status & PxStComplex)
        return 128;
    return std::nullopt;
}

} // namespace

QPixmap OvSourceImage::opaquePixmap(QPoint* topLeft) const
{
    const QImage& proxy = image();
    const QRect bounds = opaqueBounds(proxy);
    if (bounds.isNull())
        return {};
    if (topLeft)
        *topLeft = bounds.topLeft();
    return QPixmap::fromImage(proxy.copy(bounds));
}

void OvSourceImage::maskToAlpha()
{
    // Has to come before the alphas are written: a conversion of the 16-bit master still pending
    // would later overwrite them.
    syncProxy();
    ImageModel& model = ImageModel::installed();
    const QImage statuses = model.statusImage();
    const int divisor = model.resolution();
    // One status stands for a square of `divisor` by `divisor` pixels. With 250 statuses a row and
    // a divisor of 4, a picture 1003 wide is covered up to x = 999; the last three columns keep
    // their alpha, as x / 4 would run past the row.
    const QSize covered = size().boundedTo(statuses.size() * divisor);
    for (int y = 0; y < covered.height(); ++y) {
        const uchar* statusRow = statuses.constScanLine(y / divisor);
        for (int x = 0; x < covered.width(); ++x) {
            if (const std::optional<uchar> alpha = alphaShowing(statusRow[x / divisor]))
                gil::get_color(buffers_->view8(x, y), gil::alpha_t()) = *alpha;
        }
    }
    model.announceCutout();
}

void OvSourceImage::dumpPixels() const
{
    // Values are 8-bit even for a 16-bit master.
    const QImage& proxy = image();
    QFile file(filename_ + ".txt");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;

    QTextStream out(&file);
    out << "W: " << proxy.width() << ", H: " << proxy.height() << '\n';
    for (int y = 0; y < proxy.height(); ++y) {
        for (int x = 0; x < proxy.width(); ++x) {
            const QRgb pixel = proxy.pixel(x, y);
            out << '(' << x << ",\t" << y << ")\t" << qRed(pixel) << " R\t" << qGreen(pixel) << " G\t"
                << qBlue(pixel) << " B\t" << qAlpha(pixel) << " A\n";
        }
    }
}
