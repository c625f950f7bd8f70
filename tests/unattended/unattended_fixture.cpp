/*
 * unattended_fixture.cpp: the shared pieces of the unattended-run tests
 * (see unattended_fixture.h).
 */
#include "unattended_fixture.h"
#include "tests/support/noise.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string pack_example(Scenario &s)
{
    fs::copy(I16_EXAMPLES "/demo", s.work() + "/demo", fs::copy_options::recursive);
    std::string installer = s.pack(read_host_file(I16_EXAMPLES "/demo.manifest"));
    EXPECT_FALSE(installer.empty()) << s.pack_error();
    return installer;
}

void add_notepad_stand_in(Scenario &s)
{
    std::string path = s.prefix() + "/drive_c/windows/NOTEPAD.EXE";
    std::ofstream(path) << "#!/bin/sh\nexit 0\n";
    chmod(path.c_str(), 0755);
}

std::string pack_slow_copy(Scenario &s)
{
    s.write_file("BIG.BIN", noise(3000000, 7));
    s.write_file("AFTER.TXT", "after\r\n");
    std::string installer = s.pack("title \"Slow Copy\"\npacing on\n"
                                   "file source=BIG.BIN dest=C:\\APP\\BIG.BIN description=\"Big file\"\n"
                                   "file source=AFTER.TXT dest=C:\\APP\\AFTER.TXT description=\"After it\"\n");
    EXPECT_FALSE(installer.empty()) << s.pack_error();
    return installer;
}

RunningInstaller start_copying(Scenario &s, const std::string &installer, RunOptions options)
{
    options.environment.emplace_back("W16_TIME", "real");
    RunningInstaller running = s.start(installer, options);
    /* Copying: the progress text names the file and a pacing timer fired. */
    for (int i = 0; i < 1000; i++) {
        bool named = false;
        for (const TraceLine &t : s.trace_so_far(running)) {
            named |= t.event == "dlgitem-text" && t.get("text").find("BIG.BIN") != std::string::npos;
            if (named && t.event == "timer-fire")
                return running;
        }
        usleep(10000);
    }
    ADD_FAILURE() << "the installer never got to copying BIG.BIN";
    return running;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

std::string command_output(const std::string &command, bool *succeeded)
{
    std::string out;
    bool ok = false;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ok = pclose(p) == 0;
    }
    if (succeeded)
        *succeeded = ok;
    return out;
}

bool recording_describes(const std::string &recording, int n)
{
    for (int i = 0; i < 1000; i++) {
        int described = 0;
        for (const std::string &line : lines_of(read_host_file(recording)))
            described += line.rfind("# message box", 0) == 0 || line.rfind("# dialog", 0) == 0;
        if (described >= n)
            return true;
        usleep(10000);
    }
    return false;
}

ReportCheck check_report(const std::string &report_path)
{
    ReportCheck check;
    std::string errors = report_path + ".problems";
    std::string command = std::string("/usr/bin/python3 ") + I16_CHECK_REPORT + " " + I16_REPORT_SCHEMA + " '" +
                          report_path + "' 2>'" + errors + "'";
    std::string out = command_output(command, &check.valid);
    check.facts = lines_of(out);
    check.problems = read_host_file(errors);
    return check;
}

std::map<std::string, std::string> installed_tree(const Scenario &s)
{
    std::map<std::string, std::string> tree;
    std::string drive = s.prefix() + "/drive_c";
    for (const auto &entry : fs::recursive_directory_iterator(drive)) {
        std::string relative = fs::relative(entry.path(), drive).string();
        if (!entry.is_regular_file() || relative.rfind("SETUP/", 0) == 0 || relative.rfind("windows/temp/", 0) == 0)
            continue;
        tree[relative] = read_host_file(entry.path().string());
    }
    return tree;
}

std::string comparable_trace(const RunResult &r)
{
    static const std::regex temp_name("~(MI[A-D])[0-9A-F]{4}\\.TMP");
    std::string out;
    for (const TraceLine &t : r.trace)
        if (t.event != "input" && t.event != "input-unused" && t.event != "snapshot")
            out += std::regex_replace(t.raw, temp_name, "~$1.TMP") + "\n";
    return out;
}
