/*
 * safety_scenario_test.cpp: the real stub, headless, against what could
 * lose a file or put one where it does not belong: a backup that fails, a
 * file in use, links planted at the stub's temporary names, cut and invalid
 * destinations, and writes to the host outside the prefix, which are
 * refused unless W16_HOST_WRITES=1 allows them.
 */
#include "scenario.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

typedef std::vector<std::string> Texts;

const std::string OPEN_FAILED = "Error: Could not open file, check disk space and access.";
const std::string DISK_FULL = "Error: Could not write file, disk full!";
const std::string ABORTED = "Install: Installation Aborted!";

/* A 122-level destination: 257 characters, which the value buffer would cut
 * to ...\README.T. */
std::string deep_destination()
{
    std::string path = "C:";
    for (int i = 0; i < 122; i++)
        path += "\\D";
    return path + "\\README.TXT";
}

class SafetyScenario : public ::testing::Test {
protected:
    Scenario s;
    std::string host_dir;   /* a host directory outside the prefix */
    std::string z_dir;      /* ... as the installer names it, through Z: */

    void SetUp() override
    {
        s.write_file("files/NEW.TXT", "new content\r\n" + std::string(20000, 'n'));
        host_dir = s.root() + "/host";
        z_dir = "Z:" + host_dir;
        for (char &c : z_dir)
            if (c == '/')
                c = '\\';
    }

    /* Puts the installer for these records into a host directory outside the
     * prefix (a downloads folder) and returns its path there. */
    std::string outside_installer(const std::string &records)
    {
        std::string packed = s.pack("title \"Safety\"\n" + records, "SETUP.EXE");
        EXPECT_FALSE(packed.empty()) << s.pack_error();
        fs::create_directories(s.root() + "/downloads");
        std::string copy = s.root() + "/downloads/SETUP.EXE";
        fs::copy_file(packed, copy, fs::copy_options::overwrite_existing);
        return copy;
    }

    /* Replaces every "{HOST}" of a text by the host directory's Z: path. */
    std::string with_host(std::string text) const
    {
        for (size_t at; (at = text.find("{HOST}")) != std::string::npos;)
            text.replace(at, 6, z_dir);
        return text;
    }

    void expect_no_staged_copies(const std::string &where)
    {
        for (const fs::path &dir : {fs::path(s.prefix() + "/drive_c"), fs::path(host_dir),
                                    fs::path(s.root() + "/downloads")}) {
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec)) {
                if (!it->is_symlink()) {   /* a link planted there stays */
                    EXPECT_EQ(it->path().filename().string().find("MIRDINST"), std::string::npos)
                        << where << ": " << it->path();
                }
            }
        }
        EXPECT_TRUE(s.temp_files("MID").empty()) << where;
    }
};

struct FaultCase {
    const char *what;
    std::string records;          /* the script, after the title; {HOST} for the host directory */
    std::string input;            /* answers */
    const char *faults;           /* W16_FAULTS */
    Texts shown;                  /* the message boxes of the run */
    /* Sets up what the run meets; checks what it left. */
    std::function<void(Scenario &, const std::string &host_dir)> prepare, check;
};

/* Old content, the only good copy: more than the full disk lets through. */
const std::string OLD = "old content\r\n" + std::string(11000, 'o');

