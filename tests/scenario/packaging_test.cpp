/*
 * packaging_test.cpp: the real stub as users meet it beyond its
 * installation: --help and --version before it starts, and an installer
 * whose progress total needed padding, run to its end.
 */
#include <gtest/gtest.h>

#include <string>

#include "scenario.h"

namespace {

TEST(StubCommandLine, HelpAndVersionAnswerWithoutInstalling)
{
    Scenario s;
    std::string installer = s.pack("title T\nmessage type=OK caption=Hi text=There\n");
    ASSERT_FALSE(installer.empty()) << s.pack_error();
    const struct {
        std::vector<std::string> arguments;
        const char *prints; /* nullptr: the installer runs */
    } cases[] = {
        {{"--help"}, "Usage: SETUP.EXE [/T | /M]"},
        {{"--help", "/T"}, "W16PREFIX"},
        {{"--version"}, "install16 " I16_PROJECT_VERSION},
        /* Only the exact words, and only first: the rest is the installer's. */
        {{"/T", "--help"}, nullptr},
        {{"--HELP"}, nullptr},
        {{"-h"}, nullptr},
        {{"--versions"}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        RunOptions o;
        o.arguments = c.arguments;
        o.input = c.prints ? "" : "box OK\n";
        RunResult r = s.run(installer, o);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        if (c.prints) {
            EXPECT_NE(r.out.find(c.prints), std::string::npos) << r.out;
            EXPECT_EQ(r.count("messagebox"), 0) << r.trace_text();
        } else {
            EXPECT_EQ(r.boxes(), std::vector<std::string>{"Hi: There"}) << r.trace_text();
        }
    }
}

/* Installers whose computed total never holds still carry zero bytes
 * behind the compressed script: the stub decodes the script and every
 * member as usual, and its bar reaches 100 %. */
TEST(PaddedInstaller, InstallsEverythingAndTheBarEndsAtOneHundred)
{
    Scenario s;
    uint32_t seed = 5;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 8) % n;
    };
    std::string installer;
    std::vector<std::string> contents;
    for (int attempt = 0; attempt < 400 && installer.empty(); attempt++) {
        std::string manifest = "title T\n";
        contents.clear();
        for (int f = 0; f < 3; f++) {
            std::string data;
            for (uint32_t i = 0, n = next(4000); i < n; i++)
                data += next(2) ? (char)('a' + next(26)) : 'x';
            s.write_file("f" + std::to_string(f), data);
            contents.push_back(data);
            manifest += "file source=f" + std::to_string(f) + " dest=C:\\APP\\F" + std::to_string(f) + ".TXT\n";
        }
        manifest += "message type=OK caption=Done text=Done\n";
        std::string packed = s.pack(manifest, "SETUP.EXE", {"--verbose"});
        ASSERT_FALSE(packed.empty()) << s.pack_error();
        /* The packer's verbose lines, which Scenario::pack keeps. */
        if (read_host_file(s.root() + "/pack.out").find("the script padded by") != std::string::npos)
            installer = packed;
    }
    ASSERT_FALSE(installer.empty()) << "no manifest needed padding";
    RunResult r = s.run(installer, "at percent 100 snapshot full\nbox OK\n");
    EXPECT_EQ(r.exit_code, 0) << r.err << r.trace_text();
    for (int f = 0; f < 3; f++)
        EXPECT_EQ(s.read("C:\\APP\\F" + std::to_string(f) + ".TXT"), contents[f]);
    EXPECT_EQ(r.events_where("snapshot", "name", "full").size(), 1u) << r.trace_text();
}

} // namespace
