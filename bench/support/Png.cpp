/*
 * Reads and writes PNG files through libpng's simplified interface. Both readers share one
 * template, whose `format` must match the pixel type of the image it fills.
 */
#include "support/Png.h"

#include <png.h>

#include <stdexcept>

namespace bench {

namespace {

// Derives from png_image so that `&file` can be passed straight to libpng. The destructor releases
// libpng's state even when `check` throws, and copying is barred because two copies would release
// the same state.
struct PngFile : png_image {
    explicit PngFile(const std::string& path) : png_image{}, path(path) { version = PNG_IMAGE_VERSION; }
    ~PngFile() { png_image_free(this); }
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;

    void check(int succeeded) const
    {
        if (!succeeded)
            throw std::runtime_error(path + ": " + message);
    }

    std::string path;
};

template <typename Result>
Result readPng(const std::string& path, png_uint_32 format)
{
    PngFile file(path);
    file.check(png_image_begin_read_from_file(&file, path.c_str()));
    file.format = format;
    // Otherwise 16-bit samples are taken to be linear, and brightened.
    file.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    Result image(int(file.width), int(file.height));
    // The size is known only once the header has been read. A row stride of 0 means rows without
    // gaps, as Image stores them.
    file.check(png_image_finish_read(&file, nullptr, image.pixels.data(), 0, nullptr));
    return image;
}

} // namespace

ColourImage readColourPng(const std::string& path)
{
    return readPng<ColourImage>(path, PNG_FORMAT_BGRA);
}

GreyImage readGreyPng(const std::string& path)
{
    return readPng<GreyImage>(path, PNG_FORMAT_GRAY);
}

void writePng(const std::string& path, const ColourImage& image)
{
    PngFile file(path);
    file.width = image.width;
    file.height = image.height;
    file.format = PNG_FORMAT_BGRA;
    file.flags = PNG_IMAGE_FLAG_FAST;
    file.check(png_image_write_to_file(&file, path.c_str(), false, image.pixels.data(), 0, nullptr));
}

} // namespace bench
