/*
 * bitmap_file.h: a bitmap record's decoded block, checked and turned back
 * into a .BMP file that image viewers open.
 *
 * The block holds a device-independent bitmap behind a 10-byte header of
 * its own (width, height, bits_offset counted from offset 10, colour
 * count). A .BMP file is the same bitmap behind a 14-byte file header
 * ("BM", file size, two reserved words, offset of the bits), so the file is
 * that header and the block from offset 10 on, byte for byte: the colour
 * table stays where the block's info header puts it and the bits where
 * bits_offset does.
 */
#ifndef I16_TOOLS_BITMAP_FILE_H
#define I16_TOOLS_BITMAP_FILE_H

#include <cstdint>
#include <string>
#include <vector>

/* Checks a decoded bitmap block against its own header; false with a
 * message when the picture's bits or colour table lie beyond its end. */
bool check_bitmap_block(const std::vector<uint8_t> &block, std::string &error);

/* The .BMP file of a block that passes check_bitmap_block; false with a
 * message for one that does not. */
bool bitmap_block_to_bmp(const std::vector<uint8_t> &block, std::vector<uint8_t> &bmp, std::string &error);

#endif
