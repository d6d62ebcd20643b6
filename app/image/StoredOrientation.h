#pragma once

#include "image/PixelViews.h"

#include <QPoint>

/// How a file stores a picture that is to be shown upright, by a TIFF's orientation tag: 1 to 8, where 1 is
/// upright, its first row the top and its first column the left. The same numbers stand for the same turns
/// as a JPEG's EXIF orientation.
///
/// An upright pixel is found in the stored picture by reversing the upright picture across or down, as the
/// flags say, and then, for the tags 5 to 8, swapping rows and columns.
class StoredOrientation {
public:
    static constexpr int upright = 1;
    static constexpr int last = 8;

    /// A tag beyond the eight is upright: the file says nothing that can be shown.
    explicit constexpr StoredOrientation(int tag)
        : tag_(tag >= upright && tag <= last ? tag : upright), transposed_(tag_ >= 5),
          reversedAcross_(tag_ == 2 || tag_ == 3 || tag_ == 6 || tag_ == 7),
          reversedDown_(tag_ == 3 || tag_ == 4 || tag_ == 7 || tag_ == 8)
    {}

    constexpr int tag() const { return tag_; }
    constexpr bool isUpright() const { return tag_ == upright; }

    /// The size of the other picture, stored or upright: the tags 5 to 8 swap width and height.
    constexpr QSize otherSize(QSize size) const { return transposed_ ? size.transposed() : size; }

    /// Where the pixel at `at` of the upright picture of `uprightSize` is stored.
    constexpr QPoint storedOf(QPoint at, QSize uprightSize) const
    {
        const int x = reversedAcross_ ? uprightSize.width() - 1 - at.x() : at.x();
        const int y = reversedDown_ ? uprightSize.height() - 1 - at.y() : at.y();
        return transposed_ ? QPoint(y, x) : QPoint(x, y);
    }

    /// Where the pixel at `at` of the stored picture is shown, in an upright picture of `uprightSize`.
    constexpr QPoint uprightOf(QPoint at, QSize uprightSize) const
    {
        const QPoint unswapped = transposed_ ? QPoint(at.y(), at.x()) : at;
        return {reversedAcross_ ? uprightSize.width() - 1 - unswapped.x() : unswapped.x(),
                reversedDown_ ? uprightSize.height() - 1 - unswapped.y() : unswapped.y()};
    }

private:
    int tag_;
    bool transposed_;
    bool reversedAcross_;
    bool reversedDown_;
};

/// Fills `upright`, of `orientation.otherSize` of the stored picture's size, from `stored`. The views do
/// not overlap.
template <class StoredView, class UprightView>
void turnUpright(const StoredView& stored, const UprightView& upright, StoredOrientation orientation)
{
    const QSize size = sizeOf(upright);
    for (int y = 0; y < size.height(); ++y) {
        auto pixel = upright.row_begin(y);
        for (int x = 0; x < size.width(); ++x, ++pixel) {
            const QPoint from = orientation.storedOf({x, y}, size);
            *pixel = stored(from.x(), from.y());
        }
    }
}
