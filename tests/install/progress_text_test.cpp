/*
 * progress_text_test.cpp: the pure pieces of file installation and the
 * progress dialog: the progress text and its path shortening, file_name_part,
 * the dialog's placement grid and the bar's arithmetic.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "actions/file_install.h"
#include "core/installer_state.h"
#include "screen/progress_dialog.h"

namespace {

std::string progress_text(const char *description, const char *path, int size = WORK_NAME_SIZE)
{
    std::string buffer(size + 16, '#');
    build_progress_text(buffer.data(), size, description, path);
    EXPECT_EQ(buffer[size + 1], '#') << "wrote past the buffer";
    return std::string(buffer.c_str());
}

struct ShortenCase {
    const char *path;
    const char *shown;
};

TEST(ProgressText, PathShortening)
{
    const ShortenCase cases[] = {
        {"C:\\APPS\\TOOLS\\EDITOR\\DATA\\README.TXT", "C:\\...\\EDITOR\\DATA\\README.TXT"},
        /* 26 characters: whole. */
        {"C:\\APPS\\TOOLS\\EDIT\\ABC.TXT", "C:\\APPS\\TOOLS\\EDIT\\ABC.TXT"},
        /* 27 characters: the tail would begin at the first backslash, which
         * leaves no head to cut: whole. */
        {"C:\\APPS\\TOOLS\\EDIT\\ABCD.TXT", "C:\\APPS\\TOOLS\\EDIT\\ABCD.TXT"},
        {"C:\\APPS\\TOOLS\\EDIT\\ABCDEF.TXT", "C:\\...\\TOOLS\\EDIT\\ABCDEF.TXT"},
        /* Longer than 26, its only backslash the first one: whole. */
        {"C:\\AVERYLONGFILENAMEWITHOUTDIRS.TXT", "C:\\AVERYLONGFILENAMEWITHOUTDIRS.TXT"},
        /* No backslash at or after n - 26: whole. */
        {"C:\\DIR\\AVERYLONGFILENAMEWITHOUTDIRS.TXT", "C:\\DIR\\AVERYLONGFILENAMEWITHOUTDIRS.TXT"},
        /* No backslash at all. */
        {"AVERYLONGFILENAMEWITHOUTANYDIRS.TXT", "AVERYLONGFILENAMEWITHOUTANYDIRS.TXT"},
        /* The head is the first component, whatever it is. */
        {"PROGRAMS\\TOOLS\\EDITOR\\DATA\\README.TXT", "PROGRAMS\\...\\EDITOR\\DATA\\README.TXT"},
        {"\\\\SERVER\\SHARE\\PROGRAMS\\EDITOR\\README.TXT", "\\...\\EDITOR\\README.TXT"},
        {"", ""},
    };
    for (const ShortenCase &c : cases) {
        EXPECT_EQ(progress_text("Editor", c.path), std::string("Copying Editor:\n") + c.shown) << c.path;
    }
}

TEST(ProgressText, EmptyDescriptionSaysFile)
{
    EXPECT_EQ(progress_text("", "C:\\APP\\X.EXE"), "Copying file:\nC:\\APP\\X.EXE");
}

