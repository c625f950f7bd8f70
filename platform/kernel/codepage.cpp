/*
 * codepage.cpp: the six Windows ANSI code pages of one byte a character,
 * the run's page, and text between the page and UTF-8.
 *
 * The tables give the character of every byte from 0x80 up, as the code
 * page charts of Windows publish them (below 0x80 every page is ASCII).
 * A byte a chart leaves empty is NONE here and stands for the private-use
 * character U+F700 + byte, so every byte is one character and every text
 * of the page has one UTF-8 form that gives it back.
 *
 * The case of letters comes from the characters: the small and capital
 * forms of the Latin letters of Latin-1 and Latin Extended-A, of Greek and
 * of Cyrillic, as Unicode pairs them (simple mappings), where the page
 * holds both. Each page's upper, lower and fold tables and its sorted
 * table back from Unicode are built at the first use.
 */
#include "../codepage.h"
#include "kernel_private.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "../trace.h"

#define NONE 0

/* 1250, Central European: bytes 0x80 to 0xFF. */
static const uint16_t cp1250_high[128] = {
    0x20AC, NONE  , 0x201A, NONE  , 0x201E, 0x2026, 0x2020, 0x2021,  /* 80-87 */
    NONE  , 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  /* 88-8F */
    NONE  , 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  /* 90-97 */
    NONE  , 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  /* 98-9F */
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  /* A0-A7 */
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  /* A8-AF */
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  /* B0-B7 */
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  /* B8-BF */
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  /* C0-C7 */
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  /* C8-CF */
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  /* D0-D7 */
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  /* D8-DF */
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  /* E0-E7 */
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  /* E8-EF */
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  /* F0-F7 */
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  /* F8-FF */
};

/* 1251, Cyrillic: bytes 0x80 to 0xFF. */
static const uint16_t cp1251_high[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  /* 80-87 */
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  /* 88-8F */
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  /* 90-97 */
    NONE  , 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  /* 98-9F */
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  /* A0-A7 */
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  /* A8-AF */
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  /* B0-B7 */
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  /* B8-BF */
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  /* C0-C7 */
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  /* C8-CF */
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  /* D0-D7 */
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  /* D8-DF */
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  /* E0-E7 */
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  /* E8-EF */
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  /* F0-F7 */
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  /* F8-FF */
};

/* 1252, Western European: bytes 0x80 to 0xFF. */
static const uint16_t cp1252_high[128] = {
    0x20AC, NONE  , 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  /* 80-87 */
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, NONE  , 0x017D, NONE  ,  /* 88-8F */
    NONE  , 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  /* 90-97 */
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, NONE  , 0x017E, 0x0178,  /* 98-9F */
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  /* A0-A7 */
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  /* A8-AF */
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  /* B0-B7 */
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  /* B8-BF */
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  /* C0-C7 */
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  /* C8-CF */
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  /* D0-D7 */
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  /* D8-DF */
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  /* E0-E7 */
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  /* E8-EF */
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  /* F0-F7 */
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  /* F8-FF */
};

