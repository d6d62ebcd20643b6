#pragma once

#include "classification/LastSelection.h"
#include "classification/editing/runs.h"
#include "utility/Utility.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

namespace classification {

/// How many pixels the scans of endOfAlike() and startOfAlike() compare at once.
inline constexpr int alikeChunk = 16;

/// Whether the `alikeChunk` values from `values` on all equal `value`, found without a branch for each.
template <typename Value>
bool allEqual(const Value* values, Value value)
{
    Value differences = 0;
    for (int i = 0; i < alikeChunk; ++i)
        differences |= values[i] ^ value;
    return differences == 0;
}

/// The last column up to `last` to which the values at `first` of all `rows` continue. Long runs are compared
/// a chunk at a time.
template <typename... Values>
int endOfAlike(int first, int last, const Values*... rows)
{
    int end = first;
    while (end + alikeChunk <= last && (allEqual(rows + end + 1, rows[first]) && ...))
        end += alikeChunk;
    while (end < last && ((rows[end + 1] == rows[first]) && ...))
        ++end;
    return end;
}

/// endOfAlike() towards the left: the first column down to `first` to which the values at `last` continue.
template <typename... Values>
int startOfAlike(int first, int last, const Values*... rows)
{
    int start = last;
    while (start - alikeChunk >= first && (allEqual(rows + start - alikeChunk, rows[last]) && ...))
        start -= alikeChunk;
    while (start > first && ((rows[start - 1] == rows[last]) && ...))
        --start;
    return start;
}

/// Floods the selection map across the sides of pixels, a span of a row at a time. A pixel counts as taken
/// when its entry is not 0; the flood enters `taken` there, since a proposal may itself be 0.
class SpanFlood {
public:
    static constexpr std::uint8_t taken = 1;

    /// `labels` and `status` cover `selectionMap`, which has a border of taken pixels.
    SpanFlood(ByteArray& selectionMap, LastSelection& selection, const IntArray& labels,
              const ByteArray& status)
        : selectionMap_(selectionMap), selection_(selection), labels_(labels), status_(status)
    {}

    /// Takes those of the columns `first` to `last` of a row that are open, and all open pixels connected to
    /// them. A pixel is open when it is not taken, the selection admits it, and its label passes `joins`.
    /// Grows the selection's domain. A row outside the map has no open pixel.
    template <typename Joins>
    void spreadFrom(int row, int first, int last, Joins joins)
    {
        if (hasOverrun())
            return;
        for (pending_.push_back({row, first, last}); !pending_.empty() && !hasOverrun();) {
            const Span span = pending_.back();
            pending_.pop_back();
            if (span.row >= selectionMap_.lbound(0) && span.row <= selectionMap_.ubound(0))
                takeOpenRuns(span, joins);
        }
    }

    /// Makes the flood give up once it has taken more than `pixels`; what it took then stays taken.
    void giveUpBeyond(std::size_t pixels) { limit_ = pixels; }
    bool hasOverrun() const { return takenCount_ > limit_; }

private:
    struct Span {
        int row, first, last;
    };

    template <typename Joins>
    void takeOpenRuns(const Span& span, Joins joins)
    {
        std::uint8_t* marks = rowPointer(selectionMap_, span.row);
        const int* labels = rowPointer(labels_, span.row);
        const std::uint8_t* statuses = rowPointer(status_, span.row);
        const auto isOpen = [&](int column) {
            return marks[column] == 0 && joins(labels[column]) && selection_.admits(statuses[column]);
        };
        // Pixels alike in mark, label and status are all open or all closed.
        const int left = selectionMap_.lbound(1), right = selectionMap_.ubound(1);

        for (int column = span.first; column <= span.last; ++column) {
            if (marks[column] != 0) {
                column = endOfRun(marks, column, span.last);
            } else if (isOpen(column)) {
                int first = startOfAlike(left, column, marks, labels, statuses);
                while (isOpen(first - 1))
                    first = startOfAlike(left, first - 1, marks, labels, statuses);
                column = endOfAlike(column, right, marks, labels, statuses);
                while (isOpen(column + 1))
                    column = endOfAlike(column + 1, right, marks, labels, statuses);
                fillRun(marks, first, column, taken);
                takenCount_ += std::size_t(column - first + 1);
                selection_.include(span.row, first, column);
                pending_.push_back({span.row - 1, first, column});
                pending_.push_back({span.row + 1, first, column});
            } else {
                column = endOfAlike(column, std::min(span.last, right), marks, labels, statuses);
            }
        }
    }

    ByteArray& selectionMap_;
    LastSelection& selection_;
    const IntArray& labels_;
    const ByteArray& status_;
    std::vector<Span> pending_;
    std::size_t takenCount_ = 0;
    std::size_t limit_ = std::numeric_limits<std::size_t>::max();
};

} // namespace classification
