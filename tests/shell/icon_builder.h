/*
 * icon_builder.h: icons for the tests, written the way resource compilers
 * write them: device-independent bitmaps with their AND masks, the group
 * directory that lists them, icon files (.ICO), and executables holding
 * them (through the version tests' image builder).
 */
#ifndef W16_TESTS_ICON_BUILDER_H
#define W16_TESTS_ICON_BUILDER_H

#include "../ver/version_image_builder.h"

#include <cstdint>
#include <functional>
#include <vector>

/* A picture: each pixel as 0xAARRGGBB. Below 32 bits an alpha of 0 is a
 * transparent pixel (mask bit set) and every other alpha counts as 255. */
typedef std::function<uint32_t(int x, int y)> Picture32;

struct IconWanted {
    int width = 32;
    int height = 32;
    int bits = 4;               /* 1, 4, 8, 24 or 32 */
    Picture32 picture;
    bool own_alpha = true;      /* 32 bits: alpha in the pixels, else all 0 and the mask counts */
};

/* A picture of a few colours (at most 2^bits below 24 bits), with some
 * transparent pixels; `seed` varies it. */
Picture32 test_picture(int bits, int seed);

/* The RT_ICON data of an image. */
Bytes dib_image(const IconWanted &wanted);

/* What the icon reader should give for it, top row first: straight RGBA
 * in 0xAARRGGBB; a transparent pixel's colour is not looked at. */
std::vector<uint32_t> expected_pixels(const IconWanted &wanted);

/* One image as a group directory or an icon file lists it. */
struct IconEntry {
    IconWanted wanted;
    Bytes data;                 /* dib_image(wanted), or a PNG */
    uint16_t id;                /* its RT_ICON id */
};

Bytes group_directory(const std::vector<IconEntry> &images);
Bytes icon_file(const std::vector<IconEntry> &images);

/* Entries with ids from first_id, their data made from wanted. */
std::vector<IconEntry> icon_entries(const std::vector<IconWanted> &images, uint16_t first_id = 1);

/* The resources of an executable with the given icons (group i gets id
 * i + 1, its images ids from 10 * (i + 1)). */
std::vector<ImageResource> icon_resources(const std::vector<std::vector<IconWanted>> &icons);

#endif