/* 1253, Greek: bytes 0x80 to 0xFF. */
static const uint16_t cp1253_high[128] = {
    0x20AC, NONE  , 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  /* 80-87 */
    NONE  , 0x2030, NONE  , 0x2039, NONE  , NONE  , NONE  , NONE  ,  /* 88-8F */
    NONE  , 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  /* 90-97 */
    NONE  , 0x2122, NONE  , 0x203A, NONE  , NONE  , NONE  , NONE  ,  /* 98-9F */
    0x00A0, 0x0385, 0x0386, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  /* A0-A7 */
    0x00A8, 0x00A9, NONE  , 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x2015,  /* A8-AF */
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x0384, 0x00B5, 0x00B6, 0x00B7,  /* B0-B7 */
    0x0388, 0x0389, 0x038A, 0x00BB, 0x038C, 0x00BD, 0x038E, 0x038F,  /* B8-BF */
    0x0390, 0x0391, 0x0392, 0x0393, 0x0394, 0x0395, 0x0396, 0x0397,  /* C0-C7 */
    0x0398, 0x0399, 0x039A, 0x039B, 0x039C, 0x039D, 0x039E, 0x039F,  /* C8-CF */
    0x03A0, 0x03A1, NONE  , 0x03A3, 0x03A4, 0x03A5, 0x03A6, 0x03A7,  /* D0-D7 */
    0x03A8, 0x03A9, 0x03AA, 0x03AB, 0x03AC, 0x03AD, 0x03AE, 0x03AF,  /* D8-DF */
    0x03B0, 0x03B1, 0x03B2, 0x03B3, 0x03B4, 0x03B5, 0x03B6, 0x03B7,  /* E0-E7 */
    0x03B8, 0x03B9, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BE, 0x03BF,  /* E8-EF */
    0x03C0, 0x03C1, 0x03C2, 0x03C3, 0x03C4, 0x03C5, 0x03C6, 0x03C7,  /* F0-F7 */
    0x03C8, 0x03C9, 0x03CA, 0x03CB, 0x03CC, 0x03CD, 0x03CE, NONE  ,  /* F8-FF */
};

/* 1254, Turkish: bytes 0x80 to 0xFF. */
static const uint16_t cp1254_high[128] = {
    0x20AC, NONE  , 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  /* 80-87 */
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, NONE  , NONE  , NONE  ,  /* 88-8F */
    NONE  , 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  /* 90-97 */
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, NONE  , NONE  , 0x0178,  /* 98-9F */
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  /* A0-A7 */
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  /* A8-AF */
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  /* B0-B7 */
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  /* B8-BF */
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  /* C0-C7 */
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  /* C8-CF */
    0x011E, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  /* D0-D7 */
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0130, 0x015E, 0x00DF,  /* D8-DF */
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  /* E0-E7 */
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  /* E8-EF */
    0x011F, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  /* F0-F7 */
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0131, 0x015F, 0x00FF,  /* F8-FF */
};

/* 1257, Baltic: bytes 0x80 to 0xFF. */
static const uint16_t cp1257_high[128] = {
    0x20AC, NONE  , 0x201A, NONE  , 0x201E, 0x2026, 0x2020, 0x2021,  /* 80-87 */
    NONE  , 0x2030, NONE  , 0x2039, NONE  , 0x00A8, 0x02C7, 0x00B8,  /* 88-8F */
    NONE  , 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  /* 90-97 */
    NONE  , 0x2122, NONE  , 0x203A, NONE  , 0x00AF, 0x02DB, NONE  ,  /* 98-9F */
    0x00A0, NONE  , 0x00A2, 0x00A3, 0x00A4, NONE  , 0x00A6, 0x00A7,  /* A0-A7 */
    0x00D8, 0x00A9, 0x0156, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00C6,  /* A8-AF */
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  /* B0-B7 */
    0x00F8, 0x00B9, 0x0157, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00E6,  /* B8-BF */
    0x0104, 0x012E, 0x0100, 0x0106, 0x00C4, 0x00C5, 0x0118, 0x0112,  /* C0-C7 */
    0x010C, 0x00C9, 0x0179, 0x0116, 0x0122, 0x0136, 0x012A, 0x013B,  /* C8-CF */
    0x0160, 0x0143, 0x0145, 0x00D3, 0x014C, 0x00D5, 0x00D6, 0x00D7,  /* D0-D7 */
    0x0172, 0x0141, 0x015A, 0x016A, 0x00DC, 0x017B, 0x017D, 0x00DF,  /* D8-DF */
    0x0105, 0x012F, 0x0101, 0x0107, 0x00E4, 0x00E5, 0x0119, 0x0113,  /* E0-E7 */
    0x010D, 0x00E9, 0x017A, 0x0117, 0x0123, 0x0137, 0x012B, 0x013C,  /* E8-EF */
    0x0161, 0x0144, 0x0146, 0x00F3, 0x014D, 0x00F5, 0x00F6, 0x00F7,  /* F0-F7 */
    0x0173, 0x0142, 0x015B, 0x016B, 0x00FC, 0x017C, 0x017E, 0x02D9,  /* F8-FF */
};

