// Prints digests of what the engine makes of some photographs. A change for speed must leave them as they
// are.
//
//   engine_digest [FOLDER]
//   engine_digest --analysis IMAGE MARKS
//
// The folder holds NAME.png with marks in NAME.trimap.png; without one a picture is made up. Everything is
// worked out with one thread and with eight, and a difference between the two is a failure. The second form
// gives only the default analysis at divisor 1, for a picture too large for the rest.

#include "interface/PxInSession.h"
#include "support/Job.h"
#include "support/Scene.h"
#include "utility/Threads.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace bench;
using namespace tarvik::utility;

constexpr int brushWidth = 12;
// The names become part of the printed labels, so renaming one changes the output even where the
// digests stay the same.
constexpr std::pair<const char*, PxBlendMethod> methods[] = {
    {"smart", PxBlendByRatio}, {"hair", PxBlendPalettes}, {"edge", PxBlendMembrane}};

/// FNV-1a.
class Digest {
public:
    // Hashes the bytes of the values as they lie in memory, so T should have no padding, and the
    // result depends on its width and byte order. Two calls in a row give the same as one call
    // over the joined values: where one ends is not recorded.
    template <typename T>
    Digest& add(const T* values, std::size_t count)
    {
        for (const std::byte byte : std::as_bytes(std::span(values, count)))
            value_ = (value_ ^ std::to_integer<std::uint64_t>(byte)) * 0x100000001B3u;
        return *this;
    }

    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xCBF29CE484222325u;
};

using Digests = std::vector<std::pair<std::string, std::uint64_t>>;

// Only the pixels count, not the width and height: a 2 x 6 and a 3 x 4 image with the same run of
// pixels would have equal digests.
template <typename Pixel>
std::uint64_t digestOf(const Image<Pixel>& image)
{
    return Digest().add(image.pixels.data(), image.pixels.size()).value();
}

// Goes row by row over the columns alone, so that whatever lies between the rows in memory stays
// out of the digest. The bounds are inclusive and need not start at 0.
template <typename T>
std::uint64_t digestOf(const Array2<T>& array)
{
    Digest digest;
    for (int row = array.lbound(0); row <= array.ubound(0); ++row)
        digest.add(rowPointer(array, row) + array.lbound(1), array.columns());
    return digest.value();
}

// The rectangle takes inclusive bounds, hence the -1: a status image 640 wide and 480 high has
// rows 0 to 479 and columns 0 to 639. With rowBytes passed along, bytes beyond the width are left
// out.
std::uint64_t digestOfStatuses(const Job& job)
{
    const PxImage& statuses = *job.statusImage();
    return digestOf(wrapArray(static_cast<std::uint8_t*>(statuses.data),
                              makeRect(0, 0, statuses.height - 1, statuses.width - 1), statuses.rowBytes));
}

// The number of points goes in ahead of each line's points, so that lines of 3 and 5 points differ
// from two lines of 4 through the same places. A point is two values, so 5 points add 10.
std::uint64_t digestOfLines(const PxSession& session)
{
    Digest digest;
    for (const PxEdgeLine& line : std::span(session.edgeLines, session.numEdgeLines))
        digest.add(&line.numPoints, 1).add(line.points, 2 * std::size_t(line.numPoints));
    return digest.value();
}

// The cast is unchecked: it holds only as long as the job's session really is a PxInSession.
const classification::KaClassification& analysisOf(const Job& job)
{
    return static_cast<const PxInSession*>(job.session())->analysis();
}

/// Which pixels share a class is a result; the classes' numbers are not.
std::uint64_t digestOfClasses(const IntArray& classMap, int classCount)
{
    // A 0 means that the class has not been met yet, which is why numbering starts at 1. Labels
    // index this directly and must lie between 0 and classCount - 1.
    std::vector<int> numbers(classCount);
    int seen = 0;
    Digest digest;
    for (const int label : classMap) {
        // Classes are renumbered in the order they are first met: 7 7 2 7 and 0 0 5 0 both become
        // 1 1 2 1, and so have the same digest.
        if (numbers[label] == 0)
            numbers[label] = ++seen;
        digest.add(&numbers[label], 1);
    }
    return digest.value();
}

// Runs the analysis itself and leaves the job analysed, which addEdits counts on for its strokes.
void addAnalysis(Digests& digests, const std::string& name, Job& job)
{
    job.analyse();
    const classification::KaClassification& analysis = analysisOf(job);
    digests.emplace_back(name + " features", digestOf(analysis.features));
    digests.emplace_back(name + " edge image", digestOf(analysis.edgeData));
    digests.emplace_back(name + " labels", digestOf(analysis.paddedLabels));
    digests.emplace_back(name + " lines", digestOfLines(*job.session()));

    // One array serves all levels, so each level must be digested before the next partition writes
    // over it.
    const IntArray classes = createArray<int, 2>(analysis.imageDomain());
    for (int level = 0; level < classification::GlobalClassification::levelCount; ++level) {
        const int count = analysis.globalClassification.partition(classes, level, {});
        digests.emplace_back(name + " classes, level " + std::to_string(level),
                             digestOfClasses(classes, count));
    }
    digests.emplace_back(name + " class map", digestOfClasses(analysis.classMap, analysis.classCount));
}

