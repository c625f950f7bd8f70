/*
 * install_fixture.h: a fresh machine for each test of file installation.
 *
 * Every test gets its own W16PREFIX in a new temporary directory, the
 * installer's shared buffers and macro table, an archive file of its own
 * (members compressed by zlib as raw Deflate) opened as the archive stream's
 * volume, and a script buffer holding one hand-built record as the current
 * record. The trace of the whole test program goes to one file; a test reads
 * the lines written since it began.
 */
#ifndef I16_TESTS_INSTALL_FIXTURE_H
#define I16_TESTS_INSTALL_FIXTURE_H

#include "actions/install_log.h"
#include "actions/macros.h"
#include "core/archive_stream.h"
#include "core/deflate_decoder.h"
#include "core/installer_state.h"
#include "core/interpreter.h"
#include "core/script_format.h"
#include "platform/kernel/kernel_internal.h"
#include "program/hook_setup.h"
#include "platform/windows.h"
#include "noise.h"
#include "raw_deflate.h"
#include "test_machine.h"
#include "trace_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

/* The trace file of the test program, set before the platform first looks,
 * and removed when the program ends. */
inline const std::string &install_trace_path() { return program_trace_file("i16-install-trace"); }

/* Raw Deflate, as install16-pack writes members. */
inline std::string deflate_raw(const std::string &data, int level = 6)
{
    std::vector<uint8_t> out = deflate_raw_bytes(data.data(), data.size(), level);
    return std::string(out.begin(), out.end());
}

class InstallTest : public MachineTest {
protected:
    long trace_mark = 0;     /* size of the trace file when the test began */

    /* The archive: the length field (script length 0), then the members. */
    std::string archive;
    struct Member {
        uint32_t start, end;
    };

    static char values[VALUE_BUFFER_SIZE];
    static char current_dir[VER_PATH_BUFFER_SIZE];
    static char dest_dir[VER_PATH_BUFFER_SIZE];
    static char temp_file[VER_PATH_BUFFER_SIZE];
    static char names[MACRO_SLOTS][MACRO_NAME_SIZE];
    static char macro_texts[MACRO_SLOTS][MACRO_VALUE_SIZE];
    static uint8_t script[SCRIPT_BUFFER_SIZE];

    void SetUp() override
    {
        install_trace_path();
        set_installer_hooks(); /* as start-up sets them: the decoder's pump is the program's */
        ASSERT_TRUE(start_machine("i16-install"));
        place_setup_program();
        trace_mark = file_size(install_trace_path());

        static bool decoder_ready = false;
        if (!decoder_ready) {
            allocate_decoder_buffers();
            decoder_ready = true;
        }

        value_buffer = values;
        current_dir_buffer = current_dir;
        dest_dir_buffer = dest_dir;
        temp_file_buffer = temp_file;
        values[0] = current_dir[0] = dest_dir[0] = temp_file[0] = '\0';
        memset(names, 0, sizeof names);
        memset(macro_texts, 0, sizeof macro_texts);
        macro_names = names;
        macro_values = macro_texts;
        const char *builtin_names[MACRO_BUILTIN_COUNT] = {"%%", "%WIN%", "%SYS%", "%TEMP%", "%INST%"};
        const char *builtin_values[MACRO_BUILTIN_COUNT] = {"%", "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM",
                                                           "C:\\WINDOWS\\TEMP", "C:\\"};
        for (int i = 0; i < MACRO_BUILTIN_COUNT; i++) {
            strcpy(names[i], builtin_names[i]);
            strcpy(macro_texts[i], builtin_values[i]);
        }
        macro_count = MACRO_BUILTIN_COUNT;

        script_buffer = script;
        current_record = script;
        log_handle = HFILE_ERROR;
        cancel_requested = 0;
        disk_full = 0;
        pace_extraction = 0;
        backup_macro = 0;
        install_mode = MODE_NORMAL;
        progress_total = 1;
        archive.assign(4, '\0');
    }

    void TearDown() override
    {
        if (log_handle != HFILE_ERROR)
            _lclose(log_handle);
        log_handle = HFILE_ERROR;
        if (volume_handle != HFILE_ERROR)
            _lclose(volume_handle);
        volume_handle = HFILE_ERROR;
        if (progress_dialog)
            DestroyWindow(progress_dialog);
        progress_dialog = 0;
        ASSERT_TRUE(remove_machine());
    }

