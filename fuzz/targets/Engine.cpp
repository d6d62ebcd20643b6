// A sequence of engine calls on a small picture, in any order and with cancels, through pellux.h.

#include "engine/harness/Session.h"
#include "support/Choices.h"
#include "support/Require.h"
#include "utility/Threads.h"

#include <bit>
#include <deque>

using namespace harness;
using fuzz::Choices;
using fuzz::require;

namespace {

constexpr int largestSide = 40;
constexpr int overhang = 6; ///< How far a rectangle may start outside the picture.
constexpr int mostCalls = 24;
constexpr int mostShapes = 3;

/// Tiles of a chosen size, perhaps with a transparent lattice.
Picture anyPicture(Choices& choose)
{
    // Each draw has a statement of its own, which fixes the order in which width, height, tile
    // size and kind use up the bytes.
    const int width = choose.between(1, largestSide);
    const int height = choose.between(1, largestSide);
    const int tileSize = choose.between(1, largestSide);
    const int kind = choose.byte();
    Picture picture = kind % 4 == 0 ? twoHalves(width, height) : noisyTiles(width, height, kind, tileSize);
    // The spacing runs from 1 to 160 and only values below 40 draw a lattice, so most pictures
    // stay as they are. Once the bytes are used up the spacing is 1, which makes every pixel
    // transparent.
    if (const int spacing = choose.between(1, 4 * largestSide); spacing < largestSide) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Columns are cleared at multiples of the spacing and rows half a spacing later:
                // with 8, columns 0, 8, 16 and rows 4, 12, 20.
                if (x % spacing == 0 || y % spacing == spacing / 2)
                    picture.at(x, y)[3] = 0;
            }
        }
    }
    return picture;
}

/// `picture` as the full-size image of which it is the working copy, `trim` pixels short of whole blocks.
template <typename Channel>
PictureOf<Channel> enlarged(const Picture& picture, int scale, int trim, int fullScale)
{
    // `trim` must stay below `scale`, so that the last block keeps at least one pixel. A width of
    // 5 at scale 4 with trim 3 gives 17 pixels, and the last one, 16, still comes from column 4.
    PictureOf<Channel> large(picture.width * scale - trim, picture.height * scale - trim);
    for (int y = 0; y < large.height; ++y) {
        for (int x = 0; x < large.width; ++x) {
            // Maps 0 to 255 onto 0 to `fullScale`, rounding down: 128 becomes 16448 for a full
            // scale of 32768. Alpha is scaled like the colours, so opaque stays opaque.
            std::ranges::transform(picture.at(x / scale, y / scale), large.at(x, y).begin(),
                                   [=](int value) { return Channel(value * fullScale / UINT8_MAX); });
        }
    }
    return large;
}

/// A caller of the engine that does whatever its bytes say. Every call takes its arguments from variables or
/// braced lists, so that the bytes are used in one order under every compiler.
class Caller {
public:
    // The members are initialised in the order of their declaration, so `choose_` must exist
    // before the picture draws the first bytes from it, and `s_` before its root is taken.
    explicit Caller(Choices choices) : choose_(choices), s_(anyPicture(choose_)), session_(s_.root) {}

    void run()
    {
        // One first byte in eight skips the analysis, so that calls also meet a session that has
        // none and may answer `PxNotAnalysed`.
        if (choose_.byte() % 8 != 0)
            check(s_.analyse());
        for (int call = 0; call < mostCalls && !choose_.usedUp(); ++call) {
            const int patience = choose_.byte();
            // A quarter of the calls may be cancelled, at a value from 0 to 63: a byte of 41 gives
            // 10. The fresh `Reports` also drops the percentages and any stop request of the call
            // before, on which `check` relies.
            reports_ = {.cancelAt = patience % 4 == 1 ? patience / 4 : Reports::never};
            const auto qualifiers = s_.statuses(PxStQualifiers);
            const PxStatus answer = (this->*anyCall())();
            check(answer);
            require(answer != PxCancelled || s_.statuses(PxStQualifiers) == qualifiers,
                    "a cancel leaves the qualifiers as they were");
        }
    }

private:
    using Call = PxStatus (Caller::*)();

    // One byte picks the call, and repeated entries make it likelier: painting holds 3 of the 17
    // places, refining and cutting out 2 each.
    Call anyCall()
    {
        return choose_.oneOf<Call>({&Caller::paint, &Caller::paint, &Caller::paint, &Caller::select,
                                    &Caller::setStatuses, &Caller::refine, &Caller::refine, &Caller::autoFill,
                                    &Caller::walkHistory, &Caller::tune, &Caller::analyse,
                                    &Caller::beginPatch, &Caller::changeSession, &Caller::exchangeStatuses,
                                    &Caller::cutOut, &Caller::cutOut, &Caller::measure});
    }

