/*
 * profile_test.cpp: reading and writing INI files, whose lines may end in
 * CR LF (as Windows writes them), LF or CR alone: reads, listings and edits
 * answer alike for every form, and a rewritten file keeps each line's own
 * ending.
 */
#include "kernel_fixture.h"

#include "platform/windows.h"

#include <cstring>

static const char *const sample =
    "; settings of the sample\r\n"
    "[Boot]\r\n"
    "shell=progman.exe\r\n"
    "  Quoted = \"  spaced value  \" \r\n"
    "\r\n"
    "[Extensions]\r\n"
    "txt=notepad.exe ^.txt\r\n"
    "; a comment=not a key\r\n"
    "\r\n"
    "[boot]\r\n"
    "shell=second.exe\r\n";

/* The line endings a file may have; the tests of reading and writing run
 * over each of them. */
static const char *const endings[] = {"\r\n", "\n", "\r"};

/* A CR LF text with every CR LF as `ending`. */
static std::string in_form(const std::string &crlf_text, const std::string &ending)
{
    std::string out;
    for (size_t i = 0; i < crlf_text.size(); i++) {
        if (crlf_text.compare(i, 2, "\r\n") == 0) {
            out += ending;
            i++;
        } else {
            out += crlf_text[i];
        }
    }
    return out;
}

class KernelProfileTest : public KernelTest {
protected:
    std::string ini;   /* host path of C:\WINDOWS\TEST.INI */
    void SetUp() override
    {
        KernelTest::SetUp();
        ini = drive_c + "/windows/TEST.INI";
        write_host(ini, sample);
    }
    /* TEST.INI as the sample with its lines ended by `ending`. */
    void write_sample(const std::string &ending) { write_host(ini, in_form(sample, ending)); }
    std::string get(const char *section, const char *key, const char *def = "dflt", int size = 256)
    {
        char buffer[256];
        memset(buffer, '#', sizeof buffer);
        int n = GetPrivateProfileString(section, key, def, buffer, size, "test.ini");
        EXPECT_EQ(n, (int)strlen(buffer));
        return buffer;
    }
};

TEST_F(KernelProfileTest, ReadsValuesAsWindowsDoes)
{
    for (const char *ending : endings) {
        SCOPED_TRACE(testing::Message() << "lines ended by " << testing::PrintToString(std::string(ending)));
        write_sample(ending);
        struct { const char *section, *key, *expected; } cases[] = {
            {"Boot", "shell", "progman.exe"},
            {"BOOT", "SHELL", "progman.exe"},          /* case-insensitive; the first section wins */
            {"boot", "quoted", "  spaced value  "},   /* spaces trimmed, then one pair of quotes */
            {"Extensions", "TXT", "notepad.exe ^.txt"},
            {"Extensions", "; a comment", "dflt"},
            {"Extensions", "missing", "dflt"},
            {"Nowhere", "shell", "dflt"},
        };
        for (auto &c : cases)
            EXPECT_EQ(get(c.section, c.key), c.expected) << c.section << "/" << c.key;
        EXPECT_EQ(get("Boot", "nokey", "default  "), "default");  /* default's trailing blanks go */
        EXPECT_EQ(get("Boot", "nokey", nullptr), "");
        EXPECT_EQ(get("Boot", "shell", "", 5), "prog");           /* cut to the buffer */

        char buffer[64];
        EXPECT_EQ(GetPrivateProfileString("Boot", "shell", "none", buffer, sizeof buffer, "C:\\NOFILE.INI"), 4);
        EXPECT_STREQ(buffer, "none");
    }
}

TEST_F(KernelProfileTest, ListsKeysAndSections)
{
    for (const char *ending : endings) {
        SCOPED_TRACE(testing::Message() << "lines ended by " << testing::PrintToString(std::string(ending)));
        write_sample(ending);
        char buffer[64];
        int n = GetPrivateProfileString("boot", nullptr, "", buffer, sizeof buffer, "TEST.INI");
        EXPECT_EQ(std::string(buffer, (size_t)n), std::string("shell\0Quoted\0", 13));
        EXPECT_EQ(buffer[n], '\0');
        n = GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, "TEST.INI");
        EXPECT_EQ(std::string(buffer, (size_t)n), std::string("Boot\0Extensions\0boot\0", 21));
        /* No keys: an empty list. */
        memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GetPrivateProfileString("Nowhere", nullptr, "", buffer, sizeof buffer, "TEST.INI"), 0);
        EXPECT_EQ(std::string(buffer, 2), std::string("\0\0", 2));
        /* A list too long for the buffer ends in two terminators; the answer is size - 2. */
        n = GetPrivateProfileString("boot", nullptr, "", buffer, 8, "TEST.INI");
        EXPECT_EQ(n, 6);
        EXPECT_EQ(std::string(buffer, 8), std::string("shell\0\0\0", 8));
    }
}

