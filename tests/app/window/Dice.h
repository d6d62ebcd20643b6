#pragma once

#include <QList>
#include <QRect>

#include <random>

/// Seeded choices that are the same with every standard library.
class Dice {
public:
    /// Each step has a sequence of its own, so one that goes differently does not shift all the later ones.
    void reseed(unsigned seed, unsigned step)
    {
        std::seed_seq sequence{seed, step};
        engine_.seed(sequence);
    }

    int below(qsizetype count) { return static_cast<int>(engine_() % static_cast<size_t>(count)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool oneIn(int count) { return below(count) == 0; }

    QPoint pointIn(const QRect& rect)
    {
        const int x = between(rect.left(), rect.right());
        return {x, between(rect.top(), rect.bottom())};
    }

    template <typename T>
    T oneOf(const QList<T>& choices)
    {
        return choices.at(below(choices.size()));
    }

private:
    std::mt19937 engine_;
};
