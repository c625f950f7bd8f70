/*
 * sdl_window_test.cpp: what the SDL window shows and what it costs. The
 * example installer runs in a window under Xvfb; at its welcome box and at
 * its directory prompt the X server's picture of the window (read with
 * xwd, from outside the program) is the headless snapshot of the same
 * moment pixel for pixel, each pixel a square of the window's scale.
 * Meanwhile the installer runs on one or two threads in a few megabytes: no
 * 3-D renderer. Skips when Xvfb or xwd is missing.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "example_window.h"

namespace {

/* A sanitizer's shadow memory makes every figure of memory meaningless. */
#if defined(__SANITIZE_ADDRESS__)
const bool SANITIZED = true;
#elif defined(__has_feature)
const bool SANITIZED = __has_feature(address_sanitizer);
#else
const bool SANITIZED = false;
#endif

/* The window's memory and threads must stay near a headless run's. */
const long MAX_RSS_KB = 25 * 1024;
const long MAX_THREADS = 2;

uint32_t big_endian(const std::string &b, size_t at)
{
    return (uint32_t)(uint8_t)b[at] << 24 | (uint32_t)(uint8_t)b[at + 1] << 16 | (uint32_t)(uint8_t)b[at + 2] << 8 |
           (uint8_t)b[at + 3];
}

/* The value of `pixel` under `mask`, as 8 bits. */
uint32_t channel(uint32_t pixel, uint32_t mask)
{
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        shift++;
    uint32_t value = (pixel & mask) >> shift, top = mask >> shift;
    return top == 0xFF ? value : value * 255 / top;
}

/* An XWD file (ZPixmap of a TrueColor window, 32 bits a pixel) as
 * 0x00RRGGBB pixels; false for anything else. */
bool read_xwd(const std::string &b, Picture &picture)
{
    /* The header's fields, big-endian 32-bit numbers, in file order. */
    enum { XWD_HEADER_SIZE, XWD_VERSION, XWD_FORMAT, XWD_DEPTH, XWD_WIDTH, XWD_HEIGHT, XWD_XOFFSET, XWD_BYTE_ORDER,
           XWD_UNIT, XWD_BIT_ORDER, XWD_PAD, XWD_BITS, XWD_BYTES_PER_LINE, XWD_VISUAL, XWD_RED, XWD_GREEN, XWD_BLUE,
           XWD_BITS_PER_RGB, XWD_ENTRIES, XWD_COLOURS, XWD_FIELDS = 25 };
    if (b.size() < XWD_FIELDS * 4)
        return false;
    uint32_t h[XWD_FIELDS];
    for (int i = 0; i < XWD_FIELDS; i++)
        h[i] = big_endian(b, 4 * (size_t)i);
    if (h[XWD_VERSION] != 7 || h[XWD_FORMAT] != 2 || h[XWD_BITS] != 32)
        return false;
    size_t data = h[XWD_HEADER_SIZE] + 12 * (size_t)h[XWD_COLOURS];
    if (b.size() < data + (size_t)h[XWD_BYTES_PER_LINE] * h[XWD_HEIGHT])
        return false;
    picture.width = (int)h[XWD_WIDTH];
    picture.height = (int)h[XWD_HEIGHT];
    picture.pixels.assign((size_t)picture.width * picture.height, 0);
    for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width; x++) {
            const uint8_t *p = (const uint8_t *)b.data() + data + (size_t)y * h[XWD_BYTES_PER_LINE] + 4 * (size_t)x;
            uint32_t v = h[XWD_BYTE_ORDER] == 0 ? (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24
                                            : (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | (uint32_t)p[3];
            picture.pixels[(size_t)y * picture.width + x] =
                channel(v, h[XWD_RED]) << 16 | channel(v, h[XWD_GREEN]) << 8 | channel(v, h[XWD_BLUE]);
        }
    return true;
}

/* A field of /proc/PID/status, in its unit (kB for memory); -1 when absent. */
long status_field(int pid, const std::string &name)
{
    for (const std::string &line : lines_of(read_host_file("/proc/" + std::to_string(pid) + "/status")))
        if (line.rfind(name + ":", 0) == 0)
            return atol(line.c_str() + name.size() + 1);
    return -1;
}

/* A picture with every pixel made a square of scale x scale. */
Picture scaled(const Picture &p, int scale)
{
    Picture out;
    out.width = p.width * scale;
    out.height = p.height * scale;
    out.pixels.resize((size_t)out.width * out.height);
    for (int y = 0; y < out.height; y++)
        for (int x = 0; x < out.width; x++)
            out.pixels[(size_t)y * out.width + x] = p.at(x / scale, y / scale);
    return out;
}

/* How many pixels differ; -1 when the sizes differ. */
long differences(const Picture &a, const Picture &b)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    long n = 0;
    for (size_t i = 0; i < a.pixels.size(); i++)
        n += a.pixels[i] != b.pixels[i];
    return n;
}

