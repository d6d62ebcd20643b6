#pragma once

// The parts of Boost GIL that the application uses. They are slow to compile: include this from sources only.

#include <boost/gil/algorithm.hpp>
#include <boost/gil/image.hpp>
#include <boost/gil/image_view.hpp>
#include <boost/gil/image_view_factory.hpp>
#include <boost/gil/typedefs.hpp>

namespace gil = boost::gil;
