/*
 * bmp_block.h: a .BMP file converted into the bitmap block that a bitmap
 * record's member holds.
 *
 * Input: BITMAPFILEHEADER + BITMAPINFOHEADER (or a longer info header, whose
 * first 40 bytes are used), 1, 4, 8, 16, 24 or 32 bits per pixel,
 * uncompressed (BI_RGB, or BI_BITFIELDS for 16 and 32 bits), bottom-up or
 * top-down. Output: the 10-byte block header (width, height, bits_offset
 * counted from offset 10, colour_count), a 40-byte BITMAPINFOHEADER, the
 * colour table and the pixel bits, bottom-up, in 1, 4, 8 or 24 bits per
 * pixel (16- and 32-bit pictures become 24-bit ones).
 */
#ifndef I16_TOOLS_BMP_BLOCK_H
#define I16_TOOLS_BMP_BLOCK_H

#include <cstdint>
#include <string>
#include <vector>

/* Converts; false with a message in error for a file that is no such BMP. */
bool bmp_to_block(const std::vector<uint8_t> &bmp, std::vector<uint8_t> &block, std::string &error);

#endif
