#include "classification/analysis/textureFeatures.h"

#include "morphology/domains.h"
#include "morphology/rank.h"
#include "utility/Threads.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace classification {

namespace {

constexpr int colourBands = 3;
/// Features run red, green, blue; pixels lie in memory the other way round.
constexpr int sourceByte[colourBands] = {2, 1, 0};
constexpr int minTileRows = 64;
/// With its margin a tile is a multiple of this wide, which fills the rank filters' vectors.
constexpr int tileColumnStep = 256;

using BytePair = blitz::TinyVector<std::uint8_t, 2>;

IntArray disk(int diameter)
{
    IntArray element = createArray<int, 2>(makeRect(0, 0, diameter - 1, diameter - 1));
    for (int row = 0; row < diameter; ++row) {
        for (int column = 0; column < diameter; ++column) {
            const int y = 2 * row - (diameter - 1), x = 2 * column - (diameter - 1); // in half pixels
            element(row, column) = y * y + x * x <= diameter * diameter;
        }
    }
    return element;
}

/// Sets to(p) = combine(to(p), from(p)) over `domain`.
template <typename T, typename Combine>
void combineInto(Array2<T> to, const Array2<T>& from, const Rect& domain, Combine combine)
{
    for (int row = domain.lbound(0); row <= domain.ubound(0); ++row) {
        T* line = rowPointer(to, row) + domain.lbound(1);
        std::transform(line, line + widthOf(domain), rowPointer(from, row) + domain.lbound(1), line, combine);
    }
}

/// Opens and closes one colour band, a tile at a time. With several elements, each filter takes
/// the most extreme of their results.
class Rancour {
public:
    Rancour(const ColourArray<std::uint8_t>& image, const TextureSettings& settings,
            std::vector<IntArray> elements)
        : image_(image), settings_(settings), elements_(std::move(elements)),
          reach_(makeRect(0, 0, settings.size, settings.size)), maxValue_((1 << settings.maxBits) - 1)
    {}

    FeatureArray run(Progress progress) const
    {
        const Rect domain = domainOf(image_);
        FeatureArray features = createArray<Feature, 2>(domain);
        // A tile works out `size` rows and columns of its neighbours again, so it should be much larger than
        // that. Beyond this, small tiles are best: their buffers stay in the cache, and need no fresh memory.
        const int tileRows = std::max(minTileRows, 8 * settings_.size);
        const int tileColumns = (8 * settings_.size / tileColumnStep + 1) * tileColumnStep - settings_.size;
        std::vector<Rect> tiles;
        for (int top = domain.lbound(0); top <= domain.ubound(0); top += tileRows) {
            for (int left = domain.lbound(1); left <= domain.ubound(1); left += tileColumns)
                tiles.push_back(
                    intersection(makeRect(top, left, top + tileRows - 1, left + tileColumns - 1), domain));
        }
        // Band by band, so that workers seldom write to the same pixels at once.
        const auto tileCount = static_cast<int>(tiles.size());
        const int itemCount = colourBands * tileCount;
        threads::runStage(
            threads::workersFor(features.size()), itemCount,
            [&](int item) { filterTile(features, item / tileCount, tiles[item % tileCount]); },
            [&](int item) { progress.report(static_cast<float>(item) / static_cast<float>(itemCount)); });
        return features;
    }

private:
    void filterTile(FeatureArray& features, int band, const Rect& tile) const
    {
        if (settings_.size == 0) {
            const ByteArray colours = quantise(band, tile, 8);
            store(features, band, colours, colours);
            return;
        }
        const Array2<BytePair> extremes = lowAndHigh(band, tile);
        const auto larger = [](std::uint8_t a, std::uint8_t b) { return std::max(a, b); };
        const auto smaller = [](std::uint8_t a, std::uint8_t b) { return std::min(a, b); };
        store(features, band, spread(extremes, 0, tile, 1 - settings_.rankFraction, larger),
              spread(extremes, 1, tile, settings_.rankFraction, smaller));
    }

