/*
 * uninstall_fixture.h: what the tests of install records and
 * install16-uninstall share: running the uninstaller in a scenario's
 * prefix, the machine as a whole for comparing it before and after, the
 * records checked against their schema (check_records.py), and a prefix
 * that holds what a Windows 3.1 machine brings (WIN.INI, REGDB.REG and
 * Program Manager's Main group) for installs to change.
 */
#ifndef I16_TESTS_UNINSTALL_FIXTURE_H
#define I16_TESTS_UNINSTALL_FIXTURE_H

#include <map>
#include <string>
#include <vector>

#include "scenario.h"

/* Runs install16-uninstall in the scenario's prefix (W16PREFIX) with these
 * arguments. */
RunResult uninstall(Scenario &s, const std::vector<std::string> &arguments,
                    const std::vector<std::pair<std::string, std::string>> &environment = {});

/* Every entry below the prefix (but its install records) and every file
 * below the desktop's data and config directories of the scenario's HOME:
 * kind, mode, and for a file its modification time and content, for a
 * link its target. */
using Machine = std::map<std::string, std::string>;
Machine machine_of(const Scenario &s);
/* What differs between two machines, one entry a line; empty when none. */
std::string differences(const Machine &before, const Machine &after);

/* The records of the scenario's prefix and its --list --json, checked by
 * check_records.py; `kinds` holds "N KIND KIND ..." per install. */
struct RecordCheck {
    bool valid = false;
    std::vector<std::string> kinds;
    std::string problems;
};
RecordCheck check_records(Scenario &s);

/* PREFIX/install16/installs/N and its record file. */
std::string record_dir(const Scenario &s, int number);
std::string record_file(const Scenario &s, int number);
/* The undo store entry that a path line of record N names (its "store"). */
std::string store_of(const Scenario &s, int number, const std::string &line);
/* Writes record N's lines (each without its line feed). */
void write_record_lines(const Scenario &s, int number, const std::vector<std::string> &lines);
/* Lines with every check made anew, as a hand that edits a record and
 * knows the format would make them. */
std::vector<std::string> rechecked(std::vector<std::string> lines);

/* Writes a file at a DOS path of drive C (C:\DIR\NAME), directories
 * matched without regard to case as DOS matches them, or made. */
void write_dos_file(const Scenario &s, const std::string &dos_path, const std::string &content);

/* WIN.INI (whose last line has no line end), REGDB.REG, PROGMAN.INI with
 * the Main group and its group file, as a machine has them before any
 * installation. */
void add_windows_settings(Scenario &s);

/* The environment of a run whose Program Manager groups become menu
 * entries (in the scenario's HOME). */
std::vector<std::pair<std::string, std::string>> desktop_entries_on(void);

#endif