TEST(ProgressText, TooLongForTheBufferCutsTheDescriptionFirst)
{
    std::string description(600, 'd');
    std::string text = progress_text(description.c_str(), "C:\\APPS\\TOOLS\\EDITOR\\DATA\\README.TXT");
    EXPECT_EQ(text.size(), (size_t)WORK_NAME_SIZE - 1);
    EXPECT_EQ(text.substr(0, 9), "Copying d");
    const std::string tail = ":\nC:\\...\\EDITOR\\DATA\\README.TXT";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(ProgressText, APathThatAloneDoesNotFitKeepsItsEnd)
{
    /* A first component of 240 characters leaves nothing to shorten, and the
     * whole path is longer than the room left: it keeps its end behind "...". */
    std::string path = std::string(240, 'A') + "\\B\\C\\README.TXT";
    std::string text = progress_text("Editor", path.c_str());
    EXPECT_EQ(text.size(), (size_t)WORK_NAME_SIZE - 1);
    EXPECT_EQ(text.substr(0, 13), "Copying :\n...");
    EXPECT_EQ(text.substr(text.size() - 15), "\\B\\C\\README.TXT");

    /* Tiny buffers stay terminated and in bounds. */
    for (int size = 1; size < 16; size++) {
        std::string small = progress_text("Editor", path.c_str(), size);
        EXPECT_LE(small.size(), (size_t)size - 1);
    }
}

TEST(FileNamePart, PointsBehindTheLastBackslash)
{
    char path[] = "C:\\APP\\SUB\\X.EXE";
    EXPECT_STREQ(file_name_part(path), "X.EXE");
    char bare[] = "X.EXE";
    EXPECT_EQ(file_name_part(bare), bare);
    char dir[] = "C:\\APP\\";
    EXPECT_STREQ(file_name_part(dir), "");
    /* No copy: writing through the result changes the path. */
    *file_name_part(path) = '\0';
    EXPECT_STREQ(path, "C:\\APP\\SUB\\");
}

struct OriginCase {
    int position;
    int x, y;
};

TEST(ProgressDialog, PlacementGrid)
{
    /* A 240 x 120 dialog on a 640 x 480 screen. */
    const OriginCase cases[] = {
        {0, 40, 60},   {1, 200, 60},  {2, 360, 60},   {3, 40, 180},  {4, 200, 180}, {5, 360, 180},
        {6, 40, 300},  {7, 200, 300}, {8, 360, 300},  {9, 40, 420},  {10, 200, 420}, {11, 360, 420},
        {12, 40, 540}, {13, 200, 540}, {14, 360, 540}, {15, 40, 660},
    };
    for (const OriginCase &c : cases) {
        POINT origin = progress_dialog_origin(c.position, 640, 480, 240, 120);
        EXPECT_EQ(origin.x, c.x) << "position " << c.position;
        EXPECT_EQ(origin.y, c.y) << "position " << c.position;
    }
    /* Odd sizes truncate toward zero; 16-bit products wrap as the program's
     * arithmetic does (6 x 6000 = 36000 wraps to -29536). */
    POINT odd = progress_dialog_origin(4, 641, 481, 241, 121);
    EXPECT_EQ(odd.x, 320 - 120);
    EXPECT_EQ(odd.y, 240 - 60);
    POINT wrapped = progress_dialog_origin(15, 640, 6000, 0, 0);
    EXPECT_EQ(wrapped.y, (int16_t)36000 / 4);
}

struct BarCase {
    uint32_t done, total;
    int width;
    int fill, percent;
};

TEST(ProgressDialog, BarArithmetic)
{
    const BarCase cases[] = {
        {0, 1000, 300, 0, 0},
        {70, 1000, 300, 21, 7},
        {1000, 1000, 300, 300, 100},
        {999, 1000, 300, 299, 99},
        /* Products beyond 32 bits: a 4 GB archive half read. */
        {0x7FFFFFFFu, 0xFFFFFFFFu, 300, 149, 49},
        {3000000000u, 4000000000u, 300, 225, 75},
        /* Read ahead past the total: clamped to a full bar. */
        {5000, 1000, 300, 300, 100},
        /* No total: an empty bar at 0 percent. */
        {5000, 0, 300, 0, 0},
        {0, 0, 300, 0, 0},
        /* No width. */
        {500, 1000, 0, 0, 50},
    };
    for (const BarCase &c : cases) {
        EXPECT_EQ(progress_fill(c.done, c.total, c.width), c.fill) << c.done << "/" << c.total;
        EXPECT_EQ(progress_percent(c.done, c.total), c.percent) << c.done << "/" << c.total;
    }
}

} // namespace
