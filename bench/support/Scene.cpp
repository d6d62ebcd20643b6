/*
 * Supplies pictures with matching marks, read from files, drawn by formula or resized from another
 * scene. Picture and marks share one size, and the resizing relies on this when it uses the same
 * sample positions for both. Nothing here depends on the clock or a random seed, so the same input
 * gives the same scene again.
 */
#include "support/Scene.h"

#include "support/Png.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

constexpr int colourChannels = 3;
constexpr std::uint8_t opaque = 255;
constexpr int noiseAmplitude = 3;

// Adding a half before the cast cuts off the fraction rounds to the nearest value. The clamp must
// come before the cast, as converting a double outside the type's range is undefined.
std::uint8_t toByte(double value)
{
    return static_cast<std::uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
}

/// Blotches of about `size` pixels, between -1 and 1.
double mottle(int x, int y, double size)
{
    return std::sin(x / size + 2 * std::sin(y / (1.7 * size))) *
           std::cos(y / size + std::sin(x / (2.3 * size)));
}

/// Where a pixel of the resized picture lies between two of the source.
struct Sample {
    int first;
    int second;
    double weight; ///< Of `second`.

    int nearest() const { return weight < 0.5 ? first : second; }
};

// Maps pixel centres onto the source; both sizes must be at least 1. From 4 pixels to 2, the
// positions are 0.5 and 2.5, halfway between 0 and 1 and between 2 and 3. From 2 to 4, the outer
// positions of -0.25 and 1.25 are clamped to 0 and 1. At the last source pixel both neighbours are
// that pixel.
std::vector<Sample> samples(int sourceSize, int size)
{
    std::vector<Sample> result;
    for (int i = 0; i < size; ++i) {
        const double position = std::clamp((i + 0.5) * sourceSize / size - 0.5, 0.0, sourceSize - 1.0);
        const int first = static_cast<int>(position);
        result.push_back({first, std::min(first + 1, sourceSize - 1), position - first});
    }
    return result;
}

// Blends along the two rows first, then between them. Even when reducing, only these four source
// pixels count.
double interpolate(const ColourImage& picture, const Sample& x, const Sample& y, int channel)
{
    const auto along = [&](int row) {
        return (1 - x.weight) * picture.at(x.first, row)[channel] +
               x.weight * picture.at(x.second, row)[channel];
    };
    return (1 - y.weight) * along(y.first) + y.weight * along(y.second);
}

} // namespace

Scene readScene(const std::string& picturePath, const std::string& marksPath)
{
    Scene scene{readColourPng(picturePath), readGreyPng(marksPath)};
    // Marks of another size would be read at the wrong places, or outside their pixels, by code
    // that goes by the picture's size.
    if (scene.marks.width != scene.picture.width || scene.marks.height != scene.picture.height)
        throw std::runtime_error(marksPath + " is not of the size of " + picturePath);
    return scene;
}

Scene madeUpScene()
{
    constexpr int width = 800, height = 600;
    constexpr double bodyRadius = 170, furLength = 50, margin = 6;
    constexpr double fur[colourChannels] = {50, 110, 190}, ground[colourChannels] = {130, 140, 80};

    Scene scene{{width, height}, {width, height}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double angle = std::atan2(y - height / 2, x - width / 2);
            // The distance beyond the body's outline, negative inside. The sine gives the outline
            // three lobes, with a radius between 145 and 195.
            const double out =
                std::hypot(y - height / 2, x - width / 2) - bodyRadius - 25 * std::sin(3 * angle);
            const double strand = std::sin(230 * angle + 3 * std::sin(17 * angle));
            // Opaque up to the outline, then fading to nothing at the tip of the strand, which
            // reaches 10 to 50 pixels out. With `strand` at 0 the reach is 30, so 15 pixels out
            // gives 0.5.
            const double alpha = std::clamp(1 - out / (furLength * (0.6 + 0.4 * strand)), 0.0, 1.0);
            for (int channel = 0; channel < colourChannels; ++channel) {
                const double front = fur[channel] + 12 * strand + 25 * mottle(x, y, 19 + channel);
                const double back =
                    ground[channel] + 50 * mottle(x, y, 31 + 9 * channel) + 10 * mottle(y, x, 4);
                scene.picture.at(x, y)[channel] = toByte(std::lerp(back, front, alpha));
            }
            scene.picture.at(x, y).back() = opaque;
            // Blend covers -6 to 56, a margin on both sides of the 0 to 50 where alpha can be
            // partial, so Keep and Delete fall only on pixels that are fully one or the other.
            scene.marks.at(x, y) = out < -margin              ? keepMark
                                   : out > furLength + margin ? deleteMark
                                                              : blendMark;
        }
    }
    return scene;
}

Scene resized(const Scene& scene, int width, int height)
{
    const std::vector<Sample> columns = samples(scene.picture.width, width);
    const std::vector<Sample> rows = samples(scene.picture.height, height);
    // Default-seeded, so each call draws the same sequence.
    std::minstd_rand random;

    Scene result{{width, height}, {width, height}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int channel = 0; channel < colourChannels; ++channel) {
                // The remainder is 0 to 6, giving noise from -3 to 3. The cast comes before the
                // subtraction because the generator's numbers are unsigned.
                const int noise = static_cast<int>(random() % (2 * noiseAmplitude + 1)) - noiseAmplitude;
                result.picture.at(x, y)[channel] =
                    toByte(interpolate(scene.picture, columns[x], rows[y], channel) + noise);
            }
            result.picture.at(x, y).back() = opaque;
            // Marks are labels, so the nearest one is copied; blending two could produce a value
            // that means something else.
            result.marks.at(x, y) = scene.marks.at(columns[x].nearest(), rows[y].nearest());
        }
    }
    return result;
}

// Keeps the marked pixels that lack a marked pixel at exactly `width` to the left, right, top or
// bottom. Across a mark from x = 10 to 20 with a width of 3, that leaves 10 to 12 and 18 to 20.
// Coordinates are clamped, so the picture's border alone does not count as an edge. The result
// holds 1 and 0, like the masks that Job paints with.
GreyImage outlineStroke(const GreyImage& marks, std::uint8_t mark, int width)
{
    const auto isMarked = [&](int x, int y) {
        return marks.at(std::clamp(x, 0, marks.width - 1), std::clamp(y, 0, marks.height - 1)) == mark;
    };
    GreyImage stroke(marks.width, marks.height);
    for (int y = 0; y < marks.height; ++y) {
        for (int x = 0; x < marks.width; ++x) {
            stroke.at(x, y) = isMarked(x, y) && !(isMarked(x - width, y) && isMarked(x + width, y) &&
                                                  isMarked(x, y - width) && isMarked(x, y + width));
        }
    }
    return stroke;
}

} // namespace bench
