/*
 * surface.cpp: pixel surfaces, the memory every window and the screen are
 * drawn into (0x00RRGGBB, rows top-down), and the screen size setting.
 *
 * The pixels of a surface of 64 KB or more are a mapping of their own,
 * which the host hands out as zero pages made only where something is
 * drawn: a run that draws nothing (headless, no snapshots) makes none of
 * its windows' pages, where the heap cleared every surface it reused.
 */
#include "gdi_internal.h"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

#define W16_SURFACE_MAPPED_BYTES (64u << 10)  /* pixels this large or larger are mapped */

/* Surfaces larger than this on either side are refused (kept at 0 x 0), so
 * width * height * 4 never overflows and a bad window size cannot exhaust
 * memory. */
#define W16_SURFACE_MAX_SIDE 8192

static bool surface_size_ok(int width, int height)
{
    return width > 0 && height > 0 && width <= W16_SURFACE_MAX_SIDE && height <= W16_SURFACE_MAX_SIDE;
}

/* Zeroed pixels for width x height, or NULL. */
static uint32_t *allocate_pixels(int width, int height)
{
    size_t bytes = static_cast<size_t>(width) * height * sizeof(uint32_t);
    if (bytes < W16_SURFACE_MAPPED_BYTES)
        return static_cast<uint32_t *>(calloc(bytes / sizeof(uint32_t), sizeof(uint32_t)));
    void *at = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return at == MAP_FAILED ? NULL : static_cast<uint32_t *>(at);
}

static void free_pixels(uint32_t *pixels, int width, int height)
{
    if (!pixels)
        return;
    size_t bytes = static_cast<size_t>(width) * height * sizeof(uint32_t);
    if (bytes < W16_SURFACE_MAPPED_BYTES)
        free(pixels);
    else
        munmap(pixels, bytes);
}

W16Surface *w16_surface_create(int width, int height)
{
    W16Surface *surface = static_cast<W16Surface *>(calloc(1, sizeof(W16Surface)));
    if (!surface)
        return NULL;
    w16_surface_resize(surface, width, height);
    return surface;
}

void w16_surface_destroy(W16Surface *surface)
{
    if (!surface)
        return;
    free_pixels(surface->pixels, surface->width, surface->height);
    free(surface);
}

/* Keeps the pixels the old and new sizes share; new pixels are black. */
void w16_surface_resize(W16Surface *surface, int width, int height)
{
    if (!surface)
        return;
    if (!surface_size_ok(width, height)) {
        width = 0;
        height = 0;
    }
    if (width == surface->width && height == surface->height && (surface->pixels || width == 0))
        return;
    uint32_t *pixels = NULL;
    if (width > 0) {
        pixels = allocate_pixels(width, height);
        if (!pixels) {
            width = 0;
            height = 0;
        }
    }
    if (pixels && surface->pixels) {
        int copy_w = width < surface->width ? width : surface->width;
        int copy_h = height < surface->height ? height : surface->height;
        for (int y = 0; y < copy_h; y++)
            memcpy(pixels + static_cast<size_t>(y) * width, surface->pixels + static_cast<size_t>(y) * surface->width,
                   static_cast<size_t>(copy_w) * sizeof(uint32_t));
    }
    free_pixels(surface->pixels, surface->width, surface->height);
    surface->pixels = pixels;
    surface->width = width;
    surface->height = height;
}

uint32_t w16_colorref_to_pixel(COLORREF colour)
{
    return (static_cast<uint32_t>(GetRValue(colour)) << 16) | (static_cast<uint32_t>(GetGValue(colour)) << 8) |
           GetBValue(colour);
}

#define W16_SCREEN_MIN_SIDE 160
#define W16_SCREEN_MAX_SIDE 4096

/* Reads a decimal number of at most 5 digits; returns the position after it. */
static const char *read_number(const char *p, int *value)
{
    int n = 0, digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 6) {
        n = n * 10 + (*p - '0');
        p++;
        digits++;
    }
    *value = digits > 0 && digits <= 5 ? n : -1;
    return p;
}

void w16_screen_size(int *width, int *height)
{
    int w = 640, h = 480;
    const char *setting = getenv("W16_SCREEN");
    if (setting && *setting) {
        int sw, sh;
        const char *p = read_number(setting, &sw);
        if (*p == 'x' || *p == 'X') {
            p = read_number(p + 1, &sh);
            if (*p == '\0' && sw >= W16_SCREEN_MIN_SIDE && sw <= W16_SCREEN_MAX_SIDE && sh >= W16_SCREEN_MIN_SIDE &&
                sh <= W16_SCREEN_MAX_SIDE) {
                w = sw;
                h = sh;
            }
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}