    // Runs after each call from `run`, and also inside calls that make several, whose earlier
    // answers would otherwise be lost. It looks at the root's whole picture even when the call was
    // made on a patch.
    void check(PxStatus answer) const
    {
        require(answer == PxOk || answer == PxRefused || answer == PxNotAnalysed ||
                    (answer == PxCancelled && reports_.askedToStop()),
                "a call on live handles succeeds, is refused or is cancelled");
        require(std::ranges::all_of(reports_.percents, [](int percent) { return percent <= 100; }),
                "progress is a percentage");
        for (int y = 0; y < s_.picture.height; ++y) {
            for (int x = 0; x < s_.picture.width; ++x) {
                const unsigned classes = s_.statusAt(x, y) & PxStClasses;
                // Only an alpha of 255 counts as opaque. A pixel of the lattice must therefore
                // have no class bit at all, whatever was painted over it.
                require(std::popcount(classes) == (s_.picture.at(x, y)[3] == UINT8_MAX ? 1 : 0),
                        "an opaque pixel has one class, and any other none");
                require(!(s_.statusAt(x, y) & PxStMarks), "no mark outlives a call");
            }
        }
    }

    // Arguments

    PxPixelStatus anyClass()
    {
        return choose_.oneOf({PxStForeground, PxStBackground, PxStComplex, PxStUnassigned});
    }

    PxRect anyRect()
    {
        const int width = s_.picture.width;
        const int height = s_.picture.height;
        // Half of the choices, 2 and 3, give a rectangle that is inside the picture and not empty:
        // in a width of 40, an x of 39 leaves a width of 1. Choice 1 may overhang, be empty or
        // miss the picture.
        switch (choose_.between(0, 3)) {
        case 0:
            return s_.whole();
        case 1:
            return {choose_.between(-overhang, width), choose_.between(-overhang, height),
                    choose_.between(0, width + overhang), choose_.between(0, height + overhang)};
        default:
            const int x = choose_.between(0, width - 1);
            const int y = choose_.between(0, height - 1);
            return {x, y, choose_.between(1, width - x), choose_.between(1, height - y)};
        }
    }

    /// Its mask, if any, lives as long as the caller.
    PxSelection anySelection()
    {
        const PxRect rect = anyRect();
        switch (choose_.between(0, 2)) {
        case 0:
            return selectionOf(rect);
        case 1:
            return masks_.emplace_back(ellipse(rect)).selection();
        default:
            const int pattern = choose_.byte();
            // Bit `(x + 3 * y) & 7` of the pattern decides each pixel: with pattern 1, (0, 0) and
            // (5, 1) are in. The `& 7` keeps the shift within 0 to 7 even for the negative
            // coordinates of an overhanging rectangle.
            return masks_.emplace_back(rect, [=](int x, int y) { return (pattern >> ((x + 3 * y) & 7)) & 1; })
                .selection();
        }
    }

    PxAnalysisParameters anyParameters()
    {
        return {choose_.fraction(), unsigned(choose_.between(1, 32)), std::uint8_t(choose_.between(0, 2)),
                std::uint8_t(choose_.between(0, 2))};
    }

    PxVectorPath anyPath()
    {
        // From 0 to 4 points, as x and y in turn, each coordinate from -6 to 46 and so up to
        // `overhang` beyond the largest picture. The path only points at these floats, which
        // `paths_` must keep.
        std::vector<float>& coordinates = paths_.emplace_back(2 * choose_.between(0, 4));
        for (float& coordinate : coordinates)
            coordinate = choose_.fraction() * (largestSide + 2 * overhang) - overhang;
        return {coordinates.data(), int(coordinates.size() / 2), float(choose_.between(0, 20))};
    }

    PxRegionBlendParams anyBlendPatch()
    {
        // The initialisers run from top to bottom, so moving a field changes what the later bytes
        // mean.
        return {.selection = anySelection(),
                .isPreviewRegion = choose_.flag(),
                .useForegroundColour = choose_.flag(),
                .useBackgroundColour = choose_.flag(),
                .foregroundColour = {choose_.byte(), 0, UINT8_MAX},
                .backgroundColour = {choose_.byte(), 0, UINT8_MAX},
                .blendRatio = choose_.fraction(),
                .method = std::uint8_t(choose_.between(PxBlendByRatio, PxBlendMembrane)),
                .methodParam1 = choose_.fraction(),
                .methodParam2 = choose_.fraction()};
    }

    // Calls

    PxStatus selectAs(PxPixelStatus newStatus, PxPixelStatus changeable)
    {
        const PxSelection stroke = anySelection();
        const int mode = choose_.between(PxSelectExact, PxSelectSegments);
        return PxSelect(session_, s_.status, &stroke, newStatus, changeable, mode, 7 * choose_.fraction(),
                        Reports::callback, &reports_);
    }

