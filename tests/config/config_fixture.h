/*
 * config_fixture.h: a fresh machine for each test of the configuration
 * actions: the file-installation fixture's prefix, buffers and macro table,
 * with DDEML and Program Manager started afresh, and helpers that read the
 * trace lines of this test as parsed lines and the files of drive C.
 */
#ifndef I16_TESTS_CONFIG_FIXTURE_H
#define I16_TESTS_CONFIG_FIXTURE_H

#include "../install/install_fixture.h"
#include "../scenario/scenario.h"
#include "actions/progman_records.h"
#include "platform/dde/dde_internal.h"

class ConfigTest : public InstallTest {
protected:
    void SetUp() override
    {
        InstallTest::SetUp();
        w16_dde_reset();
        dde_instance = 0;
        progman_conversation = 0;
    }

    void TearDown() override
    {
        w16_dde_reset();
        dde_instance = 0;
        progman_conversation = 0;
        InstallTest::TearDown();
    }

    /* This test's trace lines of one event ("" for all), parsed. */
    std::vector<TraceLine> events(const std::string &event = "") const
    {
        std::vector<TraceLine> out;
        for (const std::string &line : trace_lines(event)) {
            TraceLine t = parse_trace_line(line);
            if (event.empty() || t.event == event)
                out.push_back(t);
        }
        return out;
    }

    /* A file of drive C by its path below C:\ ("windows/WIN.INI"). */
    std::string c_file(const std::string &relative) const { return read_host(drive_c + "/" + relative); }
    bool c_exists(const std::string &relative) const { return host_exists(drive_c + "/" + relative); }
    void write_c(const std::string &relative, const std::string &content) const
    {
        write_host(drive_c + "/" + relative, content);
    }

    /* Adds a macro to the table. */
    void add_macro(const char *name, const char *value)
    {
        strcpy(names[macro_count], name);
        strcpy(macro_texts[macro_count], value);
        macro_count++;
    }
};

#endif