    /// The top `bits` bits of a band over `area`; beyond the image, those of the nearest pixel.
    ByteArray quantise(int band, const Rect& area, int bits) const
    {
        ByteArray values = createArray<std::uint8_t, 2>(area);
        const Rect inside = intersection(area, domainOf(image_));
        const int byte = sourceByte[band], right = inside.ubound(1);
        for (int row = inside.lbound(0); row <= inside.ubound(0); ++row) {
            const Colour8* pixels = rowPointer(image_, row);
            std::uint8_t* line = rowPointer(values, row);
            for (int column = inside.lbound(1); column <= right; ++column)
                line[column] = pixels[column][byte] >> (8 - bits);
        }
        padd(values, inside);
        return values;
    }

    /// The low and the high percentile around every pixel that the second filter reads for `tile`.
    Array2<BytePair> lowAndHigh(int band, const Rect& tile) const
    {
        const Rect needed = morphology::minkowskyAdd(tile, reflect(reach_));
        const Rect inside = intersection(needed, domainOf(image_));
        const ByteArray values = quantise(band, morphology::minkowskyAdd(inside, reach_), settings_.maxBits);
        const blitz::TinyVector<float, 2> percentiles(settings_.rankFraction, 1 - settings_.rankFraction);
        const auto filter = [&](const IntArray& element) {
            Array2<BytePair> result = createArray<BytePair, 2>(needed);
            const ByteArray read = subArray(values, morphology::minkowskyAdd(inside, domainOf(element)));
            morphology::rankCorrelate(result, read, element, percentiles, 0, maxValue_);
            return result;
        };

        Array2<BytePair> extremes = filter(elements_.front());
        for (std::size_t i = 1; i < elements_.size(); ++i) {
            combineInto(extremes, filter(elements_[i]), inside, [](const BytePair& a, const BytePair& b) {
                return BytePair(std::min(a[0], b[0]), std::max(a[1], b[1]));
            });
        }
        padd(extremes, inside);
        return extremes;
    }

    /// The second filter, over the reflected element, which brings edges back to where they were.
    template <typename Combine>
    ByteArray spread(const Array2<BytePair>& extremes, int component, const Rect& tile, float percentile,
                     Combine combine) const
    {
        const auto filter = [&](const IntArray& element) {
            ByteArray result = createArray<std::uint8_t, 2>(tile);
            const Rect read = morphology::minkowskyAdd(tile, reflect(domainOf(element)));
            morphology::rankConvolve(result, subArray(extremes, read)[component], element, percentile, 0,
                                     maxValue_);
            return result;
        };

        ByteArray result = filter(elements_.front());
        for (std::size_t i = 1; i < elements_.size(); ++i)
            combineInto(result, filter(elements_[i]), tile, combine);
        return result;
    }

    static void store(FeatureArray& features, int band, const ByteArray& opening, const ByteArray& closing)
    {
        for (int row = opening.lbound(0); row <= opening.ubound(0); ++row) {
            Feature* line = rowPointer(features, row);
            const std::uint8_t* low = rowPointer(opening, row);
            const std::uint8_t* high = rowPointer(closing, row);
            for (int column = opening.lbound(1), right = opening.ubound(1); column <= right; ++column) {
                line[column][band] = low[column];
                line[column][band + colourBands] = high[column];
            }
        }
    }

    const ColourArray<std::uint8_t>& image_;
    TextureSettings settings_;
    std::vector<IntArray> elements_;
    Rect reach_; ///< Holds every element.
    int maxValue_;
};

} // namespace

FeatureArray rankFeatures(const ColourArray<std::uint8_t>& image, const TextureSettings& settings,
                          Progress progress)
{
    return Rancour(image, settings, {disk(settings.size + 1)}).run(progress);
}

FeatureArray rankFeaturesSeparable(const ColourArray<std::uint8_t>& image, const TextureSettings& settings)
{
    const IntArray alongRows = createFilledArray<int>(makeRect(0, 0, 0, settings.size), 1);
    const IntArray alongColumns = createFilledArray<int>(makeRect(0, 0, settings.size, 0), 1);
    return Rancour(image, settings, {alongRows, alongColumns}).run({});
}

} // namespace classification
