#include "view/Picture.h"

#include "image/OrderedBands.h"
#include "support/Geometry.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <array>
#include <new>
#include <utility>
#include <vector>

namespace {

/// Few enough device rows that a band stays in the processor's cache from sampling to painting.
constexpr int bandHeight = 16;

/// From this many picture pixels sampled on, the bands are built on every processor: below it, starting the
/// helpers would cost more than they spare. Enlarging the samples costs little.
constexpr qsizetype leastSharedSamples = qsizetype{1} << 18;

/// Which of the picture's columns (or rows) a run of device pixels shows.
struct Sampling {
    std::vector<int> sources; ///< The different ones, in order.
    std::vector<int> shown;   ///< For each device pixel, an index into `sources`.

    Sampling(int first, int count, double origin, double scale, int pictureExtent)
    {
        sources.reserve(count);
        shown.reserve(count);
        for (int pixel = first; pixel < first + count; ++pixel) {
            const int source = std::clamp(floorToInt((pixel + 0.5 - origin) / scale), 0, pictureExtent - 1);
            if (sources.empty() || sources.back() != source)
                sources.push_back(source);
            shown.push_back(size() - 1);
        }
    }

    int size() const { return static_cast<int>(sources.size()); }
    bool repeats() const { return sources.size() < shown.size(); }
    bool skips() const { return sources.back() - sources.front() >= size(); }
};

using Palette = std::array<QRgb, 256>;

Palette premultipliedPalette(const QImage& image)
{
    Palette palette{};
    std::ranges::transform(image.colorTable(), palette.begin(),
                           [](QRgb colour) { return qPremultiply(colour); });
    return palette;
}

const QRgb* pixelsOf(const uchar* line)
{
    return reinterpret_cast<const QRgb*>(line);
}

QRgb* pixelsOf(uchar* line)
{
    return reinterpret_cast<QRgb*>(line);
}

/// The toolkit answers lack of memory with a null image, whose rows would be written through a null pointer.
QImage newBand(int width, int height, QImage::Format format)
{
    QImage band(width, height, format);
    if (band.isNull())
        throw std::bad_alloc();
    return band;
}

/// Builds bands of a picture. Each picture pixel is blended once, however many device pixels show it.
class BandBuilder {
public:
    BandBuilder(const Picture& picture, Sampling columns)
        : picture_(picture), columns_(std::move(columns)),
          overlayColours_(premultipliedPalette(picture.overlay)),
          highlightColours_(premultipliedPalette(picture.highlight))
    {}

    /// How many of the picture's columns each band samples.
    int columnCount() const { return columns_.size(); }

    /// The result has an alpha channel only if some pixel of the picture needs one.
    QImage build(const Sampling& rows) const
    {
        QImage band = sampleColours(rows);
        blendLayer(band, picture_.overlay, rows,
                   [this](const uchar* line, int x) { return overlayColours_[line[x]]; });
        blendLayer(band, picture_.highlight, rows, [this](const uchar* line, int x) {
            return highlightColours_[(line[x >> 3] >> (~x & 7)) & 1];
        });
        return columns_.repeats() || rows.repeats() ? enlarge(band, rows) : band;
    }

private:
    template <typename ColourAt>
    QImage sample(const QImage& image, const Sampling& rows, QImage::Format format, ColourAt colourAt) const
    {
        QImage band = newBand(columns_.size(), rows.size(), format);
        for (int y = 0; y < rows.size(); ++y) {
            const uchar* line = image.constScanLine(rows.sources[y]);
            QRgb* out = pixelsOf(band.scanLine(y));
            const auto colourOfColumn = [=](int x) { return colourAt(line, x); };
            if (columns_.skips()) {
                std::ranges::transform(columns_.sources, out, colourOfColumn);
            } else { // Counting lets the compiler copy whole runs.
                for (int x = columns_.sources.front(), last = columns_.sources.back(); x <= last; ++x)
                    *out++ = colourOfColumn(x);
            }
        }
        return band;
    }

    QImage sampleColours(const Sampling& rows) const
    {
        QImage band = sample(picture_.colours, rows, QImage::Format_ARGB32,
                             [](const uchar* line, int x) { return pixelsOf(line)[x]; });
        if (isOpaque(band))
            band.reinterpretAsFormat(QImage::Format_RGB32);
        else
            band.convertTo(QImage::Format_ARGB32_Premultiplied);
        if (band.isNull())
            throw std::bad_alloc();
        return band;
    }