TEST_F(SafetyScenario, FaultsThatWouldLoseOrMisplaceAFile)
{
    auto old_app_file = [](Scenario &s, const std::string &) {
        fs::create_directories(s.prefix() + "/drive_c/APP");
        std::ofstream(s.prefix() + "/drive_c/APP/A.TXT") << OLD;
    };
    auto old_file_stays = [](Scenario &s, const std::string &) { EXPECT_TRUE(s.read("C:\\APP\\A.TXT") == OLD); };
    const std::string backup_prompt = "prompt flags=DIRECTORY|BACKUP_DIR macro=%BACKUP% default=C:\\SAVED "
                                      "label=\"Back up to:\" title=Backup description=\"Old files go here.\"\n";
    const std::string copy_a = "file source=files/NEW.TXT dest=C:\\APP\\A.TXT\n";
    auto planted = [](const char *name) {
        return [name](Scenario &s, const std::string &host_dir) {
            fs::create_directories(s.prefix() + "/drive_c/APP");
            fs::create_directories(host_dir);
            std::ofstream(host_dir + "/victim.txt") << "host file";
            fs::create_symlink(host_dir + "/victim.txt", s.prefix() + "/drive_c/APP/" + name);
        };
    };
    /* install16-pack refuses such destinations: a raw file record carries
     * one, with an empty member (dest as a manifest string). */
    auto raw_copy = [](const std::string &dest) {
        return "raw opcode=0 hex=00000000000000000000000000 bytes=\"" + dest + "\\0\\0\"\n";
    };
    auto victim_untouched = [](Scenario &, const std::string &host_dir) {
        EXPECT_EQ(read_host_file(host_dir + "/victim.txt"), "host file");
    };

    const FaultCase cases[] = {
        {"a full disk during the backup", backup_prompt + copy_a, "button OK\n", "write_limit=100:C:\\SAVED\\*",
         {DISK_FULL, ABORTED}, old_app_file,
         [&](Scenario &s, const std::string &h) {
             old_file_stays(s, h);
             EXPECT_FALSE(s.exists("C:\\SAVED\\A.TXT")) << "the partial backup is removed";
         }},
        {"the old file cannot be read for its backup", backup_prompt + copy_a, "button OK\n",
         "read_fail=C:\\APP\\A.TXT", {DISK_FULL, ABORTED}, old_app_file,
         [&](Scenario &s, const std::string &h) {
             old_file_stays(s, h);
             EXPECT_FALSE(s.exists("C:\\SAVED\\A.TXT"));
         }},
        {"the old file is in use", copy_a, "", "delete_fail=C:\\APP\\A.TXT", {OPEN_FAILED, ABORTED}, old_app_file,
         old_file_stays},
        {"a link planted at the in-place name", copy_a, "", "", {OPEN_FAILED, ABORTED}, planted("MIRDINST.%$C"),
         victim_untouched},
        {"a link planted at the log", copy_a, "", "", {}, planted("INSTALL.LOG"),
         [&](Scenario &s, const std::string &h) {
             victim_untouched(s, h);
             EXPECT_EQ(s.read("C:\\APP\\A.TXT").substr(0, 11), "new content") << "installed without a log";
         }},
        {"a cut destination", "file source=files/NEW.TXT dest=" + deep_destination() + "\n", "", "",
         {OPEN_FAILED, ABORTED}, nullptr,
         [](Scenario &s, const std::string &) { EXPECT_FALSE(s.exists("C:\\D")); }},
        {"a device name", raw_copy("C:\\\\APP\\\\AUX.TXT"), "", "", {OPEN_FAILED, ABORTED}, nullptr,
         [](Scenario &s, const std::string &) { EXPECT_TRUE(s.list("C:\\APP").empty()); }},
        {"a destination with no name", raw_copy("C:\\\\APP\\\\"), "", "", {OPEN_FAILED, ABORTED}, nullptr,
         [](Scenario &s, const std::string &) { EXPECT_TRUE(s.list("C:\\APP").empty()); }},
    };
    for (const FaultCase &c : cases) {
        if (c.prepare)
            c.prepare(s, host_dir);
        std::string installer = s.pack("title \"Safety\"\n" + with_host(c.records), std::string("S") +
                                       std::to_string(&c - cases) + ".EXE");
        ASSERT_FALSE(installer.empty()) << s.pack_error();
        RunOptions o;
        o.input = c.input;
        if (*c.faults)
            o.environment = {{"W16_FAULTS", c.faults}};
        RunResult r = s.run(installer, o);
        EXPECT_EQ(r.exit_code, r.status_shown()) << c.what << r.err;
        EXPECT_EQ(r.boxes(), c.shown) << c.what << r.trace_text();
        c.check(s, host_dir);
        expect_no_staged_copies(c.what);
        /* A file that was not copied is not logged as copied. */
        if (s.exists("C:\\APP\\INSTALL.LOG") && !c.shown.empty()) {
            EXPECT_EQ(s.read("C:\\APP\\INSTALL.LOG").find("File Copy: C:\\APP\\A.TXT"), std::string::npos) << c.what;
        }
        std::error_code ec;
        fs::remove_all(s.prefix() + "/drive_c/APP", ec);
        fs::remove_all(s.prefix() + "/drive_c/SAVED", ec);
        fs::remove_all(host_dir, ec);
    }
}

