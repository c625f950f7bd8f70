/*
 * after_state_test.cpp: the after-states a record ends with are the paths
 * as the run left them, also where the run changed a file again after it
 * wrote it: a second copy over it, a DLL that rewrites it through the
 * platform or appends to it with the host's own calls, a delete.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "platform/kernel/kernel_internal.h"
#include "tests/support/noise.h"
#include "tests/unattended/unattended_fixture.h"
#include "uninstall_fixture.h"

namespace {

/* A field of a record line: a string's text (these tests' names need no
 * escapes), or a number. */
std::string field(const std::string &line, const std::string &name)
{
    std::string key = "\"" + name + "\":";
    size_t at = line.find(key);
    if (at == std::string::npos)
        return "";
    at += key.size();
    if (line[at] == '"')
        return line.substr(at + 1, line.find('"', at + 1) - at - 1);
    return line.substr(at, line.find_first_of(",}", at) - at);
}

/* Every after-state of record 1 held against its path as it is now; the
 * ones that differ, one a line, and each path's after kind by DOS path. */
std::string after_states_that_differ(const Scenario &s, std::map<std::string, std::string> &kinds)
{
    std::map<std::string, std::string> host_of, dos_of;   /* by line number */
    std::string differ;
    for (const std::string &line : lines_of(read_host_file(record_file(s, 1)))) {
        std::string kind = field(line, "kind"), n = field(line, "n");
        if (kind == "path") {
            std::string path = field(line, "path");
            host_of[n] = path[0] == '/' ? path : s.prefix() + "/" + path;
            dos_of[n] = field(line, "dos_path");
        }
        if (kind != "after")
            continue;
        std::string of = field(line, "of"), after = field(line, "after"), host = host_of[of];
        kinds[dos_of[of]] = after;
        struct stat st = {};
        bool exists = lstat(host.c_str(), &st) == 0;
        std::string now = !exists              ? "absent"
                          : S_ISDIR(st.st_mode) ? "directory"
                          : S_ISREG(st.st_mode) ? "file"
                                                : "other";
        long long mtime = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
        std::string sha;
        if (now != after)
            differ += host + ": " + after + " in the record, " + now + " now\n";
        else if (now == "file" && (field(line, "size") != std::to_string(st.st_size) ||
                                   field(line, "mode") != std::to_string(st.st_mode & 07777) ||
                                   field(line, "mtime") != std::to_string(mtime) || !w16_sha256_file(host, sha) ||
                                   field(line, "sha256") != sha))
            differ += host + ": " + line + "\n";
    }
    return differ;
}

TEST(AfterStates, AreThePathsAsTheRunLeftThemAlsoWhereItChangedAFileAgain)
{
    struct Case {
        const char *what;
        std::string records;   /* after the copy of DATA.TXT; @ is the file's host path */
        const char *kind;      /* its after-state */
    } cases[] = {
        {"copied once", "", "file"},
        {"copied again over itself from another source", "file source=TWO.TXT dest=C:\\APP\\DATA.TXT\n", "file"},
        {"rewritten by a DLL through the platform",
         "call-dll dll=CALLTEST.DLL function=ReportBlock argument=C:\\APP\\DATA.TXT\n", "file"},
        {"appended to by a DLL with the host's own calls", "call-dll dll=CALLTEST.DLL function=AppendHost argument=@\n",
         "file"},
        {"deleted by a later record", "delete-file path=C:\\APP\\DATA.TXT\n", "absent"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        std::ofstream(s.host_path("C:\\WINDOWS\\SYSTEM") + "/CALLTEST.DLL", std::ios::binary)
            << read_host_file(I16_CALL_TEST_DLL);
        s.write_file("ONE.TXT", "the first copy\r\n");
        s.write_file("TWO.TXT", "the second copy, longer than the first\r\n");
        std::string records = c.records;
        if (size_t at = records.find('@'); at != std::string::npos)
            records.replace(at, 1, s.host_path("C:\\") + "/APP/DATA.TXT");
        std::string installer = s.pack("title \"After\"\n"
                                       "file source=ONE.TXT dest=C:\\APP\\DATA.TXT\n" +
                                       records + "file source=ONE.TXT dest=C:\\APP\\LAST.TXT\n");
        ASSERT_FALSE(installer.empty()) << s.pack_error();
        RunResult r = s.run(installer, "");
        ASSERT_EQ(r.exit_code, 0) << r.trace_text();
        std::map<std::string, std::string> kinds;
        EXPECT_EQ(after_states_that_differ(s, kinds), "");
        EXPECT_EQ(kinds["C:\\\\APP\\\\DATA.TXT"], c.kind);
        EXPECT_EQ(kinds["C:\\\\APP\\\\LAST.TXT"], "file");
    }
}

TEST(AfterStates, AreTheSameWhicheverWayAFreeDestinationGetsItsFile)
{
    /* A file of a free destination is written without a name and linked
     * in, or named and renamed where the host refuses that: the record,
     * and the undo that reads it, see no difference. */
    for (const char *host : {"", "unnamed=no_empty_path", "unnamed=no_link", "unnamed=refused"}) {
        SCOPED_TRACE(host);
        Scenario s;
        write_dos_file(s, "C:\\APP\\OLD.TXT", "the old file\r\n");
        s.write_file("SMALL.TXT", "a small file\r\n");
        s.write_file("LARGE.BIN", noise(100000, 3));   /* hashed apart from its writes */
        std::string installer = s.pack("title \"Free\"\n"
                                       "file source=SMALL.TXT dest=C:\\APP\\SMALL.TXT\n"
                                       "file source=LARGE.BIN dest=C:\\APP\\LARGE.BIN\n"
                                       "file source=SMALL.TXT dest=C:\\APP\\OLD.TXT\n");
        ASSERT_FALSE(installer.empty()) << s.pack_error();
        Machine before = machine_of(s);
        RunOptions o;
        o.environment = {{"W16_FAULTS", host}};
        RunResult r = s.run(installer, o);
        ASSERT_EQ(r.exit_code, 0) << r.trace_text();
        std::map<std::string, std::string> kinds;
        EXPECT_EQ(after_states_that_differ(s, kinds), "");
        for (const char *file : {"SMALL.TXT", "LARGE.BIN", "OLD.TXT"})
            EXPECT_EQ(kinds[std::string("C:\\\\APP\\\\") + file], "file") << file;
        EXPECT_EQ(kinds["C:\\\\APP\\\\MIRDINST.%$C"], "absent");
        RecordCheck records = check_records(s);
        EXPECT_TRUE(records.valid) << records.problems;
        RunResult undone = uninstall(s, {"1"});
        ASSERT_EQ(undone.exit_code, 0) << undone.out << undone.err;
        EXPECT_EQ(differences(before, machine_of(s)), "");
    }
}

} // namespace
