/*
 * command_line.cpp: reads the mode from the command line and tells floppy
 * drives, where extraction is never paced, from the others.
 */
#include "command_line.h"

#include "../core/installer_state.h"

static char upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

uint8_t parse_command_line(LPCSTR command_line)
{
    if (!command_line || command_line[0] != '/')
        return MODE_NORMAL;
    switch (upper(command_line[1])) {
    case 'T':
        return MODE_TEST;
    case 'M':
        return MODE_MANUAL;
    }
    return MODE_NORMAL;
}

BOOL is_floppy_path(LPCSTR path)
{
    if (!path)
        return FALSE;
    char drive = upper(path[0]);
    return drive == 'A' || drive == 'B';
}
