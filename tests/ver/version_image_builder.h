/*
 * version_image_builder.h: builds small executables with version resources
 * for the tests: an MZ+NE file whose resource table holds a 16-bit
 * VS_VERSION_INFO, and an MZ+PE file whose .rsrc section holds a 32-bit
 * VS_VERSIONINFO, each with the file version, type, language and code page
 * a test chooses; or either kind holding resources of the test's own.
 */
#ifndef W16_TESTS_VERSION_IMAGE_BUILDER_H
#define W16_TESTS_VERSION_IMAGE_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

/* What the version resource says. */
struct VersionWanted {
    uint32_t version_ms = 0x00010000;    /* 1.0 */
    uint32_t version_ls = 0;
    uint32_t file_type = 2;              /* VFT_DLL */
    uint32_t file_os = 0x00000001;       /* VOS_DOS */
    bool translation = true;             /* write VarFileInfo\Translation */
    uint16_t language = 0x0409;
    uint16_t code_page = 1252;
};

/* The version resource alone. */
Bytes version_block16(const VersionWanted &wanted);
Bytes version_block32(const VersionWanted &wanted);

/* An NE file; without wanted it has resources (an icon) but no version. */
Bytes ne_image(const VersionWanted *wanted, unsigned align_shift = 4);
/* A PE32 (or PE32+) file; without wanted its resources hold only an icon. */
Bytes pe_image(const VersionWanted *wanted, bool pe32_plus = false);

/* One resource of a test executable, by integer type and id. */
struct ImageResource {
    uint16_t type;
    uint16_t id;
    Bytes data;
};

/* Executables holding the given resources, in the order given (an NE
 * file's types in the order they first appear). */
Bytes ne_image_with(const std::vector<ImageResource> &resources, unsigned align_shift = 4);
Bytes pe_image_with(const std::vector<ImageResource> &resources, bool pe32_plus = false);

/* Little-endian stores for tests that damage a file on purpose. */
void put16(Bytes &b, size_t at, uint16_t v);
void put32(Bytes &b, size_t at, uint32_t v);
uint32_t get32(const Bytes &b, size_t at);

/* The encoded version number a.b.c.d as its two DWORDs. */
inline uint32_t version_hi(unsigned a, unsigned b) { return (uint32_t)(a << 16 | b); }
inline uint32_t version_lo(unsigned c, unsigned d) { return (uint32_t)(c << 16 | d); }

#endif
