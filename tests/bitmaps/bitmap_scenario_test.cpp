/*
 * bitmap_scenario_test.cpp: the real stub, headless, showing pictures on
 * the backdrop: removal flags, the eight-picture limit, transparency,
 * clipping at the client area's edges and damaged bitmap blocks, checked in
 * the pixels of snapshots.
 *
 * Snapshots show the whole screen: the client area begins below the main
 * window's caption, at the first row of the gradient's brightest blue.
 */
#include "picture_builder.h"
#include "scenario.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const int SCREEN_WIDTH = 640;
const int SCREEN_HEIGHT = 480;
const int BAND = SCREEN_HEIGHT / 69;   /* gradient band height at 480 lines */

const uint32_t RED = 0xFF0000, GREEN = 0x00FF00, YELLOW = 0xFFFF00, MAGENTA = 0xFF00FF;
const uint32_t CYAN = 0x00FFFF, WHITE = 0xFFFFFF, GREY = 0x808080, ORANGE = 0xFF8000;
const uint32_t KEY = 0x0000FF;         /* pure blue */

/* The gradient's colour at a client row. */
uint32_t gradient_at(int client_y)
{
    int blue = 255 - 4 * (client_y / BAND);
    return blue < 0 ? 0 : (uint32_t)blue;
}

/* A picture on the backdrop, as the snapshot is expected to show it. */
struct Placed {
    const TestPicture *picture;
    int x, y;
};

class Bitmaps : public ::testing::Test {
protected:
    Scenario s;
    int pictures = 0;

    /* A bitmap record for `picture`, written as a .BMP beside the manifest. */
    std::string bitmap(const TestPicture &picture, int x, int y, int flags = 0)
    {
        std::string name = "pic" + std::to_string(pictures++) + ".bmp";
        s.write_file(name, picture_bmp(picture));
        return "bitmap source=" + name + " x=" + std::to_string((uint16_t)x) + " y=" + std::to_string((uint16_t)y) +
               " flags=" + std::to_string(flags) + "\n";
    }

    /* A bitmap record whose member is `block` as it is (no .BMP check). */
    std::string raw_block(const std::string &block, int x, int y, int flags = 0)
    {
        std::string name = "block" + std::to_string(pictures++) + ".bin";
        s.write_file(name, stored_deflate(block));
        return "bitmap source=" + name + " member=raw x=" + std::to_string((uint16_t)x) +
               " y=" + std::to_string((uint16_t)y) + " flags=" + std::to_string(flags) + "\n";
    }

    /* An OK box to take a snapshot behind. */
    static std::string pause() { return "message type=2 caption=Pause text=Look\n"; }

    /* Packs and runs; the run must finish cleanly and leave no MIC file. */
    RunResult run(const std::string &records, const std::string &input = "",
                  const std::vector<std::pair<std::string, std::string>> &environment = {})
    {
        std::string installer = s.pack("title \"Pictures\"\n" + records);
        EXPECT_NE(installer, "") << s.pack_error();
        RunOptions o;
        o.input = input;
        o.screen = std::to_string(SCREEN_WIDTH) + "x" + std::to_string(SCREEN_HEIGHT);
        o.environment = environment;
        RunResult r = s.run(installer, o);
        EXPECT_EQ(r.exit_code, r.status_shown()) << r.err << r.trace_text();
        EXPECT_FALSE(r.timed_out);
        EXPECT_TRUE(s.temp_files("MIC").empty()) << "a bitmap's temporary file was left behind";
        return r;
    }

    Picture snapshot(const std::string &name, const RunResult &r)
    {
        Picture p;
        EXPECT_TRUE(read_png(s.snapshots() + "/" + name + ".png", p)) << r.trace_text();
        return p;
    }
};

/* The first screen row of the client area. */
int client_top(const Picture &p)
{
    int x = p.width - 5;
    for (int y = 0; y < p.height; y++)
        if (p.at(x, y) == KEY)
            return y;
    ADD_FAILURE() << "no gradient in the snapshot";
    return 0;
}

