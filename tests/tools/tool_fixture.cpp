/*
 * tool_fixture.cpp: temporary directories, tool runs, stubs and BMP files
 * for the tools' tests.
 */
#include "tool_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/script_format.h"
#include "tools/common/installer_reader.h"
#include "tools/pack/installer_writer.h"

static std::string shell_word(const std::string &s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

ToolRun run_tool(const std::string &exe, const std::vector<std::string> &args)
{
    std::string command = shell_word(exe);
    for (const std::string &a : args)
        command += " " + shell_word(a);
    command += " 2>&1";
    ToolRun run;
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        run.output.append(buffer, n);
    int status = pclose(p);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

ToolRun run_pack(const std::vector<std::string> &args) { return run_tool(PACK_EXE, args); }
ToolRun run_list(const std::vector<std::string> &args) { return run_tool(LIST_EXE, args); }

void write_bytes(const std::string &path, const std::vector<uint8_t> &data)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

void write_text(const std::string &path, const std::string &text)
{
    write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> read_bytes(const std::string &path)
{
    std::vector<uint8_t> data;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return data;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        data.insert(data.end(), buffer, buffer + n);
    fclose(f);
    return data;
}

bool file_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<uint8_t> fake_stub(size_t size, int markers)
{
    std::vector<uint8_t> stub(size);
    for (size_t i = 0; i < size; i++)
        stub[i] = (uint8_t)(0x40 + i % 23);
    for (int m = 0; m < markers; m++) {
        size_t at = 100 + (size_t)m * 200;
        memcpy(&stub[at], ARCHIVE_OFFSET_MARKER, ARCHIVE_OFFSET_MARKER_LENGTH);
        put_u32(&stub[at + ARCHIVE_OFFSET_MARKER_LENGTH], ARCHIVE_OFFSET_DEFAULT);
    }
    return stub;
}

std::vector<uint8_t> short_bitmap_member()
{
    std::vector<uint8_t> block(60, 0), packed;
    put_u16(&block[BB_WIDTH], 100);
    put_u16(&block[BB_HEIGHT], 100);
    put_u32(&block[BB_INFO], 40);
    put_u16(&block[BB_INFO + 14], 8);
    EXPECT_TRUE(deflate_raw(block, 9, packed));
    return packed;
}

std::vector<uint8_t> make_bmp(int bpp, int width, int height, int colours)
{
    uint32_t stride = ((width * bpp + 31) / 32) * 4;
    uint32_t bits_size = stride * height;
    uint32_t offset = 14 + 40 + colours * 4;
    std::vector<uint8_t> f(offset + bits_size);
    f[0] = 'B';
    f[1] = 'M';
    put_u32(&f[2], (uint32_t)f.size());
    put_u32(&f[10], offset);
    uint8_t *h = &f[14];
    put_u32(h, 40);
    put_u32(h + 4, (uint32_t)width);
    put_u32(h + 8, (uint32_t)height);
    put_u16(h + 12, 1);
    put_u16(h + 14, (uint16_t)bpp);
    put_u32(h + 32, (uint32_t)colours);
    for (int i = 0; i < colours; i++) {
        f[54 + i * 4] = (uint8_t)(i * 3);
        f[54 + i * 4 + 1] = (uint8_t)(255 - i);
        f[54 + i * 4 + 2] = (uint8_t)(i * 7);
    }
    for (uint32_t i = 0; i < bits_size; i++)
        f[offset + i] = (uint8_t)(i * 13 + 5);
    return f;
}

void ToolTest::SetUp()
{
    char name[] = "/tmp/i16tools.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
    stub = path("stub.bin");
    write_bytes(stub, fake_stub(3000));
}

void ToolTest::TearDown()
{
    std::string command = "rm -rf '" + dir + "'";
    if (system(command.c_str()) != 0)
        ADD_FAILURE() << "cannot remove " << dir;
}

ToolRun ToolTest::pack(const std::string &manifest_text, const std::string &out, std::vector<std::string> extra,
                       const std::string &name)
{
    write_text(path(name), manifest_text);
    std::vector<std::string> args = {path(name), "-o", path(out), "--stub", stub, "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_pack(args);
}

std::vector<std::string> ToolTest::entries() const
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return names;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

int ToolTest::shell(const std::string &command)
{
    std::string full = "cd '" + dir + "' && " + command + " >out.bin 2>err.txt";
    int status = system(full.c_str());
    out = read_bytes(path("out.bin"));
    std::vector<uint8_t> e = read_bytes(path("err.txt"));
    err.assign(e.begin(), e.end());
    unlink(path("out.bin").c_str());
    unlink(path("err.txt").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

void forge_script(const std::string &installer, const std::function<void(std::string &)> &change)
{
    Installer in;
    std::string error;
    ASSERT_TRUE(read_installer(installer, in, error)) << error;
    ASSERT_EQ(in.volumes.size(), 1u) << "one volume only";
    std::string script(in.script.begin(), in.script.end());
    change(script);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(deflate_raw(std::vector<uint8_t>(script.begin(), script.end()), 9, packed));
    std::vector<uint8_t> stream;
    ASSERT_TRUE(read_stream(in, 0, (size_t)in.stream_size, stream, error)) << error;
    std::vector<uint8_t> out(stream.begin(), stream.begin() + in.archive_offset);
    uint8_t length[4];
    put_u32(length, (uint32_t)packed.size());
    out.insert(out.end(), length, length + 4);
    out.insert(out.end(), packed.begin(), packed.end());
    out.insert(out.end(), stream.begin() + (long)in.data_area, stream.end());
    write_bytes(installer, out);
}

void forge_script_strings(const std::string &installer,
                          const std::vector<std::pair<std::string, std::string>> &replacements)
{
    forge_script(installer, [&](std::string &script) {
        for (const auto &r : replacements) {
            size_t at = script.find(r.first + '\0');
            ASSERT_NE(at, std::string::npos) << r.first;
            script.replace(at, r.first.size(), r.second);
        }
    });
}
