/*
 * tool_fixture.h: what the tools' tests share: a temporary directory per
 * test, running the real tool binaries, small stubs and BMP files.
 */
#ifndef I16_TESTS_TOOL_FIXTURE_H
#define I16_TESTS_TOOL_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ToolRun {
    int exit_code = -1;
    std::string output;   /* stdout and stderr together */
};

/* Runs a tool with the given arguments (each passed as one word). */
ToolRun run_tool(const std::string &exe, const std::vector<std::string> &args);
ToolRun run_pack(const std::vector<std::string> &args);
ToolRun run_list(const std::vector<std::string> &args);

void write_bytes(const std::string &path, const std::vector<uint8_t> &data);
void write_text(const std::string &path, const std::string &text);
std::vector<uint8_t> read_bytes(const std::string &path);
bool file_exists(const std::string &path);

/* A stand-in stub: `size` bytes of filler holding the archive offset marker
 * (with its initial value 0x65C0) `markers` times. */
std::vector<uint8_t> fake_stub(size_t size, int markers = 1);

/* A bottom-up BI_RGB BMP with a colour table of `colours` entries (0: none),
 * pixel bits filled with a pattern. */
std::vector<uint8_t> make_bmp(int bpp, int width, int height, int colours);

/* A raw bitmap member that decodes but is shorter than its block header
 * says: 100 by 100 pixels at 8 bits promised, 60 bytes given. */
std::vector<uint8_t> short_bitmap_member();

/* Rewrites the decoded script of a one-volume installer through change;
 * the script is compressed anew and the archive rebuilt around the same
 * members. */
void forge_script(const std::string &installer, const std::function<void(std::string &)> &change);

/* Rewrites the script of a one-volume installer: each first string of a
 * pair becomes the second (whole zero-terminated strings), the script is
 * compressed anew and the archive rebuilt around the same members. It makes
 * installers that install16-pack refuses to make, such as destinations with
 * hostile names. */
void forge_script_strings(const std::string &installer,
                          const std::vector<std::pair<std::string, std::string>> &replacements);

/* Each test gets a fresh directory with a stub in it (dir + "/stub.bin"). */
class ToolTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string &name) const { return dir + "/" + name; }
    /* Writes the manifest text to NAME and packs it to OUT with the stub. */
    ToolRun pack(const std::string &manifest_text, const std::string &out = "SETUP.EXE",
                 std::vector<std::string> extra = {}, const std::string &name = "test.manifest");
    /* Names of the entries in the directory, sorted. */
    std::vector<std::string> entries() const;
    /* Runs a shell command in the directory, its standard output into
     * out and its standard error into err; returns its exit status. */
    int shell(const std::string &command);
    std::vector<uint8_t> out;
    std::string err;

    std::string dir;
    std::string stub;
};

#endif
