/*
 * scenario.h: scenario tests of the real stub, headless.
 *
 * A Scenario is one temporary machine: a directory holding a fresh prefix
 * (W16PREFIX) and a work directory for manifests, packed files and
 * installers. It packs a manifest with install16-pack, runs the installer
 * headless with a scripted input (W16_INPUT), a trace (W16_TRACE) and a
 * snapshot directory (W16_SNAPSHOTS), and hands back the exit code, the
 * trace lines and what the run left in the prefix. The directory is removed
 * when the Scenario ends (kept when I16_KEEP_SCENARIOS is set).
 *
 * With I16_KEEP_TRACES=DIR every run's trace is also copied, when the
 * Scenario ends, to DIR/SUITE.TEST.runN.trace (SUITE.TEST.sK.runN.trace for
 * the K-th Scenario of a test), the temporary directory's name written as
 * $ROOT: so the traces of a whole suite can be compared between two builds
 * of the program.
 *
 *   Scenario s;
 *   std::string setup = s.pack("title \"T\"\nmessage type=OK caption=Hi text=There\n");
 *   RunResult r = s.run(setup, "answer OK\n");
 *   EXPECT_EQ(r.exit_code, 0);
 *   EXPECT_EQ(r.count("messagebox"), 1);
 */
#ifndef I16_TESTS_SCENARIO_H
#define I16_TESTS_SCENARIO_H

#include <map>
#include <string>
#include <vector>

#include "script_builder.h"

/* One line of the trace: the event name and its key=value fields, quoted
 * values unescaped. */
struct TraceLine {
    std::string raw;
    std::string event;
    std::vector<std::pair<std::string, std::string>> fields;

    bool has(const std::string &key) const;
    /* The field's value ("" when absent). */
    std::string get(const std::string &key) const;
};

TraceLine parse_trace_line(const std::string &line);

/* The installer's exit statuses: the installation finished, or it did not
 * (cancelled, an error, a damaged installer). */
const int STATUS_FINISHED = 0;
const int STATUS_ABORTED = 1;

struct RunResult {
    int exit_code = -1;         /* the process's exit status; 128 + n for signal n */
    bool timed_out = false;
    std::string out, err;       /* the run's stdout and stderr */
    std::vector<TraceLine> trace;
    std::string trace_path;     /* the trace file, for lines that programs it started write later */

    /* The trace lines of one event, in order. */
    std::vector<TraceLine> events(const std::string &event) const;
    int count(const std::string &event) const;
    /* Lines of the event whose field `key` equals `value`. */
    std::vector<TraceLine> events_where(const std::string &event, const std::string &key,
                                        const std::string &value) const;
    /* The run's message boxes, in order, each as "caption: text". */
    std::vector<std::string> boxes() const;
    /* The exit status the run's boxes call for: STATUS_ABORTED when it told
     * the user "Installation Aborted!", else STATUS_FINISHED. */
    int status_shown() const;
    /* The whole trace as text, for failure messages. */
    std::string trace_text() const;
};

struct RunOptions {
    std::string input;                      /* W16_INPUT's content; empty: no input file */
    std::vector<std::string> arguments;     /* the command line, word by word */
    std::string screen = "640x480";         /* W16_SCREEN */
    std::vector<std::pair<std::string, std::string>> environment;   /* further variables */
    int timeout_seconds = 60;
    /* Runs on a pseudo-terminal of 80 columns, as in a terminal window with
     * no desktop: stdin, stdout and stderr are the terminal, W16_DISPLAY is
     * auto (unless `environment` sets it), DISPLAY and the like are unset,
     * LANG is C.UTF-8 (unless `environment` sets it). Drive it with
     * terminal_wait_for and terminal_type; the run's err is everything the
     * terminal showed. */
    bool terminal = false;
    bool nohup = false;          /* SIGHUP ignored, as nohup starts a program */
};

/* An installer started in the background by Scenario::start. */
struct RunningInstaller {
    int pid = -1;
    std::string base;           /* the run's files: base.out, base.err, ... */
    std::string trace_path;
    int timeout_seconds = 60;
    int terminal = -1;          /* a terminal run: the pseudo-terminal's master */
    std::string screen;         /* what the terminal showed so far */
    size_t seen = 0;            /* how much of it terminal_wait_for has gone past */
};

