#pragma once

// A session over a small picture, driven through the public header alone:
//
//     harness::Session s(harness::twoHalves());
//     ASSERT_EQ(s.analyse(), PxOk);
//     s.paint({5, 5, 1, 1}, PxStForeground, PxSelectLocal);
//     EXPECT_EQ(s.count(PxStForeground), 2048);

#include "engine/harness/Reports.h"
#include "pellux.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

inline bool operator==(const PxRect& a, const PxRect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

inline std::ostream& operator<<(std::ostream& out, const PxRect& r)
{
    return out << '{' << r.x << ", " << r.y << ", " << r.width << ", " << r.height << '}';
}

namespace harness {

/// Colour pixels, alpha last, row by row without gaps.
template <typename Channel>
struct PictureOf {
    using Pixel = std::array<Channel, 4>;

    PictureOf(int width, int height, Pixel value = {})
        : width(width), height(height), pixels(std::size_t(width) * height, value)
    {}

    Pixel& at(int x, int y) { return pixels[std::size_t(y) * width + x]; }
    const Pixel& at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    int rowBytes() const { return width * int(sizeof(Pixel)); }
    bool operator==(const PictureOf&) const = default;

    int width;
    int height;
    std::vector<Pixel> pixels;
};

using Picture = PictureOf<std::uint8_t>;

/// An opaque picture whose pixel (x, y) has the grey `greyAt(x, y)`.
inline Picture greyPicture(int width, int height, const std::function<int(int x, int y)>& greyAt)
{
    Picture picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto grey = std::uint8_t(greyAt(x, y));
            picture.at(x, y) = {grey, grey, grey, 255};
        }
    }
    return picture;
}

inline Picture flatGrey(int width = 64, int height = 64)
{
    return Picture(width, height, {128, 128, 128, 255});
}

/// Grey 40 on the left, 200 on the right.
inline Picture twoHalves(int width = 64, int height = 64)
{
    return greyPicture(width, height, [=](int x, int) { return x < width / 2 ? 40 : 200; });
}

/// Squares of random colours under a little noise.
inline Picture noisyTiles(int width, int height, unsigned seed = 1, int tileSize = 16)
{
    std::mt19937 noise(seed);
    Picture picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned tile = (seed + unsigned(y / tileSize * 131 + x / tileSize)) * 2654435761u;
            for (int channel = 0; channel < 3; ++channel)
                picture.at(x, y)[channel] = std::uint8_t((tile >> (8 * channel + 8)) % 240 + noise() % 16);
            picture.at(x, y)[3] = 255;
        }
    }
    return picture;
}

inline PxSelection selectionOf(const PxRect& rect)
{
    return {rect.x, rect.y, rect.width, rect.height, 0, PxPixelByte, nullptr};
}

/// One byte for each pixel of a rectangle: a stroke, a patch's shape, or statuses to set.
struct Mask {
    /// `valueAt` takes image coordinates.
    Mask(const PxRect& rect, const std::function<int(int x, int y)>& valueAt) : rect(rect)
    {
        for (int y = rect.y; y < rect.y + rect.height; ++y) {
            for (int x = rect.x; x < rect.x + rect.width; ++x)
                bytes.push_back(std::uint8_t(valueAt(x, y)));
        }
    }

    /// Valid while this mask lives.
    PxSelection selection() const
    {
        return {rect.x, rect.y, rect.width, rect.height, rect.width, PxPixelByte, bytes.data()};
    }

    PxRect rect;
    std::vector<std::uint8_t> bytes;
};

/// The ellipse that fills `rect`.
inline Mask ellipse(const PxRect& rect)
{
    return Mask(rect, [&](int x, int y) {
        const double dx = 2 * (x + 0.5 - rect.x) / rect.width - 1;
        const double dy = 2 * (y + 0.5 - rect.y) / rect.height - 1;
        return dx * dx + dy * dy <= 1;
    });
}

inline PxRect changedRect(const PxSession* session)
{
    return {session->changedX, session->changedY, session->changedWidth, session->changedHeight};
}