/* The colour at client coordinates. */
uint32_t client_pixel(const Picture &p, int x, int y) { return p.at(x, client_top(p) + y); }

/* Pixels of `placed` that do not show as expected (its own colour, or for
 * entries in `see_through` the colour `under(x, y)` of what lies beneath),
 * counting only those inside the screen's client area. */
int mismatches(const Picture &snap, const Placed &placed, const std::vector<int> &see_through = {},
               uint32_t (*under)(int, int) = nullptr)
{
    int top = client_top(snap), wrong = 0;
    for (int py = 0; py < placed.picture->height; py++)
        for (int px = 0; px < placed.picture->width; px++) {
            int x = placed.x + px, y = placed.y + py;
            if (x < 0 || y < 0 || x >= snap.width || top + y >= snap.height)
                continue;
            uint8_t index = placed.picture->at(px, py);
            bool through = false;
            for (int k : see_through)
                through |= k == index;
            uint32_t want = through ? under(x, y) : placed.picture->palette[index];
            wrong += snap.at(x, top + y) != want;
        }
    return wrong;
}

/* Whether the rectangle shows the bare gradient. */
bool shows_gradient(const Picture &snap, int x, int y, int width, int height)
{
    for (int py = y; py < y + height; py++)
        for (int px = x; px < x + width; px++)
            if (client_pixel(snap, px, py) != gradient_at(py))
                return false;
    return true;
}

uint32_t gradient_under(int, int y) { return gradient_at(y); }

/* ---- Removal flags ---- */

