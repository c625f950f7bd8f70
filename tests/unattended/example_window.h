/*
 * example_window.h: the example installer run in an SDL window on an X
 * server of the test's own (Xvfb), recorded as it goes, so that a test
 * knows when a box or dialog waits in the window and can answer it with
 * xdotool. The test skips when Xvfb cannot start.
 */
#ifndef I16_TESTS_EXAMPLE_WINDOW_H
#define I16_TESTS_EXAMPLE_WINDOW_H

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "unattended_fixture.h"
#include "xvfb.h"

class ExampleWindow : public ::testing::Test {
protected:
    Xvfb x;
    Scenario s;
    std::string installer;
    std::string recording;

    void SetUp() override
    {
        if (!x.start())
            GTEST_SKIP() << "Xvfb cannot start";
        installer = pack_example(s);
        recording = s.root() + "/recorded.input";
    }
    /* Starts the example in a window of the screen size and scale given,
     * with a fresh recording. */
    RunningInstaller start_in_window(const std::string &screen = "640x480", int scale = 1)
    {
        RunOptions o;
        o.screen = screen;
        /* The host's display libraries keep allocations to the end, which
         * LeakSanitizer would report as the stub's. */
        o.environment = {{"W16_DISPLAY", "sdl"}, {"DISPLAY", x.name()}, {"W16_RECORD", recording},
                         {"W16_SCALE", std::to_string(scale)}, {"ASAN_OPTIONS", "detect_leaks=0"}};
        o.timeout_seconds = 60;
        unlink(recording.c_str());
        return s.start(installer, o);
    }
    /* Waits until the recording describes its n-th box or dialog, which is
     * then up and waiting for the keyboard. */
    bool wait_for_window(int n) { return recording_describes(recording, n); }
    bool keys(const std::string &xdotool_command)
    {
        return x.xdotool("search --name 'Demo Notepad Setup' windowfocus " + xdotool_command);
    }
};

#endif
