/*
 * ver_fixture.h: a fresh emulated machine for each VerFindFile and
 * VerInstallFile test, with helpers that make and inspect its files
 * through the KERNEL calls, by DOS path.
 */
#ifndef W16_TESTS_VER_FIXTURE_H
#define W16_TESTS_VER_FIXTURE_H

#include "platform/kernel/kernel_internal.h"
#include "platform/windows.h"
#include "test_machine.h"
#include "version_image_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class VerTest : public MachineTest {
protected:
    void SetUp() override { ASSERT_TRUE(start_machine("w16-ver")); }

    void TearDown() override
    {
        unsetenv("W16_FAULTS");
        w16_kernel_reset();
        ASSERT_TRUE(remove_machine());
    }

    void set_faults(const char *faults) { set_machine_faults(faults); }

    /* Writes a file; a date of 0 leaves the time the host gives it. */
    static void write_file(const char *path, const Bytes &content, UINT date = 0, UINT time = 0)
    {
        HFILE f = _lcreat(path, 0);
        ASSERT_NE(f, HFILE_ERROR) << path;
        if (!content.empty()) {
            ASSERT_EQ(_lwrite(f, content.data(), (UINT)content.size()), (UINT)content.size());
        }
        if (date) {
            ASSERT_EQ(_dos_setftime(f, date, time), 0);
        }
        _lclose(f);
    }

    static bool exists(const char *path) { return _dos_access(path, DOS_ACCESS_EXISTS) == 0; }

    static Bytes read_file(const char *path)
    {
        Bytes out;
        HFILE f = _lopen(path, OF_READ);
        if (f == HFILE_ERROR)
            return out;
        uint8_t chunk[4096];
        for (;;) {
            UINT got = _lread(f, chunk, sizeof chunk);
            if (got == 0 || got == (UINT)HFILE_ERROR)
                break;
            out.insert(out.end(), chunk, chunk + got);
        }
        _lclose(f);
        return out;
    }

    static void file_time(const char *path, UINT *date, UINT *time)
    {
        *date = *time = 0;
        HFILE f = _lopen(path, OF_READ);
        ASSERT_NE(f, HFILE_ERROR) << path;
        _dos_getftime(f, date, time);
        _lclose(f);
    }

    /* The names in a DOS directory, upper case, sorted. */
    static std::vector<std::string> names_in(const char *dos_dir)
    {
        std::vector<std::string> names;
        std::string host;
        if (!w16_dos_to_host(dos_dir, host))
            return names;
        DIR *dir = opendir(host.c_str());
        if (!dir)
            return names;
        while (struct dirent *e = readdir(dir)) {
            std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            for (char &c : name)
                c = (char)toupper((unsigned char)c);
            names.push_back(name);
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }

    /* An NE DLL of the given version and translation, with a marker at its
     * end that tells copies apart. */
    static Bytes dll(uint32_t ms, uint32_t ls, const char *marker, uint16_t language = 0x0409,
                     uint16_t code_page = 1252, uint32_t type = VFT_DLL)
    {
        VersionWanted wanted;
        wanted.version_ms = ms;
        wanted.version_ls = ls;
        wanted.language = language;
        wanted.code_page = code_page;
        wanted.file_type = type;
        Bytes b = ne_image(&wanted);
        b.insert(b.end(), marker, marker + strlen(marker));
        return b;
    }

    static Bytes marked(const char *marker) { return Bytes(marker, marker + strlen(marker)); }
};

/* The last line of the trace that starts with `event`. The test program
 * traces into a file of its own (see ver_trace.cpp). */
std::string last_trace_line(const char *event);

#endif
