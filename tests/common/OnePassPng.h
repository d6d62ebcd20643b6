#pragma once

// libpng's own write of a picture in one pass, with the settings that `writePng` packs by: its slow twin, for
// the tests that compare the two and for the bench that times them side by side.

#include "image/PngCodec.h"

#include <png.h>
#include <zlib.h>

#include <bit>
#include <cstddef>
#include <stdexcept>

/// Gives the file's bytes to `sink(const char*, std::size_t)` as libpng makes them. Throws
/// `std::runtime_error` where libpng fails.
template <class View, class Sink>
void writePngInOnePass(const View& view, PngPacking packing, const Sink& sink)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const auto fail = [&] {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng cannot write the picture");
    };
    if (!png || !info)
        fail();
    if (setjmp(png_jmpbuf(png)))
        fail();
    png_set_write_fn(
        png, const_cast<Sink*>(&sink),
        [](png_structp png, png_bytep data, std::size_t count) {
            (*static_cast<const Sink*>(png_get_io_ptr(png)))(reinterpret_cast<const char*>(data), count);
        },
        nullptr);
    if (packing == PngPacking::Quick) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_compression_strategy(png, Z_RLE);
    }
    png_set_IHDR(png, info, png_uint_32(view.width()), png_uint_32(view.height()), bitsPerChannel<View>,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    if (std::endian::native == std::endian::little)
        png_set_swap(png);
    for (std::ptrdiff_t y = 0; y < view.height(); ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(view.row_begin(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}
