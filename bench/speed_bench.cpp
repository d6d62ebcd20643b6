// Measures the engine against its targets, and prints the table of docs/performance.md.
//
//   speed_bench [PICTURE MARKS] [--only
//   analyse|edit|job|hair|big|growth|cancel|waits|large|waits1|patch|patch1|peak|peak1]
//               [--once] [--trace] [--cut-out smart|edge|forced|hair]
//
// `--cut-out` keeps to one of the cut-outs of waits and waits1; hair comes in waits1 alone, unless asked for.
// The picture is resized for each row; without one a picture is made up. A figure is the median of three
// runs, each in a new process. Times are those inside the engine; peaks include the caller's images.
// The rows of waits1, patch1 and peak1, at 1:1 on 100 MP, take minutes and gigabytes, and come only when
// asked for.
// `--trace` writes each progress report of the waits to the standard error, with its time from the call.
// Those of large, at 1:1 on 48 and 100 MP, take minutes too.

#include "support/Job.h"
#include "support/Process.h"
#include "support/Room.h"
#include "support/Scene.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <malloc.h>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

struct Size {
    int width;
    int height;
};

constexpr Size halfMegapixel{816, 612};
constexpr Size quarterOfThreeMegapixels{1000, 750};
constexpr Size threeMegapixels{2000, 1500};
constexpr Size fourMegapixels{2310, 1732};
constexpr Size twentyFourMegapixels{6000, 4000};
constexpr Size fortyEightMegapixels{8000, 6000};
constexpr Size hundredMegapixels{10000, 10000};

constexpr PxAnalysisParameters narrowestEdges{0.49f, 1, 1, 1};
constexpr PxAnalysisParameters threeMegapixelDefaults{0.49f, 5, 1, 1};
constexpr int brushWidth = 40;
constexpr int hairPatchSide = 1000;

constexpr std::pair<const char*, PxBlendMethod> methods[] = {
    {"smart", PxBlendByRatio}, {"hair", PxBlendPalettes}, {"edge", PxBlendMembrane}};

// ---- The work ---------------------------------------------------------------------------------------

/// A square in the picture, about that pixel of `mark` which is nearest to the middle.
PxRect squareAround(const GreyImage& marks, std::uint8_t mark, int side)
{
    const auto offCentre = [&](int x, int y) {
        return std::abs(2 * x - marks.width) + std::abs(2 * y - marks.height);
    };
    int bestX = 0, bestY = 0;
    for (int y = 0; y < marks.height; ++y) {
        for (int x = 0; x < marks.width; ++x) {
            if (marks.at(x, y) == mark && offCentre(x, y) < offCentre(bestX, bestY))
                std::tie(bestX, bestY) = std::pair(x, y);
        }
    }
    return {std::clamp(bestX - side / 2, 0, marks.width - side),
            std::clamp(bestY - side / 2, 0, marks.height - side), side, side};
}

/// The square of `side` picture pixels, in working pixels at `divisor`, that holds the most of the scarcer of
/// Keep and Delete. Hair needs both.
PxRect hairPatch(const Scene& scene, int side = hairPatchSide, int divisor = 0)
{
    constexpr int placeStep = 200, sampleStep = 20;
    if (divisor == 0)
        divisor = defaultDivisor(scene.picture);
    PxRect best{};
    int bestCount = -1;
    for (int top = 0; top + side <= scene.marks.height; top += placeStep) {
        for (int left = 0; left + side <= scene.marks.width; left += placeStep) {
            std::array<int, 256> counts{};
            for (int y = top; y < top + side; y += sampleStep) {
                for (int x = left; x < left + side; x += sampleStep)
                    ++counts[scene.marks.at(x, y)];
            }
            if (const int count = std::min(counts[keepMark], counts[deleteMark]); count > bestCount) {
                best = {left / divisor, top / divisor, side / divisor, side / divisor};
                bestCount = count;
            }
        }
    }
    return best;
}