class SdlWindow : public ExampleWindow {
protected:
    void SetUp() override
    {
        if (access("/usr/bin/xwd", X_OK) != 0)
            GTEST_SKIP() << "xwd (x11-apps) is not installed";
        ExampleWindow::SetUp();
    }
    /* The window as the X server shows it, until it is `expected` (a frame
     * on its way may still arrive) or two seconds have passed. */
    Picture window_picture(const Picture &expected)
    {
        Picture shown;
        for (int i = 0; i < 40; i++) {
            std::string display = "DISPLAY=" + x.name();
            std::string id = command_output(display + " xdotool search --name 'Demo Notepad Setup'");
            std::string image = command_output(display + " xwd -silent -id " + id.substr(0, id.find('\n')));
            if (read_xwd(image, shown) && differences(shown, expected) == 0)
                break;
            usleep(50000);
        }
        return shown;
    }
};

TEST_F(SdlWindow, TheWindowShowsTheHeadlessSnapshotAndNeedsNoRenderer)
{
    struct Case {
        const char *screen;          /* W16_SCREEN, the same for both runs */
        int scale;                   /* W16_SCALE of the window */
    } cases[] = {
        {"640x480", 1},
        {"320x240", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " at scale " + std::to_string(c.scale));
        RunOptions h;
        h.screen = c.screen;
        h.input = "snapshot welcome\nbox OK\nsnapshot prompt\nbutton Cancel\nbox OK\n";
        RunResult headless = s.run(installer, h);
        ASSERT_EQ(headless.exit_code, STATUS_ABORTED) << headless.err << headless.trace_text();
        Picture welcome, prompt;
        ASSERT_TRUE(read_png(s.snapshots() + "/welcome.png", welcome));
        ASSERT_TRUE(read_png(s.snapshots() + "/prompt.png", prompt));
        welcome = scaled(welcome, c.scale);
        prompt = scaled(prompt, c.scale);

        RunningInstaller running = start_in_window(c.screen, c.scale);
        ASSERT_TRUE(wait_for_window(1)) << read_host_file(recording);
        long threads = status_field(running.pid, "Threads"), rss = status_field(running.pid, "VmRSS");
        EXPECT_GE(threads, 1);
        EXPECT_LE(threads, MAX_THREADS);
        if (!SANITIZED) {
            EXPECT_LE(rss, MAX_RSS_KB) << "kB of memory in use with the window open";
        }
        EXPECT_EQ(differences(window_picture(welcome), welcome), 0) << "pixels of the welcome box that differ";

        ASSERT_TRUE(keys("key Return"));
        ASSERT_TRUE(wait_for_window(2)) << read_host_file(recording);
        EXPECT_EQ(differences(window_picture(prompt), prompt), 0) << "pixels of the directory prompt that differ";

        kill(running.pid, SIGTERM);
        RunResult r = s.finish(running);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, STATUS_ABORTED) << r.err;
    }
}

} // namespace