    static bool isOpaque(const QImage& band)
    {
        const QRgb* pixels = pixelsOf(band.constBits());
        QRgb common = ~QRgb{0};
        for (int i = 0, count = band.width() * band.height(); i < count; ++i)
            common &= pixels[i];
        return qAlpha(common) == 255;
    }

    template <typename ColourAt>
    void blendLayer(QImage& band, const QImage& layer, const Sampling& rows, ColourAt colourAt) const
    {
        if (layer.size() == picture_.colours.size())
            QPainter(&band).drawImage(0, 0,
                                      sample(layer, rows, QImage::Format_ARGB32_Premultiplied, colourAt));
    }

    QImage enlarge(const QImage& band, const Sampling& rows) const
    {
        QImage large = newBand(static_cast<int>(columns_.shown.size()), static_cast<int>(rows.shown.size()),
                               band.format());
        for (int y = 0; y < large.height(); ++y) {
            QRgb* out = pixelsOf(large.scanLine(y));
            const QRgb* in = pixelsOf(band.constScanLine(rows.shown[y]));
            if (y > 0 && rows.shown[y] == rows.shown[y - 1])
                std::copy_n(out - large.width(), large.width(), out);
            else
                std::ranges::transform(columns_.shown, out, [in](int x) { return in[x]; });
        }
        return large;
    }

    const Picture& picture_;
    Sampling columns_;
    Palette overlayColours_;
    Palette highlightColours_;
};

/// Leaves nothing of what was there before, whatever the brush.
void paintBackdrop(QPainter& painter, const QRect& area, const QBrush& backdrop)
{
    if (!backdrop.isOpaque())
        painter.fillRect(area, Qt::white);
    painter.fillRect(area, backdrop);
}

} // namespace

void paintPicture(QPainter& painter, const Picture& picture, const QTransform& toDevice, const QRect& area,
                  const QBrush& backdrop)
try {
    if (area.isEmpty())
        return;
    if (picture.colours.isNull()) {
        paintBackdrop(painter, area, backdrop);
        return;
    }

    const QSize size = picture.colours.size();
    const BandBuilder builder(picture, {area.x(), area.width(), toDevice.dx(), toDevice.m11(), size.width()});
    const auto topOf = [&](int band) { return area.top() + band * bandHeight; };
    const auto heightOf = [&](int band) { return std::min(bandHeight, area.bottom() + 1 - topOf(band)); };
    const auto build = [&](int band) {
        return builder.build({topOf(band), heightOf(band), toDevice.dy(), toDevice.m22(), size.height()});
    };
    int drawn = 0;
    const auto draw = [&](const QImage& band) {
        if (band.hasAlphaChannel())
            paintBackdrop(painter, {area.x(), topOf(drawn), area.width(), heightOf(drawn)}, backdrop);
        painter.drawImage(area.x(), topOf(drawn), band);
        ++drawn;
    };

    // The bands are built side by side, a run of them at a time, and painted on this thread in order.
    const int bandCount = (area.height() + bandHeight - 1) / bandHeight;
    const int helpers = std::min(processorCount() - 1, bandCount - 1);
    const double rowsSampled = std::min(double(area.height()), area.height() / toDevice.m22() + 1);
    if (builder.columnCount() * rowsSampled >= double(leastSharedSamples) && helpers > 0) {
        try {
            const int runCount = std::min(2 * helpers, bandCount);
            const int runLength = (bandCount + runCount - 1) / runCount;
            std::vector<std::vector<QImage>> runs(static_cast<std::size_t>(runCount));
            const auto make = [&](int run) {
                for (int band = run * runLength; band < std::min(bandCount, (run + 1) * runLength); ++band)
                    runs[std::size_t(run)].push_back(build(band));
            };
            const auto take = [&](int run) {
                for (const QImage& band : std::exchange(runs[std::size_t(run)], {}))
                    draw(band);
            };
            runInOrder({runCount, runCount, make, take}, helpers);
        } catch (const std::bad_alloc&) {
            // What is left is painted here, as a small area is.
        }
    }
    while (drawn < bandCount) {
        try {
            draw(build(drawn));
        } catch (const std::bad_alloc&) {
            // The next repaint tries again; meanwhile nothing stale is left on the screen.
            paintBackdrop(painter, {area.x(), topOf(drawn), area.width(), heightOf(drawn)}, backdrop);
            ++drawn;
        }
    }
} catch (const std::bad_alloc&) {
    // Only the samplings can have found no room, before any band was painted.
    paintBackdrop(painter, area, backdrop);
}