/* Reads what a terminal run shows until `text` appears behind what was seen
 * before (then seen goes past it); false when the run ends or `timeout_ms`
 * pass first. */
bool terminal_wait_for(RunningInstaller &running, const std::string &text, int timeout_ms = 30000);
/* Closes the terminal of a terminal run, as a terminal window that is shut. */
void terminal_hang_up(RunningInstaller &running);
/* Sends keys to a terminal run as the terminal would: the bytes as they are
 * ("\r" Enter, "\x1b" Escape, "\x1b[D" Left, "\x15" Ctrl+U, UTF-8 text). */
void terminal_type(RunningInstaller &running, const std::string &keys);

/* Paths of the build (set by the test's CMakeLists through definitions). */
std::string packer_path(void);
std::string stub_path(void);

class Scenario {
public:
    Scenario();
    ~Scenario();
    Scenario(const Scenario &) = delete;
    Scenario &operator=(const Scenario &) = delete;

    const std::string &root() const { return root_; }       /* the temporary directory */
    const std::string &prefix() const { return prefix_; }   /* W16PREFIX */
    const std::string &work() const { return work_; }       /* manifests, packed files */

    /* Writes a file (host path relative to work()); returns its host path. */
    std::string write_file(const std::string &relative, const std::string &content);

    /* Packs `manifest` (text) into an installer named `name` in work();
     * returns its host path, or "" when the packer failed (pack_error()
     * then holds its message). Extra packer arguments may follow. */
    std::string pack(const std::string &manifest, const std::string &name = "SETUP.EXE",
                     const std::vector<std::string> &extra = {});
    /* Packs a script given byte by byte: its header through the manifest's
     * settings and its records as they are. */
    std::string pack_script(const ScriptBuilder &script, const std::string &name = "SETUP.EXE");
    const std::string &pack_error() const { return pack_error_; }

    /* Runs an installer headless. */
    RunResult run(const std::string &installer, const RunOptions &options);
    RunResult run(const std::string &installer, const std::string &input = "");
    /* The same in two steps, for a test that acts on the process while it
     * runs (sends it a signal, say): start it, read its trace as it grows,
     * then wait for its end (killed after the run's timeout). */
    RunningInstaller start(const std::string &installer, const RunOptions &options);
    std::vector<TraceLine> trace_so_far(const RunningInstaller &running) const;
    RunResult finish(RunningInstaller &running);

    /* Maps a drive letter of the prefix to a host directory (created). */
    void map_drive(char letter, const std::string &host_dir);

    /* The host path of a DOS path on drive C (matched case-insensitively
     * against what exists; "" when a component is missing). */
    std::string host_path(const std::string &dos_path) const;
    bool exists(const std::string &dos_path) const;
    std::string read(const std::string &dos_path) const;
    /* Names of the files in a DOS directory on drive C. */
    std::vector<std::string> list(const std::string &dos_dir) const;
    /* Temporary files left in C:\WINDOWS\TEMP whose names contain `prefix`
     * (case-insensitive), e.g. "MIA". */
    std::vector<std::string> temp_files(const std::string &prefix) const;

    /* The snapshots directory of the last run, and the PNGs it holds. */
    std::string snapshots() const { return root_ + "/snapshots"; }
    std::vector<std::string> snapshot_files() const;

private:
    void keep_traces() const;

    std::string root_, prefix_, work_;
    std::string pack_error_;
    std::string test_name_;     /* SUITE.TEST of the test that made the Scenario */
    int runs_ = 0;
};

/* ---- Snapshots ---- */

/* A PNG read into 0x00RRGGBB pixels (0xAARRGGBB with alpha), rows top-down. */
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[(size_t)y * (size_t)width + (size_t)x]; }
};

bool read_png(const std::string &path, Picture &picture, bool with_alpha = false);

/* Host helpers. */
std::string read_host_file(const std::string &path);
bool host_file_exists(const std::string &path);

#endif
