#pragma once

#include <blitz/array.h>

#include <array>
#include <cstddef>

/// The axial or the diagonal neighbours of one position that lie inside a rectangle.
/// Made once and refilled for every position.
class NeighbourList {
public:
    using Position = blitz::TinyVector<int, 2>;

    explicit NeighbourList(const blitz::RectDomain<2>& bounds) : bounds_(bounds) {}

    /// Lists up, left, down, right.
    void setAxial(const Position& p)
    {
        size_ = 0;
        addIfInside(p[0] - 1, p[1]);
        addIfInside(p[0], p[1] - 1);
        addIfInside(p[0] + 1, p[1]);
        addIfInside(p[0], p[1] + 1);
    }

    /// Lists upper left, upper right, lower left, lower right.
    void setDiagonal(const Position& p)
    {
        size_ = 0;
        addIfInside(p[0] - 1, p[1] - 1);
        addIfInside(p[0] - 1, p[1] + 1);
        addIfInside(p[0] + 1, p[1] - 1);
        addIfInside(p[0] + 1, p[1] + 1);
    }

    const Position* begin() const { return positions_.data(); }
    const Position* end() const { return positions_.data() + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    void addIfInside(int row, int column)
    {
        if (row >= bounds_.lbound(0) && row <= bounds_.ubound(0) && column >= bounds_.lbound(1) &&
            column <= bounds_.ubound(1))
            positions_[size_++] = Position(row, column);
    }

    blitz::RectDomain<2> bounds_;
    std::array<Position, 4> positions_;
    std::size_t size_ = 0;
};
