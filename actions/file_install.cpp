/*
 * file_install.cpp: OP_FILE_COPY and OP_DELETE_FILE, backups.
 *
 * A file record's member is decompressed into a file of its own, in place
 * (MIRDINST.%$C in the destination directory) or in the temporary-files
 * directory ("MID"), stamped with the record's DOS date and time, and then
 * moved into place by one of these routes:
 *
 *   mode             version check  in test mode  extraction  finish
 *   normal, manual   clear          either        in place    plain install
 *   normal, manual   set            either        temporary   version-checking install
 *   test             either         clear         temporary   discard
 *   test             clear          set           in place    plain install
 *   test             set            set           temporary   plain install from the temp directory
 *
 * A copy that the decoder cut short (cancel, full disk, damaged data) is
 * discarded and never replaces the destination; damaged data ends the run.
 * The first in-place extraction outside test mode opens INSTALL.LOG in its
 * destination directory. Buffers: the value buffer holds the expanded
 * destination, work_text the file being written, work_name the progress text
 * and then the source directory of a version-checking install, backup_path the
 * copy in use and then its backup.
 */
#include "file_install.h"

#include "../core/archive_stream.h"
#include "../core/deflate_decoder.h"
#include "../core/installer_state.h"
#include "../core/interpreter.h"
#include "../core/script_format.h"
#include "../screen/progress_dialog.h"
#include "handlers.h"
#include "install_log.h"
#include "macros.h"

static const char ERROR_CANNOT_OPEN[] = "Could not open file, check disk space and access.";
static const char ERROR_CORRUPT[] = "Corrupt installation file.";

#define MACRO_SLOT_WINDOWS 1        /* "%WIN%": the Windows directory */
#define VIF_REFUSED_BITS 0xFE       /* low-byte bits by which VerInstallFile refuses a file */
#define JOINED_PATH_SIZE (2 * VER_PATH_BUFFER_SIZE)  /* a directory answer, a backslash and a name */

/* ---- copying and backups -------------------------------------------------- */

int copy_open_file(HFILE source, LPCSTR dest_path)
{
    HFILE out = _lcreat(dest_path, 0);
    if (out == HFILE_ERROR)
        return 0;
    char chunk[COPY_CHUNK_SIZE];
    bool short_write = false;
    for (;;) {
        UINT got = _lread(source, chunk, sizeof chunk);
        if (got == 0 || got == (UINT)HFILE_ERROR)
            break;
        if (_lwrite(out, chunk, got) != got)
            short_write = true;
    }
    UINT date = 0, time = 0;
    if (_dos_getftime(source, &date, &time) == 0)
        _dos_setftime(out, date, time);
    _lclose(out);
    return short_write ? -1 : 1;
}

int backup_file(LPSTR path, int hand_back)
{
    HFILE source = _lopen(path, OF_READ);
    if (source == HFILE_ERROR)
        return 0;

    /* The backup directory, a backslash and the file's own name. A path that
     * does not fit is not cut (a cut path would name another file): no backup. */
    char backup[FILE_PATH_SIZE];
    char directory[MACRO_VALUE_SIZE];
    lstrcpyn(directory, backup_macro < MACRO_SLOTS ? macro_values[backup_macro] : "", sizeof directory);
    LPCSTR name = file_name_part((LPCSTR)path);
    if (lstrlen(directory) + 1 + lstrlen(name) >= FILE_PATH_SIZE) {
        _lclose(source);
        return 0;
    }
    lstrcpy(backup, directory);
    lstrcat(backup, "\\");
    lstrcat(backup, name);

    /* A backup directory that is the file's own directory would truncate the
     * file while it is being read: there is nothing to keep a copy of. */
    if (lstrcmpi(backup, path) == 0) {
        _lclose(source);
        return 0;
    }

    make_path_dirs(backup);
    if (hand_back)
        lstrcpy(path, backup);
    int copied = copy_open_file(source, backup);
    _lclose(source);
    return copied != 0 ? 1 : 0;
}

/* ---- the routes ----------------------------------------------------------- */

/* Replaces the file-name part of path (a buffer of size bytes) by name. */
static void replace_file_name(LPSTR path, int size, LPCSTR name)
{
    LPSTR tail = file_name_part(path);
    lstrcpyn(tail, name, size - (int)(tail - path));
}

/* The temporary-files directory, found as the "%TEMP%" macro finds it: the
 * directory of a fresh "MIB" temporary file, which is deleted again. A bare
 * drive gets its backslash so that it names the root. */