void addEdits(Digests& digests, const Scene& scene)
{
    Job job(scene.picture, 1);
    addAnalysis(digests, "default", job);
    for (const auto& [name, brush] : {std::pair("global", PxSelectGlobal), {"local", PxSelectLocal}}) {
        job.stroke(outlineStroke(scene.marks, keepMark, brushWidth), PxStForeground, brush);
        job.stroke(outlineStroke(scene.marks, deleteMark, brushWidth), PxStBackground, brush);
        digests.emplace_back(std::string(name) + " strokes", digestOfStatuses(job));
        job.autoFill();
        digests.emplace_back(std::string(name) + " strokes, filled", digestOfStatuses(job));
        digests.emplace_back(std::string(name) + " strokes, smart", digestOf(job.cutOut(PxBlendByRatio)));
        // Two strokes and the filling make three actions. Undoing them all lets the local brush
        // start from where the global one did; an action added above needs another undo here.
        for (int action = 0; action < 3; ++action)
            job.undo();
    }
}

void addCutOuts(Digests& digests, const Scene& scene, int divisor)
{
    Job job(scene.picture, divisor);
    job.analyse();
    job.paintMarks(scene.marks, PxSelectExact);
    const std::string prefix = "divisor " + std::to_string(divisor) + " ";
    digests.emplace_back(prefix + "statuses", digestOfStatuses(job));
    for (const auto& [name, method] : methods) {
        digests.emplace_back(prefix + name + " 8-bit", digestOf(job.cutOut(method)));
        // Deep cut-outs are made at divisor 1 only, so that divisor gives ten digests with the
        // statuses, and divisor 4 gives four.
        if (divisor > 1)
            continue;
        digests.emplace_back(prefix + name + " 15-bit", digestOf(job.deepCutOut(PxPixelColour15, method)));
        digests.emplace_back(prefix + name + " 16-bit", digestOf(job.deepCutOut(PxPixelColour16, method)));
    }
}

Digests digestsOf(const Scene& scene, int threadCount)
{
    // The thread count holds until this function returns, and so for all the jobs below. The order
    // of the digests does not depend on it, so that two lists can be compared as they are.
    const threads::ScopedCPUCount processors(threadCount);
    Digests digests;
    addEdits(digests, scene);
    // Narrow and wide edges take different paths through the filters.
    for (const PxAnalysisParameters parameters :
         {PxAnalysisParameters{0.8f, 1, 2, 0}, {0.3f, 6, 0, 1}, {0.5f, 9, 1, 2}}) {
        // The label tells the parameter sets apart by their edge width alone, so a further set
        // needs a width of its own.
        Job job(scene.picture, 1, &parameters);
        addAnalysis(digests, "width " + std::to_string(parameters.edgeWidth), job);
    }
    addCutOuts(digests, scene, 1);
    addCutOuts(digests, scene, 4);
    return digests;
}

void print(const std::string& picture, const Scene& scene)
{
    const Digests digests = digestsOf(scene, 8);
    for (const auto& [name, digest] : digests)
        std::printf("%016" PRIx64 "  %s: %s\n", digest, picture.c_str(), name.c_str());
    // The digests are out before the slower check with one thread, and so remain to be read if
    // that check throws.
    std::fflush(stdout);
    if (digestsOf(scene, 1) != digests)
        throw std::runtime_error(picture + ": one thread and eight give different results");
}

void printAnalysis(const std::filesystem::path& image, const std::filesystem::path& marks)
{
    const Scene scene = readScene(image, marks);
    const auto digestsWith = [&](int threadCount) {
        // Declared ahead of the job, the count outlasts it, and it ends with each call, so that
        // the run with eight threads does not affect the run with one.
        const threads::ScopedCPUCount processors(threadCount);
        Digests digests;
        Job job(scene.picture, 1);
        addAnalysis(digests, "default", job);
        return digests;
    };
    const Digests digests = digestsWith(8);
    const std::string picture = image.stem().string();
    for (const auto& [name, digest] : digests)
        std::printf("%016" PRIx64 "  %s: %s\n", digest, picture.c_str(), name.c_str());
    std::fflush(stdout);
    if (digestsWith(1) != digests)
        throw std::runtime_error(picture + ": one thread and eight give different results");
}

void printFolder(const std::filesystem::path& folder)
{
    // The set sorts the names, since a directory is listed in no particular order and the output
    // of two runs is to be compared line by line.
    std::set<std::string> names;
    for (const std::filesystem::directory_entry& file : std::filesystem::directory_iterator(folder)) {
        // Two stems are taken off: cat.trimap.png becomes cat.trimap and then cat.
        if (file.path().string().ends_with(".trimap.png"))
            names.insert(file.path().stem().stem());
    }
    if (names.empty())
        throw std::runtime_error("No NAME.trimap.png in " + folder.string());
    for (const std::string& name : names)
        print(name, readScene(folder / (name + ".png"), folder / (name + ".trimap.png")));
}

} // namespace

int main(int argc, char** argv)
{
    // The digests are printed with printf, which the state of std::cout does not touch.
    std::cout.setstate(std::ios::failbit); // silences the engine's trace
    try {
        if (argc == 4 && std::string(argv[1]) == "--analysis")
            printAnalysis(argv[2], argv[3]);
        else if (argc > 1)
            printFolder(argv[1]);
        else
            print("made up", madeUpScene());
        return EXIT_SUCCESS;
    } catch (const std::exception& error) {
        // The first failure ends the run, so the pictures after it are not digested.
        std::fprintf(stderr, "engine_digest: %s\n", error.what());
        return EXIT_FAILURE;
    }
}
