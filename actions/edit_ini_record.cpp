/*
 * edit_ini_record.cpp: OP_EDIT_INI, keys set or deleted in one section of an
 * INI file.
 *
 * The record holds the file name, the section and the entries text. The
 * entries are expanded once into work_text and then cut in place, entry by
 * entry: a key runs to the first "=" or carriage return; a value runs from
 * behind the "=" to the next carriage return; an entry without "=" deletes
 * its key. A carriage return and every CR or LF directly behind it end an
 * entry; a lone line feed is an ordinary character. Keys and values keep
 * their blanks. The section is used as stored, percent signs included.
 *
 * An empty file name means WIN.INI through WriteProfileString. In manual
 * mode every name that does not begin with "%" is put under "%WIN%\" (an
 * empty one becomes "%WIN%\WIN.INI"), so the entry lands in the Windows
 * directory the user confirmed. The file name is rebuilt and expanded into
 * work_name for every entry.
 */
#include "../core/installer_state.h"
#include "../core/interpreter.h"
#include "handlers.h"
#include "install_log.h"
#include "macros.h"

#define INI_WINDOWS_PREFIX "%WIN%\\"
#define INI_DEFAULT_FILE "WIN.INI"

/* Writes one entry (value nullptr: delete the key) and logs it. */
static void write_ini_entry(const char *file, const char *section, const char *key, const char *value)
{
    if (file[0] == '\0' && install_mode != MODE_MANUAL) {
        WriteProfileString(section, key, value);
        log_action(nullptr, section);
        return;
    }
    if (install_mode == MODE_MANUAL && file[0] != '%') {
        lstrcpyn(work_name, INI_WINDOWS_PREFIX, WORK_NAME_SIZE);
        int used = lstrlen(work_name);
        lstrcpyn(work_name + used, file[0] ? file : INI_DEFAULT_FILE, WORK_NAME_SIZE - used);
    } else {
        lstrcpyn(work_name, file, WORK_NAME_SIZE);
    }
    expand_macros(work_name, work_name, WORK_NAME_SIZE);
    WritePrivateProfileString(section, key, value, work_name);
    log_action(work_name, section);
}

int edit_ini_record(void)
{
    if (install_mode == MODE_TEST)
        return 0;
    const char *file = record_string(0);
    const char *section = record_string(1);
    expand_macros(work_text, record_string(2), WORK_TEXT_SIZE);

    char *walk = work_text;
    while (*walk != '\0') {
        char *key = walk;
        char *value = nullptr;
        while (*walk != '\0' && *walk != '=' && *walk != '\r')
            walk++;
        if (*walk == '=') {
            *walk++ = '\0';
            value = walk;
            while (*walk != '\0' && *walk != '\r')
                walk++;
        }
        if (*walk == '\r') {
            *walk++ = '\0';
            while (*walk == '\n' || *walk == '\r')
                walk++;
        }
        write_ini_entry(file, section, key, value);
    }
    return 0;
}
