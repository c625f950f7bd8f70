/*
 * display_library_test.cpp: SDL2 is loaded only when a window is to be
 * opened. The dynamic loader's own account of the files it maps
 * (LD_DEBUG=files) shows that a headless run, and an automatic choice
 * without a display server, never map libSDL2, so they also run where it
 * is not installed; a run told to open a window does load it. Where FreeType,
 * libpng and zlib are linked into the stub, no run maps them as shared
 * libraries (each one the loader maps costs every start).
 */
#include <gtest/gtest.h>

#include "scenario.h"

namespace {

TEST(DisplayLibrary, Sdl2IsLoadedOnlyForAWindow)
{
    const struct {
        const char *name;
        std::vector<std::pair<std::string, std::string>> environment;
        bool loads_sdl;
    } cases[] = {
        {"headless", {{"W16_DISPLAY", "headless"}}, false},
        {"auto without a display server", {{"W16_DISPLAY", "auto"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                                           {"SDL_VIDEODRIVER", ""}}, false},
        {"sdl, on SDL's dummy video driver", {{"W16_DISPLAY", "sdl"}, {"SDL_VIDEODRIVER", "dummy"}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        std::string installer = s.pack("title \"T\"\nmessage type=OK caption=Hello text=There\n");
        ASSERT_FALSE(installer.empty()) << s.pack_error();
        RunOptions options;
        options.input = "box OK\n";
        options.environment = c.environment;
        options.environment.push_back({"LD_DEBUG", "files"});
        RunResult r = s.run(installer, options);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.boxes(), std::vector<std::string>{"Hello: There"}) << r.trace_text();
        EXPECT_EQ(r.err.find("file=libSDL2") != std::string::npos, c.loads_sdl) << r.err.substr(0, 2000);
        EXPECT_NE(r.err.find("file=libc.so"), std::string::npos) << "LD_DEBUG=files names what is loaded";
        if (I16_FREETYPE_STATIC) {
            for (const char *linked_in : {"file=libfreetype", "file=libpng", "file=libz.", "file=libbrotli"})
                EXPECT_EQ(r.err.find(linked_in), std::string::npos) << linked_in << "\n" << r.err.substr(0, 2000);
        }
    }
}

} // namespace
