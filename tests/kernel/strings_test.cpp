/*
 * strings_test.cpp: the string functions and wsprintf.
 */
#include "platform/kernel/kernel_internal.h"
#include "platform/windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

/* Formats into a buffer larger than the limit, pre-filled, and checks that
 * the answer is the length stored. */
static std::string format(const char *format_text, ...)
{
    static char buffer[1100];
    memset(buffer, '#', sizeof buffer);
    va_list args;
    va_start(args, format_text);
    int n = w16_vsprintf(buffer, format_text, args);
    va_end(args);
    EXPECT_EQ(n, (int)strlen(buffer)) << format_text;
    return buffer;
}

TEST(KernelStrings, WsprintfFormats)
{
    struct { std::string got; const char *expected; } cases[] = {
        {format("%s\\%s", "C:\\APP", "X.EXE"), "C:\\APP\\X.EXE"},
        {format("%d|%i|%u", -5, 7, 65535), "-5|7|65535"},
        /* without l, numbers are Win16 ints of 16 bits */
        {format("%d %u %x", 40000, 70000, 0x12345), "-25536 4464 2345"},
        {format("%ld %lu %lx %lX", -100000L, 4000000000UL, 0xDEADBEEFUL, 0xABCUL), "-100000 4000000000 deadbeef ABC"},
        {format("%ld", (long)INT32_MIN), "-2147483648"},
        {format("%5d|%-5d|%05d|%-05d", 42, 42, 42, 42), "   42|42   |00042|42   "},
        {format("%05d|%.3d|%6.3d", -42, 7, -7), "-0042|007|  -007"},
        {format("%04X|%#x|%#X", 0x1A, 255, 255), "001A|0xff|0XFF"},
        {format("%.3s|%6s|%-6s|%c%c", "abcdef", "ab", "ab", 'O', 'K'), "abc|    ab|ab    |OK"},
        {format("%s", (const char *)nullptr), "(null)"},
        {format("100%% %q"), "100% q"},
        {format("%02u:%02u", 9, 5), "09:05"},
        {format("trailing %"), "trailing "},
    };
    for (auto &c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(KernelStrings, WsprintfNeverWritesPastItsLimit)
{
    std::string long_text(3000, 'x');
    std::string out = format("%s%s", long_text.c_str(), "tail");
    EXPECT_EQ(out.size(), 1023u);
    EXPECT_EQ(out, std::string(1023, 'x'));
    /* A huge width is cut the same way. */
    EXPECT_EQ(format("%2000d", 1).size(), 1023u);
    EXPECT_EQ(format("%99999999999d|", 1).size(), 1023u);
    /* The byte after the terminator is untouched. */
    char buffer[1100];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(wsprintf(buffer, "%s", long_text.c_str()), 1023);
    EXPECT_EQ(buffer[1023], '\0');
    EXPECT_EQ(buffer[1024], '#');
}

TEST(KernelStrings, CopyConcatenateAndMeasure)
{
    char buffer[16];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(lstrcpyn(buffer, "abcdefgh", 5), buffer);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(buffer[5], '#');
    lstrcpyn(buffer, "xy", 16);
    EXPECT_STREQ(buffer, "xy");
    lstrcpyn(buffer, "zzz", 1);
    EXPECT_STREQ(buffer, "");
    buffer[0] = 'K';
    lstrcpyn(buffer, "zzz", 0);  /* no room: nothing written */
    EXPECT_EQ(buffer[0], 'K');

    lstrcpy(buffer, "C:\\");
    lstrcat(buffer, "APP");
    EXPECT_STREQ(buffer, "C:\\APP");
    EXPECT_EQ(lstrlen(buffer), 6);
    EXPECT_EQ(lstrlen(nullptr), 0);
    EXPECT_EQ(lstrcpy(nullptr, "x"), nullptr);
}

TEST(KernelStrings, CompareWithAndWithoutCase)
{
    struct { const char *a, *b; int exact, folded; } cases[] = {
        {"ABC", "ABC", 0, 0},
        {"abc", "ABC", 1, 0},
        {"ABC", "ABD", -1, -1},
        {"AB", "ABC", -1, -1},
        {"install.log", "INSTALL.LOG", 1, 0},
        {"\xE9t\xE9", "\xC9T\xC9", 1, 0},        /* code page 1252 accented letters */
        {"\xF7", "\xD7", 1, 1},                   /* division and multiplication signs differ */
        {"", "", 0, 0},
        {nullptr, "", 0, 0},
    };
    for (auto &c : cases) {
        EXPECT_EQ(lstrcmp(c.a, c.b), c.exact) << (c.a ? c.a : "null") << " vs " << c.b;
        EXPECT_EQ(lstrcmpi(c.a, c.b), c.folded) << (c.a ? c.a : "null") << " vs " << c.b;
    }
}

