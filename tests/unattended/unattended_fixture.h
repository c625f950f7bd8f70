/*
 * unattended_fixture.h: what the tests of unattended runs share: the example
 * installer of examples/, an installer that copies long enough to be
 * interrupted, the run report checked as a reader would (check_report.py),
 * and the machine a run leaves behind, for comparing two runs.
 */
#ifndef I16_TESTS_UNATTENDED_FIXTURE_H
#define I16_TESTS_UNATTENDED_FIXTURE_H

#include <map>
#include <string>
#include <vector>

#include "scenario.h"

/* Packs examples/demo.manifest with its files into the scenario's work
 * directory; returns the installer's host path. */
std::string pack_example(Scenario &s);
/* The example's last question starts NOTEPAD.EXE, which the scenario's own
 * prefix does not have (a prefix the installer makes gets one that opens the
 * desktop's viewer): a stand-in that does nothing, in C:\WINDOWS. */
void add_notepad_stand_in(Scenario &s);

/* An installer with pacing on that copies BIG.BIN (3 MB that do not
 * compress, so about fifty paced blocks: half a minute in real time) to
 * C:\APP\BIG.BIN and then AFTER.TXT. */
std::string pack_slow_copy(Scenario &s);
/* Starts an installer in real time and returns once it is copying BIG.BIN. */
RunningInstaller start_copying(Scenario &s, const std::string &installer, RunOptions options);

/* The lines of a text, without their line feeds. */
std::vector<std::string> lines_of(const std::string &text);
/* What a shell command writes to stdout; `succeeded`, when given, says
 * whether it exited with 0. */
std::string command_output(const std::string &command, bool *succeeded = nullptr);
/* Waits (up to ten seconds) until a recording being written describes its
 * n-th box or dialog, which is then up and waiting for its answer. */
bool recording_describes(const std::string &recording, int n);

/* A run report checked by check_report.py: valid against
 * docs/run-report.schema.json, the installer's and every written file's
 * size and SHA-256 those of the file; `facts` are the lines it prints
 * ("outcome finished 0 None", "box CAPTION: TEXT -> ANSWER",
 * "prompt MACRO = VALUE (RESULT)", "file written C:\...", "signal ..."). */
struct ReportCheck {
    bool valid = false;
    std::vector<std::string> facts;
    std::string problems;
};
ReportCheck check_report(const std::string &report_path);

/* Every file under drive C but the scenario's own work directory and the
 * temporary directory, by path relative to drive_c, with its content. */
std::map<std::string, std::string> installed_tree(const Scenario &s);
/* A trace as text for comparing two runs: without the input file's own
 * lines (input, input-unused) and snapshots, temporary names made
 * uniform. */
std::string comparable_trace(const RunResult &r);

#endif
