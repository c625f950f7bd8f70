/*
 * icon_png.cpp: icon images as PNG files for the host's desktop. An image
 * that an icon stores as PNG stays as it is; pixels are encoded as 8-bit
 * RGBA through libpng into memory.
 */
#include "shell_internal.h"

#include <png.h>

#include <csetjmp>

static void append_bytes(png_structp png, png_bytep data, png_size_t length)
{
    std::string *out = static_cast<std::string *>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char *>(data), length);
}

static void no_flush(png_structp) {}

/* The pixels as a PNG file's bytes; false when libpng fails. */
static bool encode_rgba(const W16IconImage *icon, std::string &out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    if (!png || !info) {
        png_destroy_write_struct(&png, info ? &info : NULL);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, append_bytes, no_flush);
    png_set_IHDR(png, info, (png_uint_32)icon->width, (png_uint_32)icon->height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < icon->height; y++)
        png_write_row(png, const_cast<png_bytep>(&icon->rgba[(size_t)y * icon->width * 4]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool w16_icon_png(const W16IconImage *icon, std::string &png)
{
    if (!icon->png.empty()) {
        png = icon->png;
        return true;
    }
    png.clear();
    return icon->width > 0 && icon->height > 0 && icon->rgba.size() == (size_t)icon->width * icon->height * 4 &&
           encode_rgba(icon, png);
}