    PxStatus paint()
    {
        // Painting drops the redo steps first. This answer is checked here because the caller sees
        // only that of the selection.
        check(PxClearRedo(session_));
        return selectAs(anyClass(), PxStClasses);
    }

    PxStatus select()
    {
        // The list is built before `oneOf` draws, so `anyClass` uses a byte even when its class is
        // not the one taken.
        const PxPixelStatus newStatus = choose_.oneOf({anyClass(), PxStForcedEdge, PxStProtected});
        // The marks are masked out of the byte, so the changeable statuses never name one.
        return selectAs(newStatus, choose_.byte() & ~PxStMarks);
    }

    PxStatus setStatuses()
    {
        const std::array<PxPixelStatus, 3> statuses{anyClass(), anyClass(), PxStOutside};
        const int stripe = choose_.between(1, largestSide);
        // Diagonal stripes of the three statuses: with a stripe of 10, sums of x and y from 0 to 9
        // take the first, 10 to 19 the second and 20 to 29 `PxStOutside`. `std::abs` keeps the
        // index from going negative where the rectangle overhangs.
        const Mask mask(anyRect(), [&](int x, int y) { return statuses[std::abs(x + y) / stripe % 3]; });
        const PxSelection selection = mask.selection();
        return PxSetStatus(session_, s_.status, &selection, Reports::callback, &reports_);
    }

    PxStatus refine()
    {
        const std::uint8_t size = choose_.byte();
        switch (choose_.between(0, 2)) {
        case 0:
            return choose_.oneOf({PxDespeckleSelection, PxDespeckleSelectionAllClasses})(
                session_, s_.status, size, Reports::callback, &reports_);
        case 1:
            // The byte becomes a number from 0 to just under 2.
            return choose_.oneOf({PxAutoComplex, PxAutoComplexAlternative})(
                session_, s_.status, float(size) / 128, Reports::callback, &reports_);
        default:
            // Drawn even if the flag then passes null, so the bytes that follow keep their meaning
            // either way.
            const PxSelection area = anySelection();
            return PxSmoothSelection(session_, s_.status, choose_.flag() ? &area : nullptr, size,
                                     Reports::callback, &reports_);
        }
    }

    PxStatus autoFill()
    {
        const PxRect area = anyRect();
        const PxFillMode mode = choose_.oneOf({PxFillAutomatic, PxFillWithDelete, PxFillWithKeep});
        const float spread = 2 * choose_.fraction();
        return PxAutoFill(session_, s_.status, choose_.flag() ? &area : nullptr, mode, spread,
                          Reports::callback, &reports_);
    }

    PxStatus walkHistory()
    {
        if (choose_.byte() % 8 == 0)
            return PxClearUndoRedo(session_);
        using Walk = PxStatus (*)(PxSession*, PxProgressCallback, void*);
        const Walk walk = choose_.oneOf<Walk>({PxUndo, PxUndo, PxRedo});
        const bool andBack = choose_.flag();
        unsigned actions = 0;
        // Counted before the walk, because with no action to take back or redo there is no step
        // for the way back to reverse.
        check((walk == PxUndo ? PxNumAvailableUndo : PxNumAvailableRedo)(session_, &actions));
        const auto before = s_.statuses();
        const auto qualifiers = s_.statuses(PxStQualifiers);

        const PxStatus answer = walk(session_, Reports::callback, &reports_);
        require(s_.statuses(PxStQualifiers) == qualifiers, "undo and redo leave the qualifiers alone");
        if (answer != PxOk || !andBack || actions == 0)
            return answer;
        // The opposite step must restore the snapshot taken before the walk, so nothing that
        // changes statuses may come between the two.
        check((walk == PxUndo ? PxRedo : PxUndo)(session_, Reports::callback, &reports_));
        require(s_.statuses() == before,
                "a redo puts back exactly what an undo took back, and the other way");
        return PxOk;
    }

    PxStatus tune()
    {
        switch (choose_.between(0, 3)) {
        case 0:
            return PxResetAnalysisParameters(session_);
        case 1:
            return PxSetAnalysisParameters(session_, anyParameters());
        default:
            const char* name = s_.root->variables[choose_.between(0, s_.root->numVariables - 1)].name;
            // Values run from -0.25 to 1.25, so they also fall on both sides outside 0 to 1. The
            // name comes from the root's variables even when the current session is a patch.
            return PxSetVariable(session_, name, 1.5f * choose_.fraction() - 0.25f);
        }
    }

    PxStatus analyse() { return PxAnalyseImage(session_, Reports::callback, &reports_); }

