/*
 * Checks an in-place sliding fold along the first axis against the window written out in full,
 * then its cost, its progress reports and the arithmetic of rectangles. After the fold, a row
 * combines itself with the length - 1 rows before it, while the first length - 1 rows keep their
 * input. The comparison therefore works from a copy taken before the call.
 */
#include "morphology/convolve.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace morphology {
namespace {

template <typename T>
Array2<T> randomArray(const Rect& domain, std::mt19937& random, auto valueOf)
{
    Array2<T> array = createArray<T, 2>(domain);
    for (T& element : array)
        element = T(valueOf(random()));
    return array;
}

/// Runs the fold in place, along both axes, against the window written out in full.
template <typename T, typename Op>
void expectEqualsPlainWindow(Op op, auto valueOf)
{
    std::mt19937 random(1);
    for (int round = 0; round < 40; ++round) {
        // Arrays may have as few as 4 rows while lengths go up to 14, so some windows do not fit
        // at all and nothing may be written.
        Array2<T> array = randomArray<T>(makeRect(-3, -7, random() % 40, random() % 70), random, valueOf);
        if (round % 2)
            array.transposeSelf(1, 0);
        const Array2<T> input = array.copy();
        const int length = 1 + random() % 14;

        const Rect written = convolveLineFast(array, array, Line<2, 0>{length}, op);

        ASSERT_TRUE(written == makeRect(input.lbound(0) + length - 1, input.lbound(1), input.ubound(0),
                                        input.ubound(1)));
        for (int row = input.lbound(0); row <= input.ubound(0); ++row) {
            for (int column = input.lbound(1); column <= input.ubound(1); ++column) {
                T expected = input(row, column);
                // The copy keeps the operand apart from the result that op writes.
                for (int k = 1; k < length && contains(written, row, column); ++k)
                    op(expected, T(expected), input(row - k, column));
                ASSERT_EQ(array(row, column), expected) << "length " << length;
            }
        }
    }
}

/// Concatenation shows every element that a window misses or takes twice.
struct Concatenate {
    // A pointer, because the functor is passed by value and its copies must share one count.
    int* folds;

    void operator()(std::string& result, const std::string& a, const std::string& b) const
    {
        result = a + b;
        // Sorting makes the order of the folds irrelevant, while a letter missed or taken twice
        // still shows.
        std::ranges::sort(result);
        ++*folds;
    }
};

TEST(ConvolveLineFast, EqualsThePlainWindow)
{
    int folds = 0;
    expectEqualsPlainWindow<int>(DilatePolicy<bool>::FastOp{}, [](auto n) { return n % 9 == 0; });
    expectEqualsPlainWindow<std::uint8_t>(DilatePolicy<int>::FastOp{}, [](auto n) { return n; });
    expectEqualsPlainWindow<std::uint8_t>(ErodePolicy<int>::FastOp{}, [](auto n) { return n; });
    expectEqualsPlainWindow<std::string>(Concatenate{&folds},
                                         [](auto n) { return std::string(1, 'a' + n % 26); });
}

TEST(ConvolveLineFast, FoldsAtMostThreeTimesAnElementWhateverTheLength)
{
    Array2<std::string> column = createArray<std::string, 2>(makeRect(0, 0, 999, 0));
    for (const int length : {3, 301}) {
        int folds = 0;
        convolveLineFast(column, column, Line<2, 0>{length}, Concatenate{&folds});
        // Written out in full, a window of 301 would take 300 folds for each of the 700 rows it
        // fills.
        EXPECT_LE(folds, 3 * 1000);
    }
}

TEST(ConvolveLineFast, ReportsAtEvery128thColumn)
{
    struct Recorder : KaUI {
        std::vector<float> reports;
        void progress(float fraction, const std::string&) override { reports.push_back(fraction); }
    } recorder;
    IntArray flags = createFilledArray<int>(makeRect(0, -130, 4, 69), 0);

    convolveLineFast(flags, flags, Line<2, 0>{2}, DilatePolicy<bool>::FastOp{}, Progress(&recorder));

    // Reports follow the column numbers, not the count from the left edge: 3 columns are done
    // after column -128, and 131 after column 0.
    EXPECT_EQ(recorder.reports, (std::vector<float>{0, 3 / 200.f, 131 / 200.f}));
}

TEST(Domains, FollowTheirFormulas)
{
    const Rect square = makeRect(0, 0, 9, 9);
    EXPECT_TRUE(minkowskyAdd(square, makeRect(0, -1, 2, 0)) == makeRect(0, -1, 11, 9));
    // Keeps the positions p for which p - k lies in the square for every k of the second
    // rectangle: rows 2 to 9 for k from 0 to 2.
    EXPECT_TRUE(minkowskySub(square, makeRect(0, -1, 2, 0)) == makeRect(2, 0, 9, 8));
    EXPECT_TRUE(expand(square, makeRect(-2, -2, 2, 2)) == makeRect(-4, -4, 13, 13));
    // The division truncates towards zero, so -3 becomes -1 and not -2.
    EXPECT_TRUE(makeRect(-3, 0, 5, 9) / 2 == makeRect(-1, 0, 2, 4));
    EXPECT_TRUE(reflect(makeRect(-3, 0, 5, 9)) == makeRect(-5, -9, 3, 0));
}

} // namespace
} // namespace morphology
