/*
 * listing.h: an installer printed in readable form, and its soundness test.
 */
#ifndef I16_TOOLS_LISTING_H
#define I16_TOOLS_LISTING_H

#include <cstdio>

#include "tools/common/installer_reader.h"

/* Prints the archive summary, the header and every record; returns 0 when
 * everything printed is consistent, 1 when the script or a member's place in
 * the archive is damaged (the damage is printed as "error: ..."). */
int print_listing(const Installer &installer, FILE *out);

/* Decodes the script and every member to its end and names each damaged
 * one with its decoder result; returns 0 when the whole installer is sound. */
int test_installer(const Installer &installer, FILE *out);

/* Checks a decoded bitmap block against its own header; false with a
 * message when the picture's bits or colour table lie beyond its end. */
bool check_bitmap_block(const std::vector<uint8_t> &block, std::string &error);

/* "1994-03-01" and "12:30:00" from DOS date and time. */
std::string dos_date_text(uint16_t date);
std::string dos_time_text(uint16_t time);

#endif