    PxStatus beginPatch()
    {
        const PxSelection region = anySelection();
        const PxAnalysisParameters parameters = anyParameters();
        const bool forAnalysis = choose_.flag();
        PxSession* patch = PxBeginSubSession(session_, &region, forAnalysis,
                                             choose_.flag() ? &parameters : nullptr, nullptr, nullptr);
        if (!patch)
            return PxRefused;
        // The patch becomes the current session and joins the list, so later calls work on it and
        // may begin a further patch from it.
        sessions_.push_back(session_ = patch);
        if (forAnalysis && choose_.flag())
            check(analyse());
        return choose_.flag() ? PxPullSubSessionStatus(patch, s_.status) : PxOk;
    }

    PxStatus changeSession()
    {
        PxStatus answer = PxOk;
        // The root is never ended here, so `sessions_` keeps at least that entry and the draw
        // below always has something to pick.
        if (session_ != s_.root && choose_.flag()) {
            answer = PxEndSession(session_, nullptr, nullptr);
            // The ended session must leave the list before the next one is chosen, or a later call
            // could be made on a dead handle.
            std::erase(sessions_, session_);
        }
        session_ = sessions_[choose_.between(0, int(sessions_.size()) - 1)];
        return answer;
    }

    PxStatus exchangeStatuses()
    {
        return choose_.oneOf({PxPullSubSessionStatus, PxPushSubSessionStatus})(session_, s_.status);
    }

    PxStatus cutOut()
    {
        const PxRect bounds = anyRect();
        // `options` points at the local `bounds` and at `reports_`, so it must not be kept beyond
        // this call.
        CutOutOptions options{.bounds = choose_.flag() ? &bounds : nullptr,
                              .bandWidth = 1.5f * choose_.fraction(),
                              .blendRatio = choose_.fraction(),
                              .pixelType = choose_.between(PxPixelColour8, PxPixelColour15),
                              .reports = &reports_};
        for (int left = choose_.between(0, mostShapes); left > 0; --left)
            options.paths.push_back(anyPath());
        for (int left = choose_.between(0, mostShapes); left > 0; --left)
            options.regions.push_back(anyBlendPatch());

        if (options.pixelType == PxPixelColour8)
            return render<std::uint8_t>(options, UINT8_MAX);
        // Full scale is 65535 for `PxPixelColour16` and 32768 for the other 16-bit type, though
        // both use the same channel type.
        return render<std::uint16_t>(options, options.pixelType == PxPixelColour16 ? UINT16_MAX : 1 << 15);
    }

    template <typename Channel>
    PxStatus render(const CutOutOptions& options, int fullScale)
    {
        // Half of the draws keep scale 1, as large pictures are slow: at scale 8 a side can reach
        // 320 pixels. At scale 1 the trim can only be 0.
        const int scale = choose_.oneOf({1, 1, 1, 1, 2, 2, 4, 8});
        const auto input = enlarged<Channel>(s_.picture, scale, choose_.between(0, scale - 1), fullScale);
        // The output starts as a copy of the input, so any write by a call that does not succeed
        // shows up as a difference.
        auto output = input;
        const PxStatus answer = s_.cutOut(output, input, options);
        require(answer == PxOk || output == input, "the output changes only with PxOk");
        return answer;
    }

    /// The entries that need no session.
    PxStatus measure()
    {
        Picture source = s_.picture;
        const int divisor = choose_.oneOf({1, 2, 4, 8});
        // A picture smaller than the divisor in either direction is not scaled but has its quality
        // measured: 3 pixels wide with a divisor of 4, for example. A divisor of 1 always scales.
        if (source.width < divisor || source.height < divisor) {
            const PxImage image{source.width, source.height, source.rowBytes(), PxPixelColour8,
                                source.pixels.data()};
            std::uint8_t quality = 0;
            return PxImageQuality(&quality, &image, Reports::callback, &reports_);
        }
        // Rounds up, so that a partial last block still gets a pixel: 37 pixels at a divisor of 4
        // give 10.
        Picture small((source.width + divisor - 1) / divisor, (source.height + divisor - 1) / divisor);
        return PxScaleImage(small.width, small.height, small.rowBytes(), PxPixelColour8, small.pixels.data(),
                            source.width, source.height, source.rowBytes(), PxPixelColour8,
                            source.pixels.data(), Reports::callback, &reports_);
    }

    Choices choose_;
    // A deque leaves its elements in place as it grows, so selections from earlier masks stay
    // valid. Standing before `s_`, the masks and paths are also destroyed after it.
    std::deque<Mask> masks_;
    std::deque<std::vector<float>> paths_;
    Session s_;
    std::vector<PxSession*> sessions_{s_.root};
    PxSession* session_; ///< The one that the next call is made on.
    Reports reports_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // With one worker and a clock of our own, the same bytes always take the same path.
    const tarvik::utility::threads::ScopedCPUCount oneWorker(1);
    const SteppingClock clock;
    // `Choices` only views the fuzzer's bytes. The caller is a temporary that ends with this
    // statement, before the clock and the limit to one worker do.
    Caller(Choices({data, size})).run();
    return 0;
}
