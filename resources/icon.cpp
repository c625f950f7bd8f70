/*
 * icon.cpp: icon 107, the program's icon: a blue floppy disk with a
 * package in front of it, 32 x 32 pixels in the 16 standard colours.
 *
 * Stored as a pixel table: 32 rows of 32 characters, each a hexadecimal
 * index into the 16-colour palette (0 black, 3 dark yellow, 4 dark blue,
 * 6 dark cyan, 7 light grey, B yellow, C blue, F white, ...) or '.' for a
 * transparent pixel. LoadIcon turns it into a picture.
 */
#include "resources.h"

static const char main_icon_pixels[32 * 32 + 1] =
    "................................"
    "..00000000000000000000000......."
    "..044440777777777777044440......"
    "..044440777777774447044440......"
    "..044440777777774447044440......"
    "..044440777777774447044440......"
    "..044440777777774447044440......"
    "..044440777777774447044440......"
    "..044440000000000000044440......"
    "..044444444444444444444440......"
    "..044444444444444444444440......"
    "..044444444444444444444440......"
    "..044444444444444444444440......"
    "..044000000000000000000440......"
    "..0440FFFFFFFFFFFFFFFF0440......"
    "..0440FFFFFFFFFFFFFFFF0440......"
    "..0440FCCCCCCCCCCCCCCF0440......"
    "..0440FFFFFFFFF0000000000000000."
    "..0440FFFFFFFFF0333333663333330."
    "..0440FCCCCCCCC0333333663333330."
    "..0440FFFFFFFFF0000000660000000."
    "..0440FFFFFFFFF0BBBBBB66BBBBBB0."
    "..0440FFFFFFFFF0BBBBBB66BBBBBB0."
    "..0440FFFFFFFFF0BBBBBB66BBBBBB0."
    "..00000000000000BBBBBB66BBBBBB0."
    "...............0BBBBBB66BBBBBB0."
    "...............0BBBBBB66BBBBBB0."
    "...............0BBBBBB66BBBBBB0."
    "...............0BBBBBB66BBBBBB0."
    "...............0BBBBBB66BBBBBB0."
    "...............0000000000000000."
    "................................";

const char *const resource_main_icon = main_icon_pixels;
const DWORD resource_main_icon_size = 32 * 32;