static void find_temp_directory(LPSTR dest)
{
    dest[0] = '\0';
    if (GetTempFileName(0, TEMP_DIR_PREFIX, 0, dest) == 0) {
        dest[0] = '\0';
        return;
    }
    _dos_delete(dest);
    LPSTR name = file_name_part(dest);
    if (name > dest)
        name[-1] = '\0';
    else
        dest[0] = '\0';
    if (lstrlen(dest) == 2)
        lstrcat(dest, "\\");
}

/* Moves the file in work_text next to the destination under the in-place
 * name, so that the old file is only removed once the new one is beside it.
 * A rename that cannot cross drives becomes a copy. Returns 1 when work_text
 * names the staged file, 0 when it could not be staged (nothing is left
 * behind and the destination is untouched). */
static int stage_beside_destination(void)
{
    char staged[FILE_PATH_SIZE + sizeof IN_PLACE_BASE_NAME + 1];
    lstrcpy(staged, value_buffer);
    replace_file_name(staged, sizeof staged, IN_PLACE_BASE_NAME "C");
    make_path_dirs(staged);
    _dos_setfileattr(staged, _A_NORMAL);
    _dos_delete(staged);

    int moved = _dos_rename(work_text, staged) == 0;
    if (!moved) {
        HFILE source = _lopen(work_text, OF_READ);
        if (source != HFILE_ERROR) {
            int copied = copy_open_file(source, staged);
            _lclose(source);
            if (copied == 1)
                moved = 1;
            else if (copied < 0)
                _dos_delete(staged);
        }
        _dos_delete(work_text);
    }
    if (!moved)
        return 0;
    lstrcpyn(work_text, staged, WORK_TEXT_SIZE);
    return 1;
}

/* Backup, then replace: clear the destination's attributes, delete it and
 * rename the new file (work_text) to it. The results are not examined: when
 * the old file cannot be deleted the rename fails and the new content stays
 * behind under its temporary name. */
static void plain_install(bool from_temp_directory)
{
    if (from_temp_directory && !stage_beside_destination())
        return;
    if (backup_macro != 0)
        backup_file(value_buffer, 0);
    _dos_setfileattr(value_buffer, _A_NORMAL);
    _dos_delete(value_buffer);
    _dos_rename(work_text, value_buffer);
}

/* The version-checking install of the file in work_text (source name
 * source_name) through VerFindFile and VerInstallFile. The output file is
 * still open. */
static void version_checking_install(HFILE output, LPCSTR source_name)
{
    LPCSTR dest_name = file_name_part((LPCSTR)value_buffer);

    /* The application directory: the destination path's directory part. */
    char app_dir[FILE_PATH_SIZE];
    lstrcpyn(app_dir, value_buffer, sizeof app_dir);
    LPSTR app_name = file_name_part(app_dir);
    if (app_name > app_dir)
        app_name[-1] = '\0';
    else
        app_dir[0] = '\0';

    UINT current_length = VER_PATH_BUFFER_SIZE;
    UINT dest_length = VER_PATH_BUFFER_SIZE;
    current_dir_buffer[0] = '\0';
    dest_dir_buffer[0] = '\0';
    VerFindFile(install_mode == MODE_MANUAL ? 0 : VFFF_ISSHAREDFILE, dest_name, macro_values[MACRO_SLOT_WINDOWS],
                app_dir, current_dir_buffer, &current_length, dest_dir_buffer, &dest_length);
    current_dir_buffer[VER_PATH_BUFFER_SIZE - 1] = '\0';
    dest_dir_buffer[VER_PATH_BUFFER_SIZE - 1] = '\0';
    _lclose(output);

    /* Backup of the copy in use, when its path fits backup_path. */
    int backed_up = 0;
    if (backup_macro != 0 && current_dir_buffer[0] &&
        lstrlen(current_dir_buffer) + 1 + lstrlen(dest_name) < BACKUP_PATH_SIZE) {
        wsprintf(backup_path, "%s\\%s", current_dir_buffer, dest_name);
        backed_up = backup_file(backup_path, 1);
    }

    find_temp_directory(work_name);
    temp_file_buffer[0] = '\0';
    UINT temp_length = VER_PATH_BUFFER_SIZE;
    DWORD result = VerInstallFile(0, source_name, dest_name, work_name, dest_dir_buffer, current_dir_buffer,
                                  temp_file_buffer, &temp_length);
    temp_file_buffer[VER_PATH_BUFFER_SIZE - 1] = '\0';

    if (result & VIF_TEMPFILE) {
        char left_behind[JOINED_PATH_SIZE];
        lstrcpy(left_behind, dest_dir_buffer);
        int length = lstrlen(left_behind);
        if (length == 0 || left_behind[length - 1] != '\\')
            lstrcat(left_behind, "\\");
        lstrcat(left_behind, temp_file_buffer);
        _dos_delete(left_behind);
    }
    _dos_delete(work_text);

    if (result & VIF_REFUSED_BITS) {
        log_version_check_line();
        if (backed_up)
            _dos_delete(backup_path);
    }
}