struct PageChart {
    int number;
    const char *script;
    const uint16_t *high;
};

static const PageChart charts[W16_CODEPAGE_COUNT] = {
    {1250, "Central European", cp1250_high}, {1251, "Cyrillic", cp1251_high}, {1252, "Western European", cp1252_high},
    {1253, "Greek", cp1253_high},            {1254, "Turkish", cp1254_high},  {1257, "Baltic", cp1257_high},
};

const int w16_codepage_numbers[W16_CODEPAGE_COUNT] = {1250, 1251, 1252, 1253, 1254, 1257};

/* A page as the conversions use it. */
struct CodePage {
    int number;
    uint32_t character[256];
    unsigned char upper[256], lower[256], fold[256];
    struct Back {
        uint32_t code;
        unsigned char byte;
    } back[128];                       /* the bytes from 0x80 up, by character */
};

static CodePage pages[W16_CODEPAGE_COUNT];
static bool page_built[W16_CODEPAGE_COUNT];   /* each page is built when it is first asked for */
static const CodePage *run_page;       /* NULL until the first use */
static unsigned generation = 1;
static std::string page_source = "default";
static std::string page_detail;
static bool guess_pending;

/* The simple capital of a letter of the pages' scripts, else the character. */
uint32_t w16_unicode_upper(uint32_t c)
{
    if (c >= 'a' && c <= 'z')
        return c - 0x20;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return c - 0x20;
    if (c == 0xB5)
        return 0x039C;                 /* micro sign: Greek capital mu */
    if (c == 0xFF)
        return 0x0178;
    if (c >= 0x0100 && c <= 0x017F) {
        if (c == 0x0131)
            return 'I';                /* dotless i */
        if (c == 0x0130 || c == 0x0138 || c == 0x0149 || c == 0x0178 || c == 0x017F)
            return c;
        bool odd_capitals = (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
        if (odd_capitals)
            return (c & 1) ? c : c - 1;
        return (c & 1) ? c - 1 : c;
    }
    if (c == 0x03C2)
        return 0x03A3;                 /* final sigma */
    if ((c >= 0x03B1 && c <= 0x03C9) || c == 0x03CA || c == 0x03CB)
        return c - 0x20;
    if (c == 0x03AC)
        return 0x0386;
    if (c >= 0x03AD && c <= 0x03AF)
        return c - 0x25;
    if (c == 0x03CC)
        return 0x038C;
    if (c == 0x03CD || c == 0x03CE)
        return c - 0x3F;
    if (c >= 0x0430 && c <= 0x044F)
        return c - 0x20;
    if (c >= 0x0450 && c <= 0x045F)
        return c - 0x50;
    if (c == 0x0491)
        return 0x0490;
    return c;
}

/* The simple small letter of a letter of the pages' scripts. */
uint32_t w16_unicode_lower(uint32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 0x20;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    if (c == 0x0178)
        return 0xFF;
    if (c >= 0x0100 && c <= 0x017F) {
        if (c == 0x0130)
            return 'i';                /* capital I with dot above */
        if (c == 0x0131 || c == 0x0138 || c == 0x0149 || c == 0x017F)
            return c;
        bool odd_capitals = (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
        if (odd_capitals)
            return (c & 1) ? c + 1 : c;
        return (c & 1) ? c : c + 1;
    }
    if ((c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) || c == 0x03AA || c == 0x03AB)
        return c + 0x20;
    if (c == 0x0386)
        return 0x03AC;
    if (c >= 0x0388 && c <= 0x038A)
        return c + 0x25;
    if (c == 0x038C)
        return 0x03CC;
    if (c == 0x038E || c == 0x038F)
        return c + 0x3F;
    if (c >= 0x0410 && c <= 0x042F)
        return c + 0x20;
    if (c >= 0x0400 && c <= 0x040F)
        return c + 0x50;
    if (c == 0x0490)
        return 0x0491;
    return c;
}

static int byte_in(const CodePage &p, uint32_t code)
{
    if (code < 0x80)
        return (int)code;
    const CodePage::Back *end = p.back + 128;
    const CodePage::Back *at =
        std::lower_bound(p.back, end, code, [](const CodePage::Back &b, uint32_t c) { return b.code < c; });
    return at != end && at->code == code ? at->byte : -1;
}

static void build_page(CodePage &p, const PageChart &chart)
{
    p.number = chart.number;
    for (int b = 0; b < 256; b++) {
        uint32_t code = b < 0x80 ? (uint32_t)b : chart.high[b - 0x80];
        p.character[b] = code != NONE || b < 0x80 ? code : W16_CODEPAGE_PRIVATE_BASE + (uint32_t)b;
    }
    for (int b = 0x80; b < 256; b++)
        p.back[b - 0x80] = {p.character[b], (unsigned char)b};
    std::sort(p.back, p.back + 128, [](const CodePage::Back &x, const CodePage::Back &y) { return x.code < y.code; });
    for (int b = 0; b < 256; b++) {
        int up = byte_in(p, w16_unicode_upper(p.character[b]));
        int low = byte_in(p, w16_unicode_lower(p.character[b]));
        p.upper[b] = (unsigned char)(up >= 0 ? up : b);
        p.lower[b] = (unsigned char)(low >= 0 ? low : b);
    }
    for (int b = 0; b < 256; b++)
        p.fold[b] = p.upper[p.lower[b]];
}

static const CodePage *page_of(int number)
{
    for (int i = 0; i < W16_CODEPAGE_COUNT; i++) {
        if (charts[i].number != number)
            continue;
        if (!page_built[i]) {
            build_page(pages[i], charts[i]);
            page_built[i] = true;
        }
        return &pages[i];
    }
    return nullptr;
}

uint32_t w16_cp_character_in(int page, unsigned char byte)
{
    const CodePage *p = page_of(page);
    return p ? p->character[byte] : byte;
}

static const CodePage &current(void)
{
    if (!run_page)
        run_page = page_of(W16_CODEPAGE_DEFAULT);
    return *run_page;
}

bool w16_codepage_known(int page)
{
    for (int n : w16_codepage_numbers)
        if (n == page)
            return true;
    return false;
}

const char *w16_codepage_script(int page)
{
    for (const PageChart &c : charts)
        if (c.number == page)
            return c.script;
    return "";
}

/* Windows code pages of two bytes a character for some characters. */
static const struct {
    int number;
    const char *language;
} MULTI_BYTE_PAGES[] = {{932, "Japanese"}, {936, "Simplified Chinese"}, {949, "Korean"},
                        {950, "Traditional Chinese"}, {1361, "Korean (Johab)"}};

int w16_codepage_parse(const char *value, std::string &problem)
{
    std::string text = value ? value : "";
    if (text == "auto")
        return W16_CODEPAGE_AUTO;
    /* "1251", or as iconv and the web name it: "CP1251", "windows-1251". */
    const char *digits = text.c_str();
    if (strncasecmp(digits, "cp", 2) == 0)
        digits += 2;
    else if (strncasecmp(digits, "windows-", 8) == 0)
        digits += 8;
    char *end = nullptr;
    long number = *digits >= '0' && *digits <= '9' ? strtol(digits, &end, 10) : -1;
    if (end && *end == '\0' && w16_codepage_known((int)number))
        return (int)number;
    static const char KNOWN[] = "1250, 1251, 1252, 1253, 1254, 1257 or auto";
    for (const auto &m : MULTI_BYTE_PAGES) {
        if (end && *end == '\0' && number == m.number) {
            problem = "code page " + text + " (" + m.language +
                      ") has characters of two bytes, and install16 reads only code pages of one byte a "
                      "character: " + KNOWN;
            return -1;
        }
    }
    problem = "\"" + text + "\" is no code page install16 knows: " + KNOWN;
    return -1;
}

int w16_codepage(void) { return current().number; }

unsigned w16_codepage_generation(void) { return generation; }

void w16_codepage_choose(int page, const char *source, const std::string &detail)
{
    const CodePage *p = page_of(page);
    if (!p)
        return;
    if (p != &current())
        generation++;
    run_page = p;
    page_source = source ? source : "";
    page_detail = detail;
    guess_pending = false;
    w16_trace("codepage page=%d source=%s%s%s", page, page_source.c_str(), detail.empty() ? "" : " detail=",
              detail.empty() ? "" : w16_quote(detail.c_str()).c_str());
}

const char *w16_codepage_source(void) { return page_source.c_str(); }

const std::string &w16_codepage_detail(void) { return page_detail; }

bool w16_codepage_from_setting(std::string &problem)
{
    const char *value = getenv("W16_CODEPAGE");
    if (!value || !*value) {
        w16_codepage_choose(W16_CODEPAGE_DEFAULT, "default", "");
        return true;
    }
    int page = w16_codepage_parse(value, problem);
    if (page < 0) {
        problem = "W16_CODEPAGE: " + problem;
        return false;
    }
    if (page == W16_CODEPAGE_AUTO) {
        w16_codepage_choose(W16_CODEPAGE_DEFAULT, "default", "");
        guess_pending = true;
        return true;
    }
    w16_codepage_choose(page, "setting", "");
    return true;
}

bool w16_codepage_guess_pending(void) { return guess_pending; }

/* ---- Characters ------------------------------------------------------------ */

uint32_t w16_cp_to_unicode(unsigned char byte) { return current().character[byte]; }

int w16_cp_from_unicode(uint32_t code) { return byte_in(current(), code); }

bool w16_cp_defined(unsigned char byte) { return byte < 0x80 || current().character[byte] < W16_CODEPAGE_PRIVATE_BASE; }

unsigned char w16_cp_upper(unsigned char byte) { return current().upper[byte]; }

unsigned char w16_cp_lower(unsigned char byte) { return current().lower[byte]; }

unsigned char w16_cp_fold(unsigned char byte) { return current().fold[byte]; }

/* ---- UTF-8 ------------------------------------------------------------------ */

void w16_utf8_append(std::string &out, uint32_t code)
{
    if (code < 0x80) {
        out += (char)code;
    } else if (code < 0x800) {
        out += (char)(0xC0 | code >> 6);
        out += (char)(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += (char)(0xE0 | code >> 12);
        out += (char)(0x80 | ((code >> 6) & 0x3F));
        out += (char)(0x80 | (code & 0x3F));
    } else {
        out += (char)(0xF0 | code >> 18);
        out += (char)(0x80 | ((code >> 12) & 0x3F));
        out += (char)(0x80 | ((code >> 6) & 0x3F));
        out += (char)(0x80 | (code & 0x3F));
    }
}

size_t w16_utf8_next(const char *text, size_t length, uint32_t &code)
{
    if (length == 0)
        return 0;
    unsigned char c = (unsigned char)text[0];
    if (c < 0x80) {
        code = c;
        return 1;
    }
    size_t more = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
    if (more == 0 || length <= more)
        return 0;
    uint32_t value = c & (0x3F >> more);
    for (size_t k = 1; k <= more; k++) {
        unsigned char next = (unsigned char)text[k];
        if ((next & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (next & 0x3F);
    }
    static const uint32_t LEAST[4] = {0, 0x80, 0x800, 0x10000};
    if (value < LEAST[more] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return 0;
    code = value;
    return more + 1;
}

bool w16_is_utf8(const char *text, size_t length)
{
    for (size_t i = 0; i < length;) {
        uint32_t code;
        size_t n = w16_utf8_next(text + i, length - i, code);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

/* Whether no byte has its high bit set. */
static bool all_ascii(const char *text, size_t length)
{
    for (size_t i = 0; i < length; i++)
        if ((unsigned char)text[i] >= 0x80)
            return false;
    return true;
}

std::string w16_cp_to_utf8(const char *text, size_t length)
{
    if (all_ascii(text, length))
        return std::string(text, length);
    const CodePage &p = current();
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; i++)
        w16_utf8_append(out, p.character[(unsigned char)text[i]]);
    return out;
}

std::string w16_cp_to_utf8(const std::string &text) { return w16_cp_to_utf8(text.data(), text.size()); }

std::string w16_describe_character(uint32_t code)
{
    char hex[16];
    snprintf(hex, sizeof hex, "U+%04X", (unsigned)code);
    std::string shown;
    if (code >= 0x20 && code != 0x7F && !(code >= 0x80 && code < 0xA0))
        w16_utf8_append(shown, code);
    return shown.empty() ? hex : "'" + shown + "' (" + hex + ")";
}

bool w16_utf8_to_cp(const char *utf8, size_t length, std::string &out, std::string *bad)
{
    out.clear();
    if (all_ascii(utf8, length)) {
        out.assign(utf8, length);
        return true;
    }
    const CodePage &p = current();
    out.reserve(length);
    for (size_t i = 0; i < length;) {
        uint32_t code;
        size_t n = w16_utf8_next(utf8 + i, length - i, code);
        if (n == 0) {
            if (bad) {
                char hex[8];
                snprintf(hex, sizeof hex, "0x%02X", (unsigned char)utf8[i]);
                *bad = std::string("the byte ") + hex + ", which is not UTF-8";
            }
            return false;
        }
        int byte = byte_in(p, code);
        if (byte < 0) {
            if (bad)
                *bad = w16_describe_character(code);
            return false;
        }
        out += (char)byte;
        i += n;
    }
    return true;
}

/* ---- Host names ---------------------------------------------------------------- */

void w16_host_name_to_cp(const char *name, size_t length, std::string &out)
{
    if (all_ascii(name, length) || !w16_utf8_to_cp(name, length, out))
        out.assign(name, length);
}

void w16_cp_name_key(const char *name, size_t length, std::string &out)
{
    out.assign(name, length);
    const unsigned char *fold = current().fold;
    for (char &c : out)
        c = (char)fold[(unsigned char)c];
}

void w16_host_name_key(const char *name, size_t length, std::string &out)
{
    if (all_ascii(name, length)) {
        w16_cp_name_key(name, length, out);
        return;
    }
    std::string in_page;
    w16_host_name_to_cp(name, length, in_page);
    w16_cp_name_key(in_page.data(), in_page.size(), out);
}

bool w16_locale_is_utf8(void)
{
    const char *value = nullptr;
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        value = getenv(name);
        if (value && *value)
            break;
    }
    if (!value)
        return false;
    for (const char *p = value; *p; p++)
        if ((p[0] == 'U' || p[0] == 'u') && (p[1] == 'T' || p[1] == 't') && (p[2] == 'F' || p[2] == 'f'))
            return p[3] == '8' || (p[3] == '-' && p[4] == '8');
    return false;
}

std::string w16_cp_to_terminal(const char *text, size_t length)
{
    bool utf8 = w16_locale_is_utf8();
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; i++) {
        uint32_t code = w16_cp_to_unicode((unsigned char)text[i]);
        bool undefined = code >= W16_CODEPAGE_PRIVATE_BASE && code < W16_CODEPAGE_PRIVATE_BASE + 0x100;
        if (code == '\n' || (code >= 0x20 && code < 0x7F))
            out += (char)code;
        else if (code < 0xA0 || undefined || !utf8)
            out += '?';
        else
            w16_utf8_append(out, code);
    }
    return out;
}
