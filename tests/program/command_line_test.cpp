/*
 * command_line_test.cpp: the mode options and the floppy drives.
 */
#include <gtest/gtest.h>

#include "program/command_line.h"
#include "core/installer_state.h"

namespace {

TEST(CommandLine, Modes)
{
    struct Case {
        const char *text;
        int mode;
    } cases[] = {
        {"/T", MODE_TEST},   {"/t", MODE_TEST},     {"/Test", MODE_TEST},   {"/M", MODE_MANUAL},
        {"/m", MODE_MANUAL}, {"/manual", MODE_MANUAL}, {"/x", MODE_NORMAL}, {"T", MODE_NORMAL},
        {"", MODE_NORMAL},   {"/", MODE_NORMAL},    {" /T", MODE_NORMAL},   {"-T", MODE_NORMAL},
        {"//T", MODE_NORMAL}, {nullptr, MODE_NORMAL},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parse_command_line(c.text), c.mode) << (c.text ? c.text : "(null)");
}

TEST(CommandLine, FloppyDrives)
{
    struct Case {
        const char *path;
        bool floppy;
    } cases[] = {
        {"A:\\INSTALL.EXE", true}, {"a:\\install.exe", true}, {"B:\\SETUP.EXE", true},
        {"b:\\x", true},           {"C:\\INSTALL.EXE", false}, {"Z:\\tmp\\a.exe", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(is_floppy_path(c.path) != 0, c.floppy) << c.path;
}

} // namespace