TEST_F(KernelProfileTest, WritesKeepEverythingElse)
{
    for (const char *ending : endings) {
        SCOPED_TRACE(testing::Message() << "lines ended by " << testing::PrintToString(std::string(ending)));
        write_sample(ending);
        size_t trace_mark = trace_since_start().size();
        struct { const char *section, *key, *value; } writes[] = {
            {"boot", "SHELL", "new.exe"},          /* replace: the file's spelling of the key stays */
            {"Extensions", "doc", "write.exe"},    /* new key after the section's last line */
            {"Extensions", "txt", nullptr},         /* delete a key */
            {"New Section", "Key", "Value"},        /* new section at the end */
            {"boot", "nothing", nullptr},           /* deleting what is absent changes nothing */
        };
        for (auto &w : writes)
            EXPECT_EQ(WritePrivateProfileString(w.section, w.key, w.value, "TEST.INI"), TRUE);
        EXPECT_EQ(read_host(ini), in_form(
                  "; settings of the sample\r\n"
                  "[Boot]\r\n"
                  "shell=new.exe\r\n"
                  "  Quoted = \"  spaced value  \" \r\n"
                  "\r\n"
                  "[Extensions]\r\n"
                  "; a comment=not a key\r\n"
                  "doc=write.exe\r\n"
                  "\r\n"
                  "[boot]\r\n"
                  "shell=second.exe\r\n"
                  "\r\n"
                  "[New Section]\r\n"
                  "Key=Value\r\n", ending));

        std::string trace = trace_since_start().substr(trace_mark);
        EXPECT_NE(trace.find("profile file=\"C:\\\\WINDOWS\\\\TEST.INI\" section=\"boot\" key=\"SHELL\" value=\"new.exe\"\n"),
                  std::string::npos) << trace;
        EXPECT_NE(trace.find("section=\"Extensions\" key=\"txt\" value=null\n"), std::string::npos);

        /* A null key deletes the whole (first) section. */
        EXPECT_EQ(WritePrivateProfileString("BOOT", nullptr, nullptr, "TEST.INI"), TRUE);
        EXPECT_EQ(get("Boot", "shell"), "second.exe");
        EXPECT_EQ(read_host(ini).find("Quoted"), std::string::npos);
    }
}

TEST_F(KernelProfileTest, ANullSectionWritesNothing)
{
    /* Only every argument null is the call that flushes Windows' cache,
     * which succeeds; a null section with anything else is no write and
     * fails. Neither changes a file. */
    write_host(drive_c + "/windows/WIN.INI", "[Boot]\r\nshell=progman.exe\r\n");
    struct Case {
        const char *key, *value, *file;   /* the section is null; file null: WriteProfileString */
        BOOL result;
    } cases[] = {
        {nullptr, nullptr, "TEST.INI", TRUE},
        {nullptr, nullptr, nullptr, TRUE},
        {"shell", "x.exe", "TEST.INI", FALSE},
        {"shell", nullptr, "TEST.INI", FALSE},
        {nullptr, "x.exe", "TEST.INI", FALSE},
        {"shell", "x.exe", nullptr, FALSE},
        {"shell", nullptr, nullptr, FALSE},
    };
    for (const Case &c : cases) {
        BOOL result = c.file ? WritePrivateProfileString(nullptr, c.key, c.value, c.file)
                             : WriteProfileString(nullptr, c.key, c.value);
        EXPECT_EQ(result, c.result) << (c.key ? c.key : "null") << " " << (c.value ? c.value : "null") << " "
                                    << (c.file ? c.file : "WIN.INI");
        EXPECT_EQ(read_host(ini), sample);
        EXPECT_EQ(read_host(drive_c + "/windows/WIN.INI"), "[Boot]\r\nshell=progman.exe\r\n");
    }
    EXPECT_EQ(WritePrivateProfileString(nullptr, nullptr, nullptr, nullptr), TRUE);
}

TEST_F(KernelProfileTest, NewFilesAndLineEndings)
{
    /* WIN.INI in the Windows directory, created with CR LF. */
    EXPECT_EQ(WriteProfileString("Desktop", "Wallpaper", "(None)"), TRUE);
    EXPECT_EQ(read_host(drive_c + "/windows/WIN.INI"), "[Desktop]\r\nWallpaper=(None)\r\n");
    char buffer[32];
    EXPECT_EQ(GetProfileString("desktop", "wallpaper", "", buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "(None)");

    /* A file with LF endings and no final line ending keeps its style. */
    make_dir(drive_c + "/APP");
    write_host(drive_c + "/APP/APP.INI", "[Main]\nA=1");
    EXPECT_EQ(WritePrivateProfileString("Main", "B", "2", "C:\\APP\\APP.INI"), TRUE);
    EXPECT_EQ(WritePrivateProfileString("Other", "C", "3", "C:\\app\\app.ini"), TRUE);
    EXPECT_EQ(read_host(drive_c + "/APP/APP.INI"), "[Main]\nA=1\nB=2\n\n[Other]\nC=3\n");

    /* Mixed endings: every line keeps its own, a changed line too, and new
     * lines (and an unended last line they follow) take the first line's. */
    write_host(drive_c + "/APP/MIXED.INI", "[A]\rk=1\r\n[B]\nx=2\r\n; end");
    EXPECT_EQ(WritePrivateProfileString("a", "k", "10", "C:\\APP\\MIXED.INI"), TRUE);
    EXPECT_EQ(WritePrivateProfileString("B", "y", "3", "C:\\APP\\MIXED.INI"), TRUE);
    EXPECT_EQ(read_host(drive_c + "/APP/MIXED.INI"), "[A]\rk=10\r\n[B]\nx=2\r\n; end\ry=3\r");

    /* Deleting from a file that does not exist creates none; a missing directory fails. */
    EXPECT_EQ(WritePrivateProfileString("S", "K", nullptr, "GONE.INI"), TRUE);
    EXPECT_FALSE(host_exists(drive_c + "/windows/GONE.INI"));
    EXPECT_EQ(WritePrivateProfileString("S", "K", "V", "C:\\NODIR\\X.INI"), FALSE);
    /* A read-only file is not changed. */
    chmod(ini.c_str(), 0444);
    EXPECT_EQ(WritePrivateProfileString("Boot", "shell", "x", "TEST.INI"), FALSE);
    EXPECT_EQ(read_host(ini), sample);
    /* No temporary files are left behind. */
    std::string listing;
    EXPECT_EQ(system(("ls -A '" + drive_c + "/windows' | grep -c w16 > '" + root + "/count'").c_str()) >= 0, true);
    EXPECT_EQ(read_host(root + "/count"), "0\n");
}
