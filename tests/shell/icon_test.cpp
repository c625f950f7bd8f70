/*
 * icon_test.cpp: icons read from NE and PE executables and icon files:
 * every bit depth with its mask, the image chosen among several, icon
 * numbers, PNG images, damaged icons, and the PNG files written for them.
 */
#include "icon_builder.h"

#include "platform/shell/shell_internal.h"
#include "platform/ver/version_internal.h"
#include "test_machine.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

namespace {

enum Container { NE, PE, PE_PLUS, ICO };
const char *const CONTAINER_NAMES[] = {"NE", "PE", "PE32+", "ICO"};

/* A file holding the icons: an executable, or for ICO the first icon's
 * images as an icon file. */
Bytes holding(Container c, const std::vector<std::vector<IconWanted>> &icons)
{
    switch (c) {
    case NE: return ne_image_with(icon_resources(icons));
    case PE: return pe_image_with(icon_resources(icons));
    case PE_PLUS: return pe_image_with(icon_resources(icons), true);
    default: return icon_file(icon_entries(icons[0]));
    }
}

int extract(const Bytes &file, UINT index, W16IconImage &icon)
{
    W16MemorySource memory;
    w16_ver_memory_source(file.data(), (DWORD)file.size(), &memory);
    return w16_extract_icon_from(&memory.source, index, &icon);
}

/* Every pixel as the reader should give it; transparent ones by alpha alone. */
void expect_pixels(const W16IconImage &icon, const IconWanted &wanted)
{
    ASSERT_EQ(icon.width, wanted.width);
    ASSERT_EQ(icon.height, wanted.height);
    ASSERT_EQ(icon.rgba.size(), (size_t)wanted.width * wanted.height * 4);
    std::vector<uint32_t> expected = expected_pixels(wanted);
    int wrong = 0;
    for (size_t i = 0; i < expected.size() && wrong < 5; i++) {
        const uint8_t *p = &icon.rgba[i * 4];
        uint32_t got = (uint32_t)p[3] << 24 | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
        if ((expected[i] >> 24) == 0 ? (got >> 24) != 0 : got != expected[i]) {
            ADD_FAILURE() << "pixel " << i % wanted.width << "," << i / wanted.width << ": got " << std::hex << got
                          << ", expected " << expected[i];
            wrong++;
        }
    }
}

IconWanted image(int width, int height, int bits, int seed = 0, bool own_alpha = true)
{
    IconWanted w;
    w.width = width;
    w.height = height;
    w.bits = bits;
    w.picture = test_picture(bits, seed);
    w.own_alpha = own_alpha;
    return w;
}

TEST(Icons, EveryBitDepthWithItsMaskInEveryContainer)
{
    std::vector<IconWanted> images = {
        image(32, 32, 1), image(32, 32, 4), image(16, 16, 8), image(48, 48, 24),
        image(32, 32, 32, 1, true), image(32, 32, 32, 2, false),
        /* rows that need padding to four bytes, masks that end inside a byte */
        image(13, 7, 1), image(5, 9, 4), image(3, 3, 8), image(7, 2, 24),
    };
    for (Container c : {NE, PE, PE_PLUS, ICO}) {
        for (const IconWanted &w : images) {
            SCOPED_TRACE(std::string(CONTAINER_NAMES[c]) + " " + std::to_string(w.width) + "x" +
                         std::to_string(w.height) + "x" + std::to_string(w.bits) + (w.own_alpha ? "" : " masked"));
            W16IconImage icon;
            ASSERT_EQ(extract(holding(c, {{w}}), 0, icon), W16_ICON_OK);
            EXPECT_TRUE(icon.png.empty());
            expect_pixels(icon, w);
        }
    }
}

TEST(Icons, TheLargestImageWithTheMostColoursIsTaken)
{
    /* Told apart by their pictures (seeds). */
    IconWanted small = image(16, 16, 8, 1), large_few = image(32, 32, 4, 2), large_many = image(32, 32, 8, 3);
    for (Container c : {NE, PE, ICO}) {
        SCOPED_TRACE(CONTAINER_NAMES[c]);
        W16IconImage icon;
        ASSERT_EQ(extract(holding(c, {{small, large_few, large_many}}), 0, icon), W16_ICON_OK);
        expect_pixels(icon, large_many);
        ASSERT_EQ(extract(holding(c, {{large_few, small}}), 0, icon), W16_ICON_OK);
        expect_pixels(icon, large_few);
    }
}

TEST(Icons, AnIconNumberCountsTheGroupIconsOfAnExecutable)
{
    IconWanted first = image(32, 32, 4, 1), second = image(16, 16, 4, 2);
    for (Container c : {NE, PE}) {
        SCOPED_TRACE(CONTAINER_NAMES[c]);
        Bytes file = holding(c, {{first}, {second}});
        W16IconImage icon;
        ASSERT_EQ(extract(file, 0, icon), W16_ICON_OK);
        expect_pixels(icon, first);
        ASSERT_EQ(extract(file, 1, icon), W16_ICON_OK);
        expect_pixels(icon, second);
        EXPECT_EQ(extract(file, 2, icon), W16_ICON_NONE);
    }
    /* An icon file is one icon. */
    W16IconImage icon;
    EXPECT_EQ(extract(holding(ICO, {{first}}), 1, icon), W16_ICON_NONE);
}

TEST(Icons, AnImageStoredAsPngIsKeptAsItIs)
{
    W16IconImage pixels;
    pixels.width = 64;
    pixels.height = 48;
    for (int i = 0; i < 64 * 48; i++)
        pixels.rgba.insert(pixels.rgba.end(), {(uint8_t)i, (uint8_t)(i >> 3), 0x40, (uint8_t)(i * 7)});
    std::string png;
    ASSERT_TRUE(w16_icon_png(&pixels, png));
    IconEntry entry = {image(64, 48, 32), Bytes(png.begin(), png.end()), 10};
    for (Container c : {NE, PE, ICO}) {
        SCOPED_TRACE(CONTAINER_NAMES[c]);
        std::vector<ImageResource> resources = {{14, 1, group_directory({entry})}, {3, 10, entry.data}};
        Bytes file = c == ICO ? icon_file({entry}) : c == NE ? ne_image_with(resources) : pe_image_with(resources);
        W16IconImage icon;
        ASSERT_EQ(extract(file, 0, icon), W16_ICON_OK);
        EXPECT_EQ(icon.width, 64);
        EXPECT_EQ(icon.height, 48);
        EXPECT_EQ(icon.png, png);
        std::string again;
        ASSERT_TRUE(w16_icon_png(&icon, again));
        EXPECT_EQ(again, png);
    }
}

TEST(Icons, PngFilesHoldThePixelsTheirAlphaIncluded)
{
    W16IconImage icon;
    ASSERT_EQ(extract(holding(NE, {{image(32, 32, 32, 5)}}), 0, icon), W16_ICON_OK);
    std::string png;
    ASSERT_TRUE(w16_icon_png(&icon, png));
    png_image read;
    memset(&read, 0, sizeof read);
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&read, png.data(), png.size()));
    read.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, rgba.data(), 0, nullptr));
    EXPECT_EQ(read.width, 32u);
    EXPECT_EQ(read.height, 32u);
    EXPECT_EQ(rgba, icon.rgba);

    W16IconImage empty;
    EXPECT_FALSE(w16_icon_png(&empty, png));
}