/// A job in which a local Keep stroke has gone round the inside of the object.
class Editing : public Job {
public:
    explicit Editing(const Scene& scene, const PxAnalysisParameters* parameters = nullptr)
        : Job(scene.picture, 1, parameters), marks_(scene.marks),
          outside_(outlineStroke(scene.marks, deleteMark, brush()))
    {
        analyse();
        stroke(outlineStroke(marks_, keepMark, brush()), PxStForeground, PxSelectLocal);
    }

    /// Undoes all but the Keep stroke.
    Editing& rewind()
    {
        for (unsigned actions = 0; PxNumAvailableUndo(session(), &actions) == PxOk && actions > 1;)
            undo();
        return *this;
    }

    /// A local Delete stroke round the object, with Auto complex.
    void deleteAllRound() { stroke(outside_, PxStBackground, PxSelectLocal); }

    /// The part of that stroke which lies in a square.
    void deleteWithin(int side)
    {
        const PxRect area = squareAround(marks_, deleteMark, side);
        stroke({area.x, area.y, side, side, outside_.rowBytes(), PxPixelByte, &outside_.at(area.x, area.y)},
               PxStBackground, PxSelectLocal);
    }

private:
    int brush() const { return brushWidth * marks_.width / threeMegapixels.width; }

    const GreyImage& marks_;
    GreyImage outside_;
};

/// A job that is ready to be cut out by the scene's marks.
class Marked : public Job {
public:
    explicit Marked(const Scene& scene) : Marked(scene, defaultDivisor(scene.picture), nullptr) {}

    Marked(const Scene& scene, int divisor, const PxAnalysisParameters* parameters)
        : Job(scene.picture, divisor, parameters)
    {
        analyse();
        paintMarks(scene.marks, PxSelectExact);
    }
};