    /* ---- the archive and the record ---- */

    /* Appends a member holding `data` compressed; returns its data offsets. */
    Member add_member(const std::string &data) { return add_raw_member(deflate_raw(data)); }

    Member add_raw_member(const std::string &compressed)
    {
        Member m;
        m.start = (uint32_t)(archive.size() - 4);
        archive += compressed;
        m.end = (uint32_t)(archive.size() - 4);
        return m;
    }

    /* Writes the archive to C:\ARCHIVE.BIN and opens it as the stream. */
    void open_archive()
    {
        progress_total = (uint32_t)archive.size();
        if (volume_handle != HFILE_ERROR)
            _lclose(volume_handle);
        write_host(drive_c + "/ARCHIVE.BIN", archive);
        volume_handle = _lopen("C:\\ARCHIVE.BIN", OF_READ);
        ASSERT_NE(volume_handle, HFILE_ERROR);
        volume_base = 0;
        position_stream(0);
        read_script_length();
    }

    /* An OP_FILE_COPY record as the current record. */
    void file_record(uint8_t flags, Member m, const char *dest, const char *description = "",
                     uint16_t date = DOS_DATE(1994, 3, 15), uint16_t time = DOS_TIME(12, 34, 56))
    {
        memset(script, 0, sizeof script);
        script[0] = OP_FILE_COPY;
        script[FC_FLAGS] = flags;
        put_u32(script + FC_DATA_START, m.start);
        put_u32(script + FC_DATA_END, m.end);
        put_u16(script + FC_FILE_DATE, date);
        put_u16(script + FC_FILE_TIME, time);
        size_t at = opcode_fixed_length[OP_FILE_COPY];
        strcpy((char *)script + at, dest);
        at += strlen(dest) + 1;
        strcpy((char *)script + at, description);
        at += strlen(description) + 1;
        script[at] = OP_END_SCRIPT;
        hold_record();
    }

    /* Makes the script buffer the interpreter's, with the record at its start:
     * a refill with nothing consumed takes the whole buffer as script data. */
    void hold_record()
    {
        script_buffer = script;
        current_record = script;
        load_script_buffer();
        ASSERT_EQ(current_record, script);
    }

    /* A record of another kind with its strings. */
    void other_record(uint8_t opcode, uint8_t flags, const std::vector<std::string> &strings)
    {
        memset(script, 0, sizeof script);
        script[0] = opcode;
        if (opcode_fixed_length[opcode] > 1)
            script[1] = flags;
        size_t at = opcode_fixed_length[opcode];
        for (const std::string &s : strings) {
            memcpy(script + at, s.c_str(), s.size() + 1);
            at += s.size() + 1;
        }
        script[at] = OP_END_SCRIPT;
        hold_record();
    }

    /* ---- host files ---- */

    /* The DOS date and time of a file, read through a handle. */
    static std::pair<UINT, UINT> dos_stamp(const char *dos_path)
    {
        UINT date = 0, time = 0;
        HFILE f = _lopen(dos_path, OF_READ);
        if (f != HFILE_ERROR) {
            _dos_getftime(f, &date, &time);
            _lclose(f);
        }
        return {date, time};
    }

    void set_faults(const char *faults) { set_machine_faults(faults); }

    /* Trace lines written since the test began that start with event. */
    std::vector<std::string> trace_lines(const std::string &event = "") const
    {
        std::vector<std::string> lines;
        for (const std::string &line : lines_after(install_trace_path(), trace_mark))
            if (line.compare(0, event.size(), event) == 0)
                lines.push_back(line);
        return lines;
    }
};

inline char InstallTest::values[VALUE_BUFFER_SIZE];
inline char InstallTest::current_dir[VER_PATH_BUFFER_SIZE];
inline char InstallTest::dest_dir[VER_PATH_BUFFER_SIZE];
inline char InstallTest::temp_file[VER_PATH_BUFFER_SIZE];
inline char InstallTest::names[MACRO_SLOTS][MACRO_NAME_SIZE];
inline char InstallTest::macro_texts[MACRO_SLOTS][MACRO_VALUE_SIZE];
inline uint8_t InstallTest::script[SCRIPT_BUFFER_SIZE];

#endif