struct HostWriteCase {
    const char *what;
    std::string records;          /* {HOST}: the host directory through Z: */
    Texts refused_shows;          /* the boxes when host writes are refused */
    std::function<bool(const std::string &host_dir)> host_changed;
};

TEST_F(SafetyScenario, TheHostOutsideThePrefixIsOnlyWrittenWhenAllowed)
{
    auto prepare_host = [&] {
        std::error_code ec;
        fs::remove_all(host_dir, ec);
        fs::create_directories(host_dir);
        std::ofstream(host_dir + "/VICTIM.TXT") << "host file";
        std::ofstream(host_dir + "/HOST.INI") << "[Old]\r\nKey=1\r\n";
        fs::remove(s.root() + "/downloads/README.TXT", ec);
    };
    const HostWriteCase cases[] = {
        {"a destination on Z:", "file source=files/NEW.TXT dest={HOST}\\NEW.TXT\n", {OPEN_FAILED, ABORTED},
         [](const std::string &h) { return fs::exists(h + "/NEW.TXT"); }},
        {"a bare name next to an installer outside the prefix", "file source=files/NEW.TXT dest=README.TXT\n",
         {OPEN_FAILED, ABORTED},
         [this](const std::string &) { return fs::exists(s.root() + "/downloads/README.TXT"); }},
        {"a file deleted on Z:", "delete-file path={HOST}\\VICTIM.TXT\n", {},
         [](const std::string &h) { return !fs::exists(h + "/VICTIM.TXT"); }},
        {"an INI file edited on Z:", "edit-ini file={HOST}\\HOST.INI section=New entries=\"Key=2\"\n", {},
         [](const std::string &h) { return read_host_file(h + "/HOST.INI") != "[Old]\r\nKey=1\r\n"; }},
    };
    for (const HostWriteCase &c : cases) {
        for (bool allowed : {false, true}) {
            std::string where = std::string(c.what) + (allowed ? ", allowed" : "");
            prepare_host();
            std::string installer = outside_installer(with_host(c.records));
            RunOptions o;
            if (allowed)
                o.environment = {{"W16_HOST_WRITES", "1"}};
            RunResult r = s.run(installer, o);
            EXPECT_EQ(r.exit_code, r.status_shown()) << where << r.err;
            EXPECT_EQ(c.host_changed(host_dir), allowed) << where << r.trace_text();
            EXPECT_EQ(r.boxes(), allowed ? Texts{} : c.refused_shows) << where;
            /* The run shows why: a trace line and a note that name the setting. */
            std::vector<TraceLine> refused = r.events("write-refused");
            EXPECT_EQ(refused.empty(), allowed) << where << r.trace_text();
            for (const TraceLine &line : refused)
                EXPECT_EQ(line.get("allow"), "W16_HOST_WRITES=1") << where;
            EXPECT_EQ(r.err.find("W16_HOST_WRITES=1") != std::string::npos, !allowed) << where << r.err;
            expect_no_staged_copies(where);
        }
    }
}

} // namespace