double secondsOf(Job& job, const std::function<void()>& step)
{
    job.resetTimings();
    step();
    return job.timings().total();
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// The longest that a request to cancel `step` can wait: the longest time without a progress report, plus the
/// time that the engine takes to give up halfway, until it returns. `prepare` is called before each of the
/// two runs.
double cancelLatency(const std::function<Job&()>& prepare, const std::function<void(Job&)>& step)
{
    double longestSilence = 0;
    int reports = 0;
    Job& finishing = prepare();
    Clock::time_point lastReport = Clock::now();
    finishing.listen([&] {
        longestSilence = std::max(longestSilence, secondsSince(std::exchange(lastReport, Clock::now())));
        ++reports;
        return false;
    });
    step(finishing);
    finishing.listen({});

    Job& cancelled = prepare();
    cancelled.listen([&, reportsLeft = reports / 2]() mutable {
        lastReport = Clock::now();
        return --reportsLeft <= 0;
    });
    try {
        step(cancelled);
    } catch (const Cancelled&) {
        // As asked. A run that is much quicker than the first may finish instead.
    }
    // Until the engine returns: the job's own copy of the picture is freed after that.
    const double givingUp = std::chrono::duration<double>(cancelled.lastReturn() - lastReport).count();
    cancelled.listen({});
    return longestSilence + givingUp;
}

/// Seconds, processor seconds and the peak of the process, for cutting the whole scene out by `method`.
Figures timeCutOut(const Scene& scene, PxBlendMethod method)
{
    Marked job(scene);
    const double processorBefore = processorSeconds();
    const double seconds = secondsOf(job, [&] { job.cutOut(method); });
    return {seconds, processorSeconds() - processorBefore, peakMegabytes()};
}

/// Where the yardstick of cutOutPeak() lies, seen from outside so that the copy is made.
const ColourImage* volatile yardstick = nullptr;

/// The resident memory that cutting the scene out by `method` at `divisor` adds at its peak, and what a copy
/// of the picture adds in the same process, the yardstick of four bytes a pixel.
Figures cutOutPeak(const Scene& scene, int divisor, PxBlendMethod method)
{
    Marked job(scene, divisor, nullptr);
    double resident = restartResidentPeak();
    ColourImage copy = scene.picture;
    yardstick = &copy;
    const double picture = peakAddedSince(resident);
    copy = {};
    resident = restartResidentPeak();
    job.cutOut(method);
    return {peakAddedSince(resident), picture};
}

/// What a user sees of a long step: the longest wait between two progress reports, from the engine's call on;
/// the longest time that the bar's percentage stands still, from the call to the return; how often the bar
/// went back; and the time to cancel counted as cancelLatency() counts it.
struct Waits {
    double longest = 0;
    double still = 0;
    int backwards = 0;
    double cancel = 0;
};

/// Set by `--trace`: waitsOf() then writes each report of its first run to the standard error, with the time
/// since the call.
bool tracing = false;

Waits waitsOf(Job& job, const std::function<void()>& step)
{
    Waits waits;
    Clock::time_point called = Clock::now(), lastReport = called, lastMove = lastReport;
    int reports = 0, lastPercent = -1;
    job.beforeEachCall([&] { called = lastReport = lastMove = Clock::now(); });
    job.listen([&] {
        const Clock::time_point now = Clock::now();
        if (tracing)
            std::fprintf(stderr, "%.3f s %d %%\n", std::chrono::duration<double>(now - called).count(),
                         job.lastPercent());
        waits.longest = std::max(waits.longest, std::chrono::duration<double>(now - lastReport).count());
        lastReport = now;
        if (job.lastPercent() != lastPercent) {
            waits.still = std::max(waits.still, std::chrono::duration<double>(now - lastMove).count());
            lastMove = now;
        }
        waits.backwards += job.lastPercent() < lastPercent;
        lastPercent = job.lastPercent();
        ++reports;
        return false;
    });
    step();
    waits.still = std::max(waits.still, std::chrono::duration<double>(job.lastReturn() - lastMove).count());

    job.listen([&, reportsLeft = reports / 2]() mutable {
        lastReport = Clock::now();
        return --reportsLeft <= 0;
    });
    try {
        step();
    } catch (const Cancelled&) {
        // As asked. A run that is much quicker than the first may finish instead.
    }
    waits.cancel = waits.longest + std::chrono::duration<double>(job.lastReturn() - lastReport).count();
    job.listen({});
    job.beforeEachCall({});
    return waits;
}

/// How the bar behaves during an analysis at divisor 1: the longest time that its percentage stands still,
/// from the start to the end; how often it goes back; and the longest that a request to cancel can wait, as
/// cancelLatency() measures it. A second analysis of one job would have nothing to do, so each is fresh.
Figures analysisWaits(const Scene& scene)
{
    std::optional<Job> job;
    job.emplace(scene.picture, 1);
    const Clock::time_point start = Clock::now();
    Clock::time_point lastReport = start, lastMove = start;
    double longestStill = 0, longestSilence = 0;
    int percent = 0, backwards = 0, reports = 0;
    job->listen([&] {
        const int now = job->lastPercent();
        if (now != percent) {
            longestStill = std::max(longestStill, secondsSince(lastMove));
            lastMove = Clock::now();
            backwards += now < percent;
            percent = now;
        }
        longestSilence = std::max(longestSilence, secondsSince(std::exchange(lastReport, Clock::now())));
        ++reports;
        return false;
    });
    job->analyse();
    longestStill = std::max(longestStill, secondsSince(lastMove));
    longestSilence = std::max(longestSilence, secondsSince(lastReport));

    job.emplace(scene.picture, 1);
    const double mappedBefore = megabytesMapped();
    double mappedWhenCancelled = 0;
    job->listen([&, reportsLeft = reports / 2]() mutable {
        lastReport = Clock::now();
        if (--reportsLeft > 0)
            return false;
        mappedWhenCancelled = megabytesMapped();
        return true;
    });
    try {
        job->analyse();
    } catch (const Cancelled&) {
        // As asked.
    }
    const double givingUp = secondsSince(lastReport);
    return {longestStill,
            static_cast<double>(backwards),
            longestSilence + givingUp,
            mappedBefore,
            mappedWhenCancelled,
            megabytesMapped()};
}

/// Has every thread that starts from now on allocate from the main arena, as the application's threads do
/// under a cap of the address space. In a process of its own, before the engine starts any.
void shareOneArena()
{
    ::mallopt(M_ARENA_MAX, 1);
}

/// A forced edge along the top of what is kept, in working pixels.
std::vector<float> topOfKeep(const GreyImage& marks, int divisor)
{
    constexpr int points = 40;
    std::vector<float> path;
    for (int k = 1; k < points; ++k) {
        const int x = k * marks.width / points;
        for (int y = 0; y < marks.height; ++y) {
            if (marks.at(x, y) == keepMark) {
                path.insert(path.end(), {float(x / divisor), float(y / divisor)});
                break;
            }
        }
    }
    return path;
}

Figures timeAnalysis(const Scene& scene, const PxAnalysisParameters* parameters)
{
    Job job(scene.picture, 1, parameters);
    job.analyse();
    return {job.timings().analyse, peakMegabytes()};
}

/// Seconds for: analysis, stroke, undo and redo, Auto fill, and each of the `methods`.
Figures timeStages(const Scene& scene)
{
    Editing editing(scene, &threeMegapixelDefaults);
    Figures seconds{editing.timings().analyse};
    seconds.push_back(secondsOf(editing, [&] { editing.deleteAllRound(); }));
    seconds.push_back(secondsOf(editing, [&] { editing.undo(), editing.redo(); }));
    seconds.push_back(secondsOf(editing, [&] { editing.autoFill(); }));

    Marked marked(scene, 1, &threeMegapixelDefaults);
    for (const auto& method : methods)
        seconds.push_back(secondsOf(marked, [&] { marked.cutOut(method.second); }));
    return seconds;
}

// ---- The table --------------------------------------------------------------------------------------

std::string format(const char* pattern, double figure)
{
    char text[32];
    std::snprintf(text, sizeof text, pattern, figure);
    return text;
}

std::string inSeconds(double seconds)
{
    return format("%.2f s", seconds);
}

std::string inMilliseconds(double seconds)
{
    return format("%.1f ms", seconds * 1000);
}

std::string inMegabytes(double megabytes)
{
    return format("%.0f MB", megabytes);
}

void printRow(const std::string& work, const std::string& target, const std::string& measured)
{
    std::printf("| %s | %s | %s |\n", work.c_str(), target.c_str(), measured.c_str());
    std::fflush(stdout);
}

class Table {
public:
    /// `cutOut` names the only cut-out of the waits, or is empty for all of them.
    Table(Scene scene, int runs, std::string cutOut)
        : scene_(std::move(scene)), runs_(runs), cutOut_(std::move(cutOut))
    {}

    void analysisRows() const
    {
        const Figures usual =
            measure(threeMegapixels, [](const Scene& scene) { return timeAnalysis(scene, nullptr); });
        printRow("Analyse, 3 MP at divisor 1", "0.8 s, 200 MB",
                 inSeconds(usual[0]) + ", " + inMegabytes(usual[1]));
        const Figures narrow =
            measure(fourMegapixels, [](const Scene& scene) { return timeAnalysis(scene, &narrowestEdges); });
        printRow("Analyse, 4 MP at edge width 1", "700 MB",
                 inSeconds(narrow[0]) + ", " + inMegabytes(narrow[1]));
    }

    void editingRows() const
    {
        const Figures seconds = measure(threeMegapixels, [](const Scene& scene) {
            Editing job(scene);
            Figures figures;
            for (const int side : {200, 1000}) {
                figures.push_back(secondsOf(job, [&] { job.deleteWithin(side); }));
                job.undo();
            }
            figures.push_back(secondsOf(job, [&] { job.deleteAllRound(); }));
            figures.push_back(secondsOf(job, [&] { job.undo(); }));
            figures.push_back(secondsOf(job, [&] { job.redo(); }));
            figures.push_back(secondsOf(job, [&] { job.autoFill(); }));
            return figures;
        });
        printRow("Local stroke with Auto complex, 3 MP: 200 pixels across", "50 ms",
                 inMilliseconds(seconds[0]));
        printRow("The same, 1000 pixels across", "50 ms", inMilliseconds(seconds[1]));
        printRow("The same, all round the object", "50 ms", inMilliseconds(seconds[2]));
        printRow("Undo; redo of that", "50 ms",
                 inMilliseconds(seconds[3]) + "; " + inMilliseconds(seconds[4]));
        printRow("Auto fill, 3 MP", "100 ms", inMilliseconds(seconds[5]));
    }

    void wholeJobRows() const
    {
        const Figures small = measure(halfMegapixel, timeWholeJob);
        printRow("Whole job by trimap, smart, 0.5 MP", "0.3 s", inSeconds(small[0]));
        const Figures large = measure(twentyFourMegapixels, timeWholeJob);
        printRow("Whole job by trimap, smart, 24 MP", "1.5 s, 600 MB",
                 inSeconds(large[0]) + ", " + inMegabytes(large[1]));
    }

    void hairRows() const
    {
        const Figures whole = measure(halfMegapixel, [](const Scene& scene) {
            Marked job(scene);
            return Figures{secondsOf(job, [&] { job.cutOut(PxBlendPalettes); })};
        });
        printRow("Hair over the whole of 0.5 MP", "1 s", inSeconds(whole[0]));

        const Figures patch = measure(twentyFourMegapixels, [](const Scene& scene) {
            Marked job(scene);
            job.cutOut(PxBlendByRatio);
            const double smartPeak = peakMegabytes();
            const double seconds = secondsOf(job, [&] { job.cutOut(PxBlendPalettes, hairPatch(scene)); });
            return Figures{seconds, peakMegabytes() - smartPeak};
        });
        printRow("Hair patch of 1000 x 1000 in 24 MP", "2 s, 150 MB more than smart",
                 inSeconds(patch[0]) + ", " + inMegabytes(patch[1]) + " more");
    }

    /// Hair over the whole of large pictures, beside the smart job on the same pixels.
    void bigHairRows() const
    {
        const auto cutOutBy = [](PxBlendMethod method) {
            return [method](const Scene& scene) { return timeCutOut(scene, method); };
        };
        const auto figures = [](const Figures& run) {
            return inSeconds(run[0]) + ", " + inSeconds(run[1]) + " processor, " + inMegabytes(run[2]);
        };
        const std::pair<const char*, Size> sizes[] = {{"24", twentyFourMegapixels},
                                                      {"48", fortyEightMegapixels}};
        for (const auto& [name, size] : sizes) {
            const Figures smart = measure(size, cutOutBy(PxBlendByRatio));
            const Figures hair = measure(size, cutOutBy(PxBlendPalettes));
            printRow(std::string("Hair over the whole of ") + name + " MP; smart",
                     size.width == fortyEightMegapixels.width ? "1.2 GB, half the time of the release before"
                                                              : "half the time of the release before",
                     figures(hair) + "; " + figures(smart));
        }

        const Figures hundred = measure(hundredMegapixels, [](const Scene& scene) {
            Figures run = timeCutOut(scene, PxBlendPalettes);
            Marked job(scene);
            const Waits waits = waitsOf(job, [&] { job.cutOut(PxBlendPalettes); });
            run.insert(run.end(), {waits.longest, waits.cancel, double(waits.backwards), waits.still});
            return run;
        });
        printRow("Hair over the whole of 100 MP", "2.5 GB", figures(hundred));
        printRow("Longest wait; cancel: hair over the whole of 100 MP", "1 s; 0.3 s",
                 inSeconds(hundred[3]) + "; " + inSeconds(hundred[4]) +
                     format(", %.0f steps back", hundred[5]));
        printRow("Longest the bar stands still: hair over the whole of 100 MP", "1 s", inSeconds(hundred[6]));
    }

    void growthRows() const
    {
        std::vector<std::string> stages{"analyse", "stroke all round", "undo and redo", "Auto fill"};
        for (const auto& method : methods)
            stages.push_back(method.first);
        const Figures small = measure(quarterOfThreeMegapixels, timeStages);
        const Figures large = measure(threeMegapixels, timeStages);
        for (std::size_t i = 0; i < stages.size(); ++i) {
            printRow("From 0.75 to 3 MP: " + stages[i], "5 times",
                     format("%.1f times (", large[i] / small[i]) + inMilliseconds(large[i]) + ")");
        }
    }

    void cancellingRows() const
    {
        const Figures editing = measure(threeMegapixels, [](const Scene& scene) {
            std::optional<Job> fresh;
            const double analysis =
                cancelLatency([&]() -> Job& { return fresh.emplace(scene.picture, 1); }, &Job::analyse);
            Editing job(scene);
            const auto rewound = [&]() -> Job& { return job.rewind(); };
            return Figures{analysis, cancelLatency(rewound, [&](Job&) { job.deleteAllRound(); }),
                           cancelLatency(rewound, &Job::autoFill)};
        });
        printRow("Cancel analysis, 3 MP", "0.3 s", inSeconds(editing[0]));
        printRow("Cancel a stroke; Auto fill, 3 MP", "0.3 s",
                 inSeconds(editing[1]) + "; " + inSeconds(editing[2]));

        const Figures cuttingOut = measure(threeMegapixels, [](const Scene& scene) {
            Marked job(scene);
            Figures figures;
            for (const auto& method : methods)
                figures.push_back(
                    cancelLatency([&]() -> Job& { return job; }, [&](Job&) { job.cutOut(method.second); }));
            return figures;
        });
        for (std::size_t i = 0; i < cuttingOut.size(); ++i)
            printRow(std::string("Cancel ") + methods[i].first + " over the whole of 3 MP", "0.3 s",
                     inSeconds(cuttingOut[i]));
    }

    void largeRows() const
    {
        const Figures analysis =
            measure(fortyEightMegapixels, [](const Scene& scene) { return timeAnalysis(scene, nullptr); });
        printRow("Analyse, 48 MP at divisor 1", "half of before, no more memory",
                 inSeconds(analysis[0]) + ", " + inMegabytes(analysis[1]));
        const Figures waits = measure(hundredMegapixels, analysisWaits);
        printRow("Analyse, 100 MP at divisor 1: longest the bar stands still; times it goes back", "1 s; 0",
                 inSeconds(waits[0]) + format("; %.0f", waits[1]));
        printRow("Cancel analysis, 100 MP", "0.3 s", inSeconds(waits[2]));
        // What the analysis had built by its cancel, most of which earlier builds kept until the next
        // analysis.
        printRow("Analysis of 100 MP at divisor 1 cancelled halfway: address space before it, when "
                 "cancelled, after it",
                 "as before it",
                 inMegabytes(waits[3]) + ", " + inMegabytes(waits[4]) + ", " + inMegabytes(waits[5]));
    }

    /// A hair patch previewed, and cut out with the rest of the picture, at the divisor that the application
    /// chooses: the longest wait between two reports, the time to cancel at the middle report, and the
    /// longest the bar stands still.
    void patchRows() const
    {
        hairPatchWaits(twentyFourMegapixels, 3000, 0);
        hairPatchWaits(hundredMegapixels, 4500, 0);
    }

    /// The same at 1:1.
    void patchRowsAtFullSize() const
    {
        hairPatchWaits(twentyFourMegapixels, 3000, 1);
        hairPatchWaits(hundredMegapixels, 4500, 1);
    }

    /// What a cut-out adds to the memory of the process, smart and hair, at 1:8 on 100 MP and at 1:1 on 24.
    void peakRows() const
    {
        peakRowsAt(hundredMegapixels, 8);
        peakRowsAt(twentyFourMegapixels, 1);
    }

    /// The same at 1:1 on 100 MP.
    void peakRowsAtFullSize() const { peakRowsAt(hundredMegapixels, 1); }

    void waitingRows() const { waitingRowsAt(0); }
    void waitingRowsAtFullSize() const { waitingRowsAt(1); }

private:
    /// At the divisor that the application chooses, or at `divisor`.
    void waitingRowsAt(int divisor) const
    {
        const std::vector<std::string> cutOuts =
            cutOut_.empty() ? divisor == 1 ? std::vector<std::string>{"smart", "edge", "forced", "hair"}
                                           : std::vector<std::string>{"smart", "edge", "forced"}
                            : std::vector{cutOut_};
        const Figures figures = measure(hundredMegapixels, [divisor, &cutOuts](const Scene& scene) {
            Marked job(scene, divisor ? divisor : defaultDivisor(scene.picture), nullptr);
            const std::vector<float> edge =
                topOfKeep(scene.marks, divisor ? divisor : defaultDivisor(scene.picture));
            const std::vector<PxVectorPath> paths{{edge.data(), int(edge.size() / 2), 4}};
            const std::map<std::string, std::function<void()>> steps{
                {"smart", [&] { job.cutOut(PxBlendByRatio); }},
                {"edge", [&] { job.cutOut(PxBlendMembrane); }},
                {"forced", [&] { job.cutOut(PxBlendByRatio, paths); }},
                {"hair", [&] { job.cutOut(PxBlendPalettes); }}};
            Figures figures;
            for (const std::string& name : cutOuts) {
                const Waits waits = waitsOf(job, steps.at(name));
                figures.insert(figures.end(),
                               {waits.longest, waits.cancel, double(waits.backwards), waits.still});
            }
            return figures;
        });
        const std::map<std::string, const char*> titles{
            {"smart", "smart"}, {"edge", "edge"}, {"forced", "smart with forced edges"}, {"hair", "hair"}};
        const std::string at = divisor == 1 ? " at 1:1" : "";
        for (std::size_t i = 0; i < cutOuts.size(); ++i) {
            const char* const name = titles.at(cutOuts[i]);
            printRow(std::string("Longest wait; cancel: ") + name + " over the whole of 100 MP" + at,
                     "1 s; 0.3 s",
                     inSeconds(figures[4 * i]) + "; " + inSeconds(figures[4 * i + 1]) +
                         format(", %.0f steps back", figures[4 * i + 2]));
            printRow(std::string("Longest the bar stands still: ") + name + " over the whole of 100 MP" + at,
                     "1 s", inSeconds(figures[4 * i + 3]));
        }
    }

    void peakRowsAt(Size size, int divisor) const
    {
        const auto peakBy = [divisor](PxBlendMethod method) {
            return [divisor, method](const Scene& scene) { return cutOutPeak(scene, divisor, method); };
        };
        const Figures smart = measure(size, peakBy(PxBlendByRatio));
        const Figures hair = measure(size, peakBy(PxBlendPalettes));
        const auto figures = [](const Figures& run) {
            return inMegabytes(run[0]) + format(" (%.1f pictures)", run[0] / run[1]);
        };
        printRow("Memory that a cut-out adds at its peak, " +
                     format("%.0f", double(size.width) * size.height / 1e6) +
                     format(" MP at 1:%.0f", divisor) + ": smart; hair",
                 "beside a copy of the picture, " + inMegabytes(smart[1]),
                 figures(smart) + "; " + figures(hair));
    }

    /// The waits of a square hair patch of `side` picture pixels, previewed and cut out with the rest, after
    /// strokes of the Local brush along the marks, in a process whose threads share one allocation arena.
    void hairPatchWaits(Size size, int side, int divisor) const
    {
        const Figures figures = measure(size, [side, divisor](const Scene& scene) {
            const int working = divisor ? divisor : defaultDivisor(scene.picture);
            // As the application does under a cap of the address space, where the hair patch is slowest.
            shareOneArena();
            Job job(scene.picture, working);
            job.analyse();
            job.paintMarks(scene.marks, PxSelectLocal);
            const PxRect patch = hairPatch(scene, side, working);
            Figures figures;
            for (const bool isPreview : {true, false}) {
                const Waits waits = waitsOf(job, [&] {
                    if (isPreview)
                        job.preview(PxBlendPalettes, patch);
                    else
                        job.cutOut(PxBlendPalettes, patch);
                });
                figures.insert(figures.end(),
                               {waits.longest, waits.cancel, double(waits.backwards), waits.still});
            }
            return figures;
        });
        const std::string patch = format("%.0f", side) + " x " + format("%.0f", side) + " hair patch in " +
                                  format("%.0f", double(size.width) * size.height / 1e6) + " MP" +
                                  (divisor == 1 ? " at 1:1" : "");
        const char* const steps[] = {"preview of a ", "cut-out with a "};
        for (std::size_t i = 0; i < 2; ++i) {
            printRow(std::string("Longest wait; cancel; longest the bar stands still: ") + steps[i] + patch,
                     "1 s; 0.3 s; 1 s",
                     inSeconds(figures[4 * i]) + "; " + inSeconds(figures[4 * i + 1]) + "; " +
                         inSeconds(figures[4 * i + 3]) + format(", %.0f steps back", figures[4 * i + 2]));
        }
    }

    static Figures timeWholeJob(const Scene& scene)
    {
        Marked job(scene);
        job.cutOut(PxBlendByRatio);
        return {job.timings().total(), peakMegabytes()};
    }

    /// The medians of the figures that `work` gives for the scene at `size`.
    Figures measure(Size size, const std::function<Figures(const Scene&)>& work) const
    {
        const Scene scene = resized(scene_, size.width, size.height);
        std::vector<Figures> runs;
        for (int run = 0; run < runs_; ++run)
            runs.push_back(inOwnProcess([&] { return work(scene); }));

        Figures medians;
        for (std::size_t i = 0; i < runs.front().size(); ++i) {
            std::ranges::sort(runs, {}, [i](const Figures& figures) { return figures[i]; });
            medians.push_back(runs[runs.size() / 2][i]);
        }
        return medians;
    }

    Scene scene_;
    int runs_;
    std::string cutOut_;
};

constexpr std::pair<const char*, void (Table::*)() const> sections[] = {
    {"analyse", &Table::analysisRows},  {"edit", &Table::editingRows},
    {"job", &Table::wholeJobRows},      {"hair", &Table::hairRows},
    {"big", &Table::bigHairRows},       {"growth", &Table::growthRows},
    {"cancel", &Table::cancellingRows}, {"waits", &Table::waitingRows},
    {"large", &Table::largeRows},       {"waits1", &Table::waitingRowsAtFullSize},
    {"patch", &Table::patchRows},       {"patch1", &Table::patchRowsAtFullSize},
    {"peak", &Table::peakRows},         {"peak1", &Table::peakRowsAtFullSize}};

/// Minutes and gigabytes: only when asked for.
constexpr const char* askedForOnly[] = {"waits1", "patch1", "peak1"};

void run(std::vector<std::string> words)
{
    const int runs = std::erase(words, "--once") > 0 ? 1 : 3;
    tracing = std::erase(words, "--trace") > 0;
    const auto valueOf = [&](const char* name) {
        std::string value;
        if (const auto option = std::ranges::find(words, name); words.end() - option >= 2) {
            value = option[1];
            words.erase(option, option + 2);
        }
        return value;
    };
    const std::string only = valueOf("--only"), cutOut = valueOf("--cut-out");
    const auto isWanted = [&](const auto& section) {
        return only.empty()
                   ? std::ranges::find(askedForOnly, std::string(section.first)) == std::end(askedForOnly)
                   : only == section.first;
    };
    if ((!words.empty() && words.size() != 2) || std::ranges::none_of(sections, isWanted) ||
        (!cutOut.empty() && cutOut != "smart" && cutOut != "edge" && cutOut != "forced" && cutOut != "hair"))
        throw std::invalid_argument(
            "usage: speed_bench [PICTURE MARKS] [--only "
            "analyse|edit|job|hair|big|growth|cancel|waits|large|waits1|patch|patch1|peak|peak1] "
            "[--once] [--trace] [--cut-out smart|edge|forced|hair]");

    const Table table(words.empty() ? madeUpScene() : readScene(words[0], words[1]), runs, cutOut);
    std::printf("| Work | Target | Measured |\n|---|---|---|\n");
    for (const auto& section : sections) {
        if (isWanted(section))
            (table.*section.second)();
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::cout.setstate(std::ios::failbit); // silences the engine's trace
    try {
        run({argv + 1, argv + argc});
        return EXIT_SUCCESS;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return EXIT_FAILURE;
    }
}