/* ---- the handlers --------------------------------------------------------- */

int copy_file_record(void)
{
    const uint8_t *record = current_record;
    uint8_t flags = record[FC_FLAGS];
    uint32_t data_start = get_u32(record + FC_DATA_START);
    uint32_t data_end = get_u32(record + FC_DATA_END);
    uint16_t file_date = get_u16(record + FC_FILE_DATE);
    uint16_t file_time = get_u16(record + FC_FILE_TIME);

    expand_macros(value_buffer, record_string(0), VALUE_BUFFER_SIZE);

    if ((flags & COPY_IF_ABSENT) && _dos_access(value_buffer, DOS_ACCESS_EXISTS) == 0)
        return 0;

    bool test_mode = install_mode == MODE_TEST;
    bool version_check = (flags & COPY_VERSION_CHECK) != 0;
    bool in_test_mode = (flags & COPY_IN_TEST_MODE) != 0;
    bool temporary = (test_mode && !in_test_mode) || version_check;

    LPCSTR source_name = work_text;
    if (temporary) {
        if (GetTempFileName(0, TEMP_EXTRACT_PREFIX, 0, work_text) == 0) {
            show_error(ERROR_CANNOT_OPEN);
            return RUN_ABORTED;
        }
        source_name = file_name_part((LPCSTR)work_text);
    } else {
        make_path_dirs(value_buffer);
        lstrcpyn(work_text, value_buffer, WORK_TEXT_SIZE);
        if (log_handle == HFILE_ERROR && !test_mode) {
            replace_file_name(work_text, WORK_TEXT_SIZE, LOG_FILE_NAME);
            open_log(work_text);
        }
        replace_file_name(work_text, WORK_TEXT_SIZE, IN_PLACE_BASE_NAME "C");
    }

    HFILE output = _lcreat(work_text, 0);
    if (output == HFILE_ERROR) {
        if (temporary)
            _dos_delete(work_text);   /* the empty file GetTempFileName made */
        show_error(ERROR_CANNOT_OPEN);
        return RUN_ABORTED;
    }

    seek_data(data_start);
    show_progress_dialog();
    build_progress_text(work_name, WORK_NAME_SIZE, record_string(1), value_buffer);
    SetDlgItemText(progress_dialog, ID_PROGRESS_TEXT, work_name);

    /* A member whose end lies before its start has no bytes; the decoder
     * then finds its input ended and reports damaged data. */
    uint32_t length = data_end >= data_start ? data_end - data_start : 0;
    int decoded = decode_member(volume_handle, output, length);
    _dos_setftime(output, file_date, file_time);

    /* Cut short: the partial output is discarded and the destination stays
     * as it was; no line is logged, nothing was installed. A cancel or a full
     * disk ends the run at the next record; damaged data ends it here. */
    bool damaged = decoded != DECODE_OK && !cancel_requested;
    if (damaged || cancel_requested || disk_full) {
        _lclose(output);
        _dos_delete(work_text);
        if (damaged) {
            show_error(ERROR_CORRUPT);
            return RUN_ABORTED;
        }
        return 0;
    }

    if (!test_mode && version_check) {
        version_checking_install(output, source_name);
    } else {
        _lclose(output);
        if (test_mode && !in_test_mode)
            _dos_delete(work_text);
        else
            plain_install(temporary);
    }

    log_action(nullptr, nullptr);
    return 0;
}

int delete_file_record(void)
{
    if (install_mode == MODE_TEST && !(current_record[DF_FLAGS] & DELETE_IN_TEST_MODE))
        return 0;
    expand_macros(work_text, record_string(0), WORK_TEXT_SIZE);
    _dos_setfileattr(work_text, _A_NORMAL);
    _dos_delete(work_text);
    return 0;
}