TEST_F(Bitmaps, RemovalFlagsBeforeTheNewPicture)
{
    /* Up to three pictures side by side, then a fourth record with the
     * flags of the case. The new picture overlaps the second one's right
     * half, so it shows whether it is drawn after it. */
    TestPicture a = solid_picture(30, 30, RED), b = solid_picture(30, 30, GREEN), c = solid_picture(30, 30, YELLOW);
    TestPicture n = solid_picture(30, 30, MAGENTA);
    const Placed placed[3] = {{&a, 10, 10}, {&b, 60, 10}, {&c, 110, 10}};
    const Placed added = {&n, 75, 25};
    struct Case {
        const char *what;
        int before;            /* pictures shown before the record */
        int flags;
        bool stays[3];         /* which earlier pictures are still there */
    } cases[] = {
        {"no flags keep all", 3, 0, {true, true, true}},
        {"REMOVE_ALL removes all", 3, BITMAP_REMOVE_ALL, {false, false, false}},
        {"REMOVE_LAST removes the third", 3, BITMAP_REMOVE_LAST, {true, true, false}},
        {"REMOVE_ALL|REMOVE_LAST act as REMOVE_LAST", 3, BITMAP_REMOVE_ALL | BITMAP_REMOVE_LAST, {true, true, false}},
        {"TRANSPARENT|REMOVE_LAST", 3, BITMAP_TRANSPARENT | BITMAP_REMOVE_LAST, {true, true, false}},
        {"REMOVE_LAST of one removes it", 1, BITMAP_REMOVE_LAST, {false, false, false}},
        {"REMOVE_ALL on an empty table", 0, BITMAP_REMOVE_ALL, {false, false, false}},
        {"REMOVE_LAST on an empty table", 0, BITMAP_REMOVE_LAST, {false, false, false}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        std::string records;
        for (int i = 0; i < k.before; i++)
            records += bitmap(*placed[i].picture, placed[i].x, placed[i].y);
        records += bitmap(n, added.x, added.y, k.flags);
        RunResult r = run(records);
        Picture snap = snapshot("final", r);
        EXPECT_EQ(mismatches(snap, added), 0) << "the new picture is drawn last";
        for (int i = 0; i < 3; i++) {
            const Placed &p = placed[i];
            if (k.stays[i]) {
                /* The part that the new picture does not cover. */
                EXPECT_EQ(client_pixel(snap, p.x + 2, p.y + 2), p.picture->palette[0]) << "picture " << i;
            } else {
                EXPECT_TRUE(shows_gradient(snap, p.x, p.y, 10, 10)) << "picture " << i << " is gone";
            }
        }
    }
}

TEST_F(Bitmaps, EightPicturesAtMostAndRemoveLastReplacesTheEighth)
{
    std::vector<TestPicture> eight;
    const uint32_t colours[8] = {RED, GREEN, YELLOW, MAGENTA, CYAN, WHITE, GREY, ORANGE};
    for (uint32_t c : colours)
        eight.push_back(solid_picture(30, 20, c));
    TestPicture ninth = solid_picture(30, 20, 0x123456), tenth = solid_picture(30, 20, 0x654321);

    std::string records;
    for (int i = 0; i < 8; i++)
        records += bitmap(eight[(size_t)i], 10 + 40 * i, 10);
    records += bitmap(ninth, 10, 50);                        /* dropped: no slot left */
    records += pause();
    records += bitmap(tenth, 10, 90, BITMAP_REMOVE_LAST);    /* takes the eighth's slot */
    RunResult r = run(records, "snapshot nine\nbox OK\n");

    Picture nine = snapshot("nine", r);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(mismatches(nine, {&eight[(size_t)i], 10 + 40 * i, 10}), 0) << "picture " << i;
    EXPECT_TRUE(shows_gradient(nine, 10, 50, 30, 20)) << "the ninth picture is dropped";

    Picture last = snapshot("final", r);
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(mismatches(last, {&eight[(size_t)i], 10 + 40 * i, 10}), 0) << "picture " << i;
    EXPECT_TRUE(shows_gradient(last, 10 + 40 * 7, 10, 30, 20)) << "the eighth is removed";
    EXPECT_TRUE(shows_gradient(last, 10, 50, 30, 20));
    EXPECT_EQ(mismatches(last, {&tenth, 10, 90}), 0);
}

/* ---- Transparency ---- */

uint32_t red_under(int, int) { return RED; }

TEST_F(Bitmaps, PureBlueEntriesShowWhatLiesBeneath)
{
    /* A red picture first; over it a picture of 10-pixel columns, one per
     * colour-table entry. Only entries of exactly blue 255, green 0, red 0
     * let the red through, and only when the record asks for it. */
    TestPicture under = solid_picture(80, 24, RED);
    struct Case {
        const char *what;
        std::vector<uint32_t> palette;
        int flags;
        std::vector<int> see_through;
    } cases[] = {
        {"no pure blue: as if opaque", {GREEN, WHITE, 0x0001FF, 0x0100FF, 0x000000, 0x0000FE}, BITMAP_TRANSPARENT, {}},
        {"several pure-blue entries", {KEY, GREEN, KEY, WHITE, 0x0001FF, KEY, 0x000000, 0x0101FF}, BITMAP_TRANSPARENT,
         {0, 2, 5}},
        {"opaque: pure blue drawn as blue", {KEY, GREEN, KEY, WHITE}, 0, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        TestPicture over = make_picture(80, 24, k.palette,
                                        [&](int x, int) { return (x / 10) % (int)k.palette.size(); });
        std::string records = bitmap(under, 20, 30) + bitmap(over, 20, 30, k.flags);
        records += pause();
        /* Another picture repaints the backdrop: the first one's colour
         * table must have come back whole from the earlier paints. */
        records += bitmap(solid_picture(10, 10, GREEN), 200, 30);
        RunResult r = run(records, "snapshot first\nbox OK\n");
        for (const char *name : {"first", "final"}) {
            Picture snap = snapshot(name, r);
            EXPECT_EQ(mismatches(snap, {&over, 20, 30}, k.see_through, red_under), 0) << name;
        }
    }
}

TEST_F(Bitmaps, TransparentPictureOverTheGradient)
{
    /* A frame of green around a pure-blue middle, placed across band
     * boundaries: the middle shows the bands as they are. */
    TestPicture frame = make_picture(40, 40, {GREEN, KEY}, [](int x, int y) {
        return x >= 5 && x < 35 && y >= 5 && y < 35 ? 1 : 0;
    });
    RunResult r = run(bitmap(frame, 100, 200, BITMAP_TRANSPARENT));
    Picture snap = snapshot("final", r);
    EXPECT_EQ(mismatches(snap, {&frame, 100, 200}, {1}, gradient_under), 0);
}

/* ---- Clipping ---- */

TEST_F(Bitmaps, PicturesAreClippedAtTheClientEdges)
{
    /* Four 10 x 10 quadrants of different colours. */
    TestPicture quads = make_picture(20, 20, {RED, GREEN, YELLOW, MAGENTA},
                                     [](int x, int y) { return (y / 10) * 2 + x / 10; });
    RunResult bare = run("");
    Picture reference = snapshot("final", bare);
    int top = client_top(reference);

    struct Case {
        const char *what;
        int x, y;
    } cases[] = {
        {"left part cut off", -10, 60},
        {"top part cut off", 60, -10},
        {"both, only the bottom-right quadrant left", -10, -10},
        {"right part beyond the screen", SCREEN_WIDTH - 10, 60},
        {"wholly above the client area", 60, -20},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        RunResult r = run(bitmap(quads, k.x, k.y));
        Picture snap = snapshot("final", r);
        EXPECT_EQ(mismatches(snap, {&quads, k.x, k.y}), 0);
        /* Nothing reaches into the caption above the client area. */
        int changed = 0;
        for (int y = 0; y < top; y++)
            for (int x = 0; x < snap.width; x++)
                changed += snap.at(x, y) != reference.at(x, y);
        EXPECT_EQ(changed, 0) << "caption pixels changed";
        /* Beside the picture the gradient is untouched. */
        int right = k.x + 20;
        if (right < SCREEN_WIDTH && right >= 0) {
            EXPECT_TRUE(shows_gradient(snap, right, k.y < 0 ? 0 : k.y, 5, 5));
        }
    }
    /* Which quadrant shows at the client area's corner. */
    RunResult r = run(bitmap(quads, -10, -10));
    EXPECT_EQ(client_pixel(snapshot("final", r), 0, 0), MAGENTA);
}

TEST_F(Bitmaps, PictureWhoseMemberEndsRightAfterItsLastCode)
{
    /* Packed at the default level, this picture's member is one dynamic
     * block whose end-of-block code is shorter than the literal code's
     * lookup width and ends on the member's last bit: the decoder must not
     * need bits beyond the member to find that code. */
    TestPicture picture = make_picture(80, 20, {KEY, GREEN, KEY, WHITE, 0x0001FF, KEY, 0x000000, 0x0101FF},
                                       [](int x, int) { return (x / 10) % 8; });
    RunResult r = run(bitmap(picture, 20, 30));
    EXPECT_EQ(mismatches(snapshot("final", r), {&picture, 20, 30}), 0);
}

/* ---- Damaged blocks ---- */

/* A picture's block with one field of its BITMAPINFOHEADER replaced. */
std::string with_u32(std::string block, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        block[at + (size_t)i] = (char)((value >> (8 * i)) & 0xFF);
    return block;
}

std::string with_u16(std::string block, size_t at, uint16_t value)
{
    block[at] = (char)(value & 0xFF);
    block[at + 1] = (char)(value >> 8);
    return block;
}

TEST_F(Bitmaps, DamagedBlocksTakeNoSlot)
{
    /* A good picture, then the damaged block, then a picture with
     * REMOVE_LAST: when the damaged block took no slot, the good picture is
     * the last one and goes. Every run must end cleanly. */
    TestPicture good = solid_picture(30, 30, GREEN), next = solid_picture(30, 30, MAGENTA);
    TestPicture body = make_picture(16, 8, {RED, YELLOW}, [](int x, int) { return x & 1; });
    std::string block = picture_block(body);
    const size_t info = BB_INFO;
    struct Case {
        const char *what;
        std::string block;
    } cases[] = {
        {"empty", ""},
        {"shorter than its header", block.substr(0, 6)},
        {"the header alone", block.substr(0, BB_INFO)},
        {"half a BITMAPINFOHEADER", block.substr(0, BB_INFO + 20)},
        {"bits one byte short", block.substr(0, block.size() - 1)},
        {"biSize beyond the block", with_u32(block, info + 0, 0x7FFFFFF0)},
        {"biSize below 40", with_u32(block, info + 0, 12)},
        {"height beyond the bits", with_u32(block, info + 8, 9)},
        {"width beyond the bits", with_u32(block, info + 4, 17)},
        {"huge negative height", with_u32(block, info + 8, 0x80000000u)},
        {"bits offset beyond the block", with_u32(block, BB_BITS_OFFSET, 0xFFFFFFF0u)},
        {"colour table the header demands is missing", with_u32(block, info + 32, 0)},   /* 256 entries */
        {"colour_count above 256", with_u16(block, BB_COLOUR_COUNT, 257)},
        {"compressed bits", with_u32(block, info + 16, 1)},
        {"bit count 7", with_u32(block, info + 12, 1 | (7u << 16))},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        std::string records = bitmap(good, 10, 10) + raw_block(k.block, 10, 10);
        records += pause() + bitmap(next, 100, 10, BITMAP_REMOVE_LAST);
        RunResult r = run(records, "snapshot damaged\nbox OK\n");
        Picture damaged = snapshot("damaged", r);
        EXPECT_EQ(mismatches(damaged, {&good, 10, 10}), 0) << "nothing drawn of the damaged block";
        Picture last = snapshot("final", r);
        EXPECT_TRUE(shows_gradient(last, 10, 10, 30, 30)) << "REMOVE_LAST removed the good picture";
        EXPECT_EQ(mismatches(last, {&next, 100, 10}), 0);
    }
}

TEST_F(Bitmaps, SoundBlocksOutsideWhatThePackerMakes)
{
    /* Blocks that pass the checks though install16-pack would not write
     * them: top-down rows, and an info header longer than 40 bytes with
     * the colour table behind it. */
    TestPicture body = make_picture(16, 8, {RED, YELLOW, GREEN}, [](int x, int y) { return y < 4 ? x & 1 : 2; });
    std::string block = picture_block(body);
    const size_t info = BB_INFO, table = BB_INFO + 40, bits = table + 3 * 4, stride = 16;

    std::string top_down = with_u32(block, info + 8, (uint32_t)-8);
    for (int row = 0; row < 8; row++)
        top_down.replace(bits + (size_t)row * stride, stride, block.substr(bits + (size_t)(7 - row) * stride, stride));

    std::string long_header = block;
    long_header.insert(table, 8, '\0');
    long_header = with_u32(long_header, info + 0, 48);
    long_header = with_u32(long_header, BB_BITS_OFFSET, 48 + 3 * 4);

    for (const std::string &b : {top_down, long_header}) {
        RunResult r = run(raw_block(b, 10, 10));
        EXPECT_EQ(mismatches(snapshot("final", r), {&body, 10, 10}), 0);
    }
}

TEST_F(Bitmaps, DecodingCutShortDropsThePicture)
{
    /* The disk fills up while the second block is decompressed: its
     * temporary file ends before its bits do. Nothing of it is drawn, and
     * the run ends at the full disk. */
    TestPicture good = solid_picture(30, 30, GREEN), big = solid_picture(200, 100, RED);
    std::string records = bitmap(good, 10, 10) + bitmap(big, 100, 10);
    RunResult r = run(records, "", {{"W16_FAULTS", "write_limit=5000:*~MIC*"}});
    EXPECT_EQ(r.events_where("msgbox", "text", "Could not write file, disk full!").size(), 1u) << r.trace_text();
    Picture snap = snapshot("final", r);
    EXPECT_EQ(mismatches(snap, {&good, 10, 10}), 0);
    EXPECT_TRUE(shows_gradient(snap, 100, 10, 200, 100)) << "the cut-short block is not drawn";
}

}  // namespace
