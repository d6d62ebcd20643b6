// Cuts one photograph out by given marks, as the application would, and says how long the engine took.

#include "support/Job.h"
#include "support/Png.h"
#include "support/Process.h"
#include "support/Room.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr char usage[] = R"(usage: cutout_bench IMAGE MARKS OUT.png [--method smart|hair|edge]
           [--brush exact|local|global] [--auto-fill] [--divisor 1|2|4|8] [--threads N]
MARKS is a grey PNG of the image's size: 255 Keep, 0 Delete, 128 Blend, 64 unassigned.
)";

// An empty divisor or threads means that none was given: run then takes the divisor from
// bench::defaultDivisor for the picture at hand, and sets no limit on the processors.
struct Options {
    std::string image;
    std::string marks;
    std::string output;
    PxBlendMethod method = PxBlendByRatio;
    PxSelectMode brush = PxSelectExact;
    bool autoFill = false;
    std::optional<int> divisor;
    std::optional<int> threads;
};

// Callers name T themselves, since it cannot be deduced from a braced list. A word that is not
// among the choices throws std::invalid_argument, which main answers with the usage text.
template <typename T>
T choose(const std::string& word, const std::map<std::string, T>& choices)
{
    const auto found = choices.find(word);
    if (found == choices.end())
        throw std::invalid_argument("Not a possible value: " + word);
    return found->second;
}

int positiveNumber(const std::string& word)
{
    // The start at 0 matters: from_chars leaves number alone when it finds no digits or too large
    // a value, so an empty word and 99999999999 both fail the test for less than 1.
    int number = 0;
    const char* end = word.data() + word.size();
    // Parsing has to stop at the very end of the word, or "8x" would pass as 8.
    if (std::from_chars(word.data(), end, number).ptr != end || number < 1)
        throw std::invalid_argument("Not a positive number: " + word);
    return number;
}

void setOption(Options& options, const std::string& name, const std::string& value)
{
    if (name == "--method")
        options.method = choose<PxBlendMethod>(
            value, {{"smart", PxBlendByRatio}, {"hair", PxBlendPalettes}, {"edge", PxBlendMembrane}});
    else if (name == "--brush")
        options.brush = choose<PxSelectMode>(
            value, {{"exact", PxSelectExact}, {"local", PxSelectLocal}, {"global", PxSelectGlobal}});
    else if (name == "--divisor")
        options.divisor = choose<int>(value, {{"1", 1}, {"2", 2}, {"4", 4}, {"8", 8}});
    else if (name == "--threads")
        options.threads = positiveNumber(value);
    else
        throw std::invalid_argument("Unknown option: " + name);
}

// Files and options may be mixed; only the order of the files among themselves counts. An option
// given twice keeps its last value.
Options readOptions(const std::vector<std::string>& words)
{
    Options options;
    std::vector<std::string> files;
    // An option with a value moves word on inside the loop, and the check against the end there
    // keeps the loop's own step from running past it. The reference name still holds then, as it
    // refers to the string and not to the iterator.
    for (auto word = words.begin(); word != words.end(); ++word) {
        const std::string& name = *word;
        if (!name.starts_with("--"))
            files.push_back(name);
        else if (name == "--auto-fill")
            options.autoFill = true;
        else if (++word != words.end())
            setOption(options, name, *word);
        else
            throw std::invalid_argument("No value after " + name);
    }
    if (files.size() != 3)
        throw std::invalid_argument("Three files are needed");
    options.image = files[0];
    options.marks = files[1];
    options.output = files[2];
    return options;
}

void run(const Options& options)
{
    if (options.threads)
        bench::limitProcessors(*options.threads);
    const bench::ColourImage image = bench::readColourPng(options.image);

    bench::Job job(image, options.divisor.value_or(bench::defaultDivisor(image)));
    job.analyse();
    job.paintMarks(bench::readGreyPng(options.marks), options.brush);
    if (options.autoFill)
        job.autoFill();
    // Read before the peak is restarted, so that peak_mb can still cover the analysis and the
    // marks: it is the larger of this and a reading at the end.
    const double peakBefore = bench::peakMegabytes();
    const double resident = bench::restartResidentPeak();
    const double processorBefore = bench::processorSeconds();
    const bench::ColourImage cutOut = job.cutOut(options.method);
    // This and the added peak are taken before the PNG is written, so that encoding it does not
    // count towards the cut-out.
    const double cutOutProcessor = bench::processorSeconds() - processorBefore;
    const double cutOutPeak = bench::peakAddedSince(resident);
    bench::writePng(options.output, cutOut);

    const bench::Timings& seconds = job.timings();
    std::printf(R"({"analyse_s": %.4f, "select_s": %.4f, "fill_s": %.4f, "cutout_s": %.4f, )"
                R"("cutout_processor_s": %.4f, "total_s": %.4f, "peak_mb": %.1f, "cutout_peak_mb": %.1f})"
                "\n",
                seconds.analyse, seconds.select, seconds.fill, seconds.cutOut, cutOutProcessor,
                seconds.total(), std::max(peakBefore, bench::peakMegabytes()), cutOutPeak);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        run(readOptions({argv + 1, argv + argc}));
        return EXIT_SUCCESS;
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "cutout_bench: %s\n%s", error.what(), usage);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cutout_bench: %s\n", error.what());
    }
    return EXIT_FAILURE;
}