/* ---- Damaged icons ---- */

TEST(Icons, DamagedIconsGiveNoneOrTheNextImageThatIsSound)
{
    IconWanted good = image(16, 16, 4, 1), best = image(32, 32, 8, 2);
    struct Case {
        const char *damage;
        std::function<void(Bytes &dib)> spoil;   /* applied to the best image */
    } cases[] = {
        {"no pixels", [](Bytes &d) { d.resize(40); }},
        {"half its pixels", [](Bytes &d) { d.resize(d.size() / 2); }},
        {"width 0", [](Bytes &d) { put32(d, 4, 0); }},
        {"width 300", [](Bytes &d) { put32(d, 4, 300); }},
        {"negative height", [](Bytes &d) { put32(d, 8, 0xFFFFFFC0); }},
        {"header longer than the image", [](Bytes &d) { put32(d, 0, 0x10000); }},
        {"compressed", [](Bytes &d) { put32(d, 16, 1); }},
        {"16 bits", [](Bytes &d) { put16(d, 14, 16); }},
        {"two planes", [](Bytes &d) { put16(d, 12, 2); }},
        {"more colours than 8 bits hold", [](Bytes &d) { put32(d, 32, 257); }},
        /* the picture uses more colours than the table then has */
        {"colour index beyond the table", [](Bytes &d) { put32(d, 32, 2); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.damage);
        std::vector<IconEntry> entries = icon_entries({good, best}, 10);
        c.spoil(entries[1].data);
        Bytes file = ne_image_with({{14, 1, group_directory(entries)}, {3, 10, entries[0].data}, {3, 11, entries[1].data}});
        W16IconImage icon;
        ASSERT_EQ(extract(file, 0, icon), W16_ICON_OK);
        expect_pixels(icon, good);
        /* alone, it gives no icon */
        file = ne_image_with({{14, 1, group_directory({entries[1]})}, {3, 11, entries[1].data}});
        EXPECT_EQ(extract(file, 0, icon), W16_ICON_NONE);
    }

    /* A group naming an image that is not there, a group that is no icon
     * directory, no group at all. */
    std::vector<IconEntry> entries = icon_entries({good}, 10);
    W16IconImage icon;
    EXPECT_EQ(extract(ne_image_with({{14, 1, group_directory(entries)}, {3, 99, entries[0].data}}), 0, icon),
              W16_ICON_NONE);
    Bytes not_a_directory = group_directory(entries);
    put16(not_a_directory, 2, 2);    /* type 2: a cursor */
    EXPECT_EQ(extract(ne_image_with({{14, 1, not_a_directory}, {3, 10, entries[0].data}}), 0, icon), W16_ICON_NONE);
    EXPECT_EQ(extract(ne_image(nullptr), 0, icon), W16_ICON_NONE);
    EXPECT_EQ(extract(Bytes{'M', 'Z'}, 0, icon), W16_ICON_NONE);
    EXPECT_EQ(extract(Bytes{}, 0, icon), W16_ICON_NONE);
}

TEST(Icons, EveryCutAndEveryChangedByteIsReadSafely)
{
    std::vector<std::vector<IconWanted>> icons = {{image(16, 16, 4, 1), image(32, 32, 8, 2)}};
    for (Container c : {NE, PE, ICO}) {
        SCOPED_TRACE(CONTAINER_NAMES[c]);
        Bytes file = holding(c, icons);
        W16IconImage icon;
        for (size_t n = 0; n < file.size(); n++) {
            Bytes cut(file.begin(), file.begin() + (long)n);
            int result = extract(cut, 0, icon);
            EXPECT_TRUE(result == W16_ICON_OK || result == W16_ICON_NONE) << n;
        }
        for (size_t at = 0; at < file.size(); at++) {
            for (uint8_t value : {0x00, 0x7F, 0xFF}) {
                Bytes changed = file;
                changed[at] = value;
                int result = extract(changed, 0, icon);
                EXPECT_TRUE(result == W16_ICON_OK || result == W16_ICON_NONE) << at;
                if (result == W16_ICON_OK && icon.png.empty()) {
                    EXPECT_EQ(icon.rgba.size(), (size_t)icon.width * icon.height * 4) << at;
                }
            }
        }
    }
}

/* ---- Files named by DOS paths ---- */

class IconFileTest : public MachineTest {
protected:
    void SetUp() override { ASSERT_TRUE(start_machine("w16-icons")); }
    void TearDown() override { ASSERT_TRUE(remove_machine()); }
};

TEST_F(IconFileTest, IconsOfFilesInThePrefix)
{
    IconWanted w = image(32, 32, 4, 3);
    Bytes exe = holding(NE, {{w}}), ico = holding(ICO, {{w}});
    write_host(drive_c + "/App.Exe", std::string(exe.begin(), exe.end()));
    write_host(drive_c + "/APP.ICO", std::string(ico.begin(), ico.end()));
    W16IconImage icon;
    ASSERT_EQ(w16_extract_icon("C:\\APP.EXE", 0, &icon), W16_ICON_OK);
    expect_pixels(icon, w);
    ASSERT_EQ(w16_extract_icon("c:\\app.ico", 0, &icon), W16_ICON_OK);
    expect_pixels(icon, w);
    EXPECT_EQ(w16_extract_icon("C:\\NOSUCH.EXE", 0, &icon), W16_ICON_CANNOT_OPEN);
    EXPECT_EQ(w16_extract_icon("C:\\WINDOWS\\NOTEPAD.EXE", 0, &icon), W16_ICON_NONE);   /* a script */
}

} // namespace
