/*
 * png_writer.cpp: surfaces as PNG files (8-bit RGB, no interlace), for the
 * snapshots of headless runs. Written through libpng row by row from one
 * reused row buffer.
 */
#include "display.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

bool w16_surface_write_png(const W16Surface *surface, const char *path)
{
    if (!surface || !surface->pixels || surface->width <= 0 || surface->height <= 0 || !path)
        return false;
    FILE *file = fopen(path, "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    unsigned char *volatile row = static_cast<unsigned char *>(malloc(static_cast<size_t>(surface->width) * 3));
    if (!png || !info || !row) {
        png_destroy_write_struct(&png, info ? &info : NULL);
        free(row);
        fclose(file);
        remove(path);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        free(row);
        fclose(file);
        remove(path);
        return false;
    }
    png_init_io(png, file);
    /* Snapshots are written often; a fast setting keeps a 1024x768 screen
     * well under the time of a repaint. */
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(surface->width), static_cast<png_uint_32>(surface->height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < surface->height; y++) {
        const uint32_t *src = surface->pixels + static_cast<size_t>(y) * surface->width;
        for (int x = 0; x < surface->width; x++) {
            row[x * 3 + 0] = static_cast<unsigned char>(src[x] >> 16);
            row[x * 3 + 1] = static_cast<unsigned char>(src[x] >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(src[x]);
        }
        png_write_row(png, row);
    }
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    free(row);
    bool ok = fflush(file) == 0;
    ok = fclose(file) == 0 && ok;
    if (!ok)
        remove(path);
    return ok;
}
