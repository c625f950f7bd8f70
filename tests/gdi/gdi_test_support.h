/*
 * gdi_test_support.h: a small fixture for pixel tests: a surface filled
 * with a known colour and a DC on it, and helpers to read pixels back.
 */
#ifndef GDI_TEST_SUPPORT_H
#define GDI_TEST_SUPPORT_H

#include "gdi/gdi_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#define TEST_RED 0x00FF0000u
#define TEST_WHITE 0x00FFFFFFu
#define TEST_BLACK 0x00000000u

struct SurfaceFixture : ::testing::Test {
    W16Surface *surface = nullptr;
    HDC dc = 0;

    void open(int width, int height, uint32_t fill, int origin_x = 0, int origin_y = 0,
              const W16Region *clip = nullptr)
    {
        close();
        surface = w16_surface_create(width, height);
        for (int i = 0; i < width * height; i++)
            surface->pixels[i] = fill;
        dc = w16_dc_open(surface, origin_x, origin_y, clip);
    }
    void close()
    {
        if (dc)
            w16_dc_close(dc);
        if (surface)
            w16_surface_destroy(surface);
        dc = 0;
        surface = nullptr;
    }
    void TearDown() override { close(); }
    uint32_t at(int x, int y) const { return surface->pixels[y * surface->width + x]; }
    std::vector<uint32_t> snapshot() const
    {
        return std::vector<uint32_t>(surface->pixels, surface->pixels + surface->width * surface->height);
    }
    /* Pixels of colour `c` within [l, r) x [t, b) of the surface. */
    int count(uint32_t c, int l = 0, int t = 0, int r = -1, int b = -1) const
    {
        if (r < 0) r = surface->width;
        if (b < 0) b = surface->height;
        int n = 0;
        for (int y = t; y < b; y++)
            for (int x = l; x < r; x++)
                n += at(x, y) == c;
        return n;
    }
};

inline RECT make_rect(int l, int t, int r, int b)
{
    RECT rc;
    rc.left = static_cast<int16_t>(l);
    rc.top = static_cast<int16_t>(t);
    rc.right = static_cast<int16_t>(r);
    rc.bottom = static_cast<int16_t>(b);
    return rc;
}

#endif
