/*
 * gone_prefix_sdl_test.cpp: a menu entry of a prefix that is gone, clicked
 * on a desktop (the SDL display under Xvfb): install16-run shows its error
 * in a message box, answered here by the scripted input, and makes no
 * prefix. Skips when Xvfb is missing.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "uninstall_fixture.h"
#include "xvfb.h"

namespace {

TEST(GonePrefix, AMenuEntryOfAPrefixThatIsGoneShowsItsErrorInAMessageBox)
{
    Xvfb xvfb;
    if (!xvfb.start())
        GTEST_SKIP() << "Xvfb is not available";
    Scenario s;
    std::string gone = s.root() + "/gone";
    RunOptions options;
    options.arguments = {"--prefix", gone, "--dir", "C:\\DEMO", "--", "C:\\DEMO\\DEMO.EXE"};
    options.environment = {{"DISPLAY", xvfb.name()}, {"W16_DISPLAY", "sdl"}};
    options.input = "box \"install16-run\" OK\n";
    RunResult r = s.run(I16_RUN, options);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_EQ(r.boxes(), std::vector<std::string>{"install16-run: Cannot start \"C:\\DEMO\\DEMO.EXE\": its machine " +
                                                  gone + " is not there any more."})
        << r.trace_text();
}

} // namespace