/// The optional arguments of PxGenerateMask, with the application's defaults.
struct CutOutOptions {
    const PxRect* bounds = nullptr;
    std::vector<PxVectorPath> paths{};
    std::vector<PxRegionBlendParams> regions{};
    float bandWidth = 0.75f;
    float blendRatio = 0.2f;
    int pixelType = PxPixelColour8;
    Reports* reports = nullptr;
};

/// A context with one root session over `picture` and its status image.
class Session {
public:
    explicit Session(Picture source, const PxAnalysisParameters* parameters = nullptr)
        : picture(std::move(source)), context(PxInit()),
          status(PxNewStatusImage(context, picture.width, picture.height, picture.rowBytes(), PxPixelColour8,
                                  picture.pixels.data())),
          root(PxBeginSession(context, picture.width, picture.height, picture.rowBytes(), PxPixelColour8,
                              picture.pixels.data(), parameters, nullptr, nullptr))
    {
        if (!status || !root)
            throw std::runtime_error("The engine refused the test's picture");
    }
    ~Session() { PxFinish(context); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    PxStatus analyse() { return PxAnalyseImage(root, nullptr, nullptr); }
    PxStatus undo() { return PxUndo(root, nullptr, nullptr); }
    PxStatus redo() { return PxRedo(root, nullptr, nullptr); }

    /// A sub-session, ended with the context. A mask in `region` must live as long.
    PxSession* beginPatch(const PxSelection& region, bool forAnalysis = false)
    {
        return PxBeginSubSession(root, &region, forAnalysis, nullptr, nullptr, nullptr);
    }

    /// PxSelect alone, opening no action.
    PxStatus select(const PxRect& rect, PxPixelStatus newStatus, PxPixelStatus changeable,
                    int mode = PxSelectExact)
    {
        const PxSelection selection = selectionOf(rect);
        return PxSelect(root, status, &selection, newStatus, changeable, mode, 0, nullptr, nullptr);
    }

    /// One action that paints over every class.
    PxStatus paint(const PxRect& rect, PxPixelStatus newStatus, int mode = PxSelectExact)
    {
        const PxStatus opened = PxClearRedo(root);
        return opened == PxOk ? select(rect, newStatus, PxStClasses, mode) : opened;
    }

    /// Renders `input`, which may be larger than the session's picture, into `output`.
    template <typename Channel>
    PxStatus cutOut(PictureOf<Channel>& output, const PictureOf<Channel>& input,
                    const CutOutOptions& options = {})
    {
        return PxGenerateMask(root, options.bounds, output.width, output.height, output.rowBytes(),
                              options.pixelType, output.pixels.data(), input.width, input.height,
                              input.rowBytes(), options.pixelType, input.pixels.data(), status,
                              options.paths.data(), unsigned(options.paths.size()), options.bandWidth,
                              options.blendRatio, options.regions.data(), unsigned(options.regions.size()),
                              options.reports ? Reports::callback : nullptr, options.reports);
    }

    PxPixelStatus& statusAt(int x, int y) const
    {
        return static_cast<PxPixelStatus*>(status->data)[std::size_t(y) * status->rowBytes + x];
    }

    /// A copy of the given bits of the status map, row by row without gaps.
    std::vector<PxPixelStatus> statuses(PxPixelStatus bits = 0xFF) const
    {
        std::vector<PxPixelStatus> copy(std::size_t(status->width) * status->height);
        auto out = copy.begin();
        for (int y = 0; y < status->height; ++y) {
            const PxPixelStatus* row = &statusAt(0, y);
            out = std::transform(row, row + status->width, out, [=](PxPixelStatus s) { return s & bits; });
        }
        return copy;
    }

    /// The number of pixels with exactly this status.
    int count(PxPixelStatus wanted) const { return int(std::ranges::count(statuses(), wanted)); }

    PxRect whole() const { return {0, 0, picture.width, picture.height}; }
    PxRect changed() const { return changedRect(root); }

    /// The numbers of actions that can be undone and redone.
    std::pair<int, int> history() const
    {
        unsigned undoable = 0, redoable = 0;
        PxNumAvailableUndo(root, &undoable);
        PxNumAvailableRedo(root, &redoable);
        return {undoable, redoable};
    }

    const Picture picture;
    PxContext* const context;
    PxImage* const status;
    PxSession* const root;
};

} // namespace harness
