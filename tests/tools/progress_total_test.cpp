/*
 * progress_total_test.cpp: the computed progress total equals the
 * installer's length, also for scripts whose total never holds still.
 */
#include <unistd.h>

#include "tool_fixture.h"
#include "tools/common/installer_reader.h"
#include "tools/common/member_decoder.h"
#include "tools/pack/installer_writer.h"
#include "tools/pack/progress_total.h"

namespace {

TEST(ProgressFit, FixedPointOrPaddingMakesTheLengthTheTotal)
{
    const uint32_t N = 70000;
    const struct {
        const char *name;
        std::function<uint64_t(uint32_t)> length;
        uint32_t total, padding;
    } cases[] = {
        {"constant", [](uint32_t) { return 5000ull; }, 5000, 0},
        {"settles in the third round", [](uint32_t t) { return t < 100 ? 9000ull : t < 9000 ? 9004ull : 9003ull; },
         9003, 0},
        /* N gives N - 1 and N - 1 gives N: no total is its own length. */
        {"oscillates", [=](uint32_t t) { return t == N ? N - 1ull : N; }, N, 1},
        /* Lengths that grow through every round: the largest one gives a
         * longer one still, so the total is raised past it. */
        {"keeps growing", [](uint32_t t) { return t == 0 ? 1000ull : t < 1016 ? t + 1ull : 1010ull; }, 1017, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProgressFit fit;
        std::string error;
        auto length = [&](uint32_t t, uint64_t &l, std::string &) {
            l = c.length(t);
            return true;
        };
        ASSERT_TRUE(fit_progress_total(length, "m", fit, error)) << error;
        EXPECT_EQ(fit.total, c.total);
        EXPECT_EQ(fit.padding, c.padding);
        EXPECT_EQ(c.length(fit.total) + fit.padding, fit.total);
    }
}

TEST(ProgressFit, InstallersBeyondFourGigabytesAndLengthsThatAlwaysOutgrowFail)
{
    const struct {
        std::function<uint64_t(uint32_t)> length;
        const char *message;
    } cases[] = {
        {[](uint32_t) { return 5000000000ull; }, "m: the installer grows beyond 4 GB"},
        {[](uint32_t t) { return t + 7ull; }, "m: no progress total fits"},
        {[](uint32_t t) { return t < 10 ? 0xFFFFFFF0ull : 0xFFFFFFF0ull + 20; }, "beyond 4 GB"},
    };
    for (const auto &c : cases) {
        ProgressFit fit;
        std::string error;
        auto length = [&](uint32_t t, uint64_t &l, std::string &) {
            l = c.length(t);
            return true;
        };
        EXPECT_FALSE(fit_progress_total(length, "m", fit, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

class ProgressTotal : public ToolTest {};

/* Manifests of many sizes, with and without volume files: the header's
 * total is the length of the program file and its volumes together, and
 * every member still decodes to its source. */
TEST_F(ProgressTotal, EqualsTheInstallersLengthOverASweep)
{
    uint32_t seed = 13;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 8) % n;
    };
    int padded = 0;
    for (int i = 0; i < 240; i++) {
        SCOPED_TRACE("manifest " + std::to_string(i));
        std::string manifest = "title \"Sweep " + std::string(next(40), 't') + "\"\n";
        if (i % 3 == 0)
            manifest += "volume-size " + std::to_string(3800 + next(3000)) + "\n";
        std::vector<std::vector<uint8_t>> sources;
        int files = 1 + (int)next(4);
        for (int f = 0; f < files; f++) {
            std::vector<uint8_t> data(next(6000));
            uint32_t noise = next(100);
            for (uint8_t &b : data)
                b = next(100) < noise ? (uint8_t)next(256) : (uint8_t)'A' + (uint8_t)next(3);
            std::string name = "f" + std::to_string(f);
            write_bytes(path(name), data);
            sources.push_back(data);
            manifest += "file source=" + name + " dest=%APPDIR%\\F" + std::to_string(f) + " date=1994-01-01 time=0:0\n";
        }
        write_text(path("sweep.manifest"), manifest);
        PackOptions o;
        o.manifest = path("sweep.manifest");
        o.output = path("SETUP.EXE");
        o.stub = stub;
        PackResult r;
        std::string error;
        ASSERT_TRUE(pack_installer(o, r, error)) << error;
        uint64_t length = 0;
        for (const std::string &f : r.files)
            length += read_bytes(f).size();
        Installer in;
        ASSERT_TRUE(read_installer(path("SETUP.EXE"), in, error)) << error;
        EXPECT_EQ(in.parsed.header.progress_total, length);
        EXPECT_EQ(r.progress_total, length);
        ASSERT_EQ(in.parsed.records.size(), sources.size());
        for (size_t f = 0; f < sources.size(); f++) {
            std::vector<uint8_t> data, decoded;
            ASSERT_TRUE(member_bytes(in, f, data, error)) << error;
            ASSERT_EQ(decode_stream(data.data(), data.size(), decoded), TOOL_DECODE_OK);
            EXPECT_EQ(decoded, sources[f]);
        }
        if (r.padding)
            padded++;
        for (const std::string &f : r.files)
            unlink(f.c_str());
    }
    EXPECT_GT(padded, 0) << "the sweep meets no script whose total fails to hold still";
}

} // namespace
