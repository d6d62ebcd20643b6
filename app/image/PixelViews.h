#pragma once

// The parts of Boost GIL that the application uses. They are slow to compile: include this from sources only.

#include <QSize>
#include <boost/gil/algorithm.hpp>
#include <boost/gil/image.hpp>
#include <boost/gil/image_view.hpp>
#include <boost/gil/image_view_factory.hpp>
#include <boost/gil/typedefs.hpp>

namespace gil = boost::gil;

template <class View>
constexpr int bitsPerChannel = 8 * sizeof(typename gil::channel_type<View>::type);

template <class View>
QSize sizeOf(const View& view)
{
    return {int(view.width()), int(view.height())};
}

template <class View>
std::ptrdiff_t rowBytes(const View& view)
{
    return view.pixels().row_size();
}

template <class View>
uchar* firstPixel(const View& view)
{
    return reinterpret_cast<uchar*>(view.pixels().x());
}
