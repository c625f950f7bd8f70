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
 * A destination that was cut to fit its buffer, or that cannot take a file
 * (no file name, a directory, a name DOS refuses), is refused before anything
 * is written, as a file that cannot be created. An old file is only replaced
 * once its backup (when one is asked for) is complete, and the new file never
 * stays behind under its temporary name while the old one is still there.
 * The file being written beside its destination is marked as the run's
 * scratch, so that a run ending in the middle of the copy (a second stop
 * signal, a crash, an unattended run that cannot go on) does not leave it
 * half written; where the destination is free, the host is told so that it
 * can keep that file without a name until the rename links it in (nothing
 * is left behind however the run ends). The first in-place extraction
 * outside test mode opens INSTALL.LOG in its destination directory.
 * Buffers: the value buffer holds the expanded destination, work_text the
 * file being written, work_name the progress text and then the source
 * directory of a version-checking install, backup_path the copy in use and
 * then its backup.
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
    bool complete = true;
    for (;;) {
        UINT got = _lread(source, chunk, sizeof chunk);
        if (got == 0)
            break;
        if (got == (UINT)HFILE_ERROR || _lwrite(out, chunk, got) != got) {
            complete = false;
            break;
        }
    }
    UINT date = 0, time = 0;
    if (_dos_getftime(source, &date, &time) == 0)
        _dos_setftime(out, date, time);
    _lclose(out);
    return complete ? 1 : -1;
}

int backup_file(LPSTR path, int hand_back)
{
    HFILE source = _lopen(path, OF_READ);
    if (source == HFILE_ERROR) {
        /* Nothing to back up, unless the file is there and cannot be read. */
        UINT attributes = 0;
        bool unreadable = _dos_getfileattr(path, &attributes) == 0 && !(attributes & _A_SUBDIR);
        return unreadable ? BACKUP_FAILED : 0;
    }

    /* The backup directory, a backslash and the file's own name. A path that
     * does not fit is not cut (a cut path would name another file). */
    char backup[FILE_PATH_SIZE];
    char directory[MACRO_VALUE_SIZE];
    lstrcpyn(directory, backup_macro < MACRO_SLOTS ? macro_values[backup_macro] : "", sizeof directory);
    LPCSTR name = file_name_part((LPCSTR)path);
    if (lstrlen(directory) + 1 + lstrlen(name) >= FILE_PATH_SIZE) {
        _lclose(source);
        return BACKUP_FAILED;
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
    int copied = copy_open_file(source, backup);
    _lclose(source);
    if (copied < 0)
        _dos_delete(backup);   /* a partial backup is no copy of the file */
    if (copied != 1)
        return BACKUP_FAILED;
    if (hand_back)
        lstrcpy(path, backup);
    return 1;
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

/* Whether the destination, whose directories exist, can take a file of its
 * name: it is a file or nothing yet, and a path the system accepts. A
 * directory, a name DOS refuses or a device name cannot. */
static bool destination_can_take_file(LPCSTR path)
{
    UINT attributes = 0;
    int error = _dos_getfileattr(path, &attributes);
    if (error == 0)
        return (attributes & _A_SUBDIR) == 0;
    return error == DOSERR_FILE_NOT_FOUND;
}

/* How a plain install ended. */
#define INSTALL_DONE 0
#define INSTALL_NOT_STAGED 1      /* the new file could not be put beside the destination */
#define INSTALL_BACKUP_FAILED 2   /* the old file stays; reported as a full disk */
#define INSTALL_REFUSED 3         /* the destination cannot take the file; the old one stays */

/* Moves the file in work_text next to the destination under the in-place
 * name, so that the old file is only removed once the new one is beside it.
 * A rename that cannot cross drives becomes a copy. Returns INSTALL_DONE
 * when work_text names the staged file, INSTALL_NOT_STAGED when it could not
 * be staged, INSTALL_REFUSED when the destination cannot take a file (in
 * both cases nothing is left behind and the destination is untouched). */
static int stage_beside_destination(void)
{
    char staged[FILE_PATH_SIZE + sizeof IN_PLACE_BASE_NAME + 1];
    lstrcpy(staged, value_buffer);
    replace_file_name(staged, sizeof staged, IN_PLACE_BASE_NAME "C");
    make_path_dirs(staged);
    if (!destination_can_take_file(value_buffer)) {
        _dos_delete(work_text);
        return INSTALL_REFUSED;
    }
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
        return INSTALL_NOT_STAGED;
    w16_scratch_file(staged, TRUE);
    lstrcpyn(work_text, staged, WORK_TEXT_SIZE);
    return INSTALL_DONE;
}

/* Backup, then replace: clear the destination's attributes, delete it and
 * rename the new file (work_text) to it. A backup that cannot be made in
 * full keeps the old file and discards the new one. When the old file
 * cannot be deleted (a file in use) the rename fails: the new file is
 * discarded too, and the old one stays. Only when the old file is gone and
 * the rename still fails does the new file stay under its temporary name,
 * as the one copy left. */
static int plain_install(bool from_temp_directory)
{
    if (from_temp_directory) {
        int staged = stage_beside_destination();
        if (staged != INSTALL_DONE)
            return staged;
    }
    if (backup_macro != 0 && backup_file(value_buffer, 0) == BACKUP_FAILED) {
        _dos_delete(work_text);
        return INSTALL_BACKUP_FAILED;
    }
    _dos_setfileattr(value_buffer, _A_NORMAL);
    _dos_delete(value_buffer);
    if (_dos_rename(work_text, value_buffer) == 0)
        return INSTALL_DONE;
    if (_dos_access(value_buffer, DOS_ACCESS_EXISTS) == 0)
        _dos_delete(work_text);
    else
        w16_scratch_file(work_text, FALSE);   /* the one copy left: it stays */
    return INSTALL_REFUSED;
}

/* The version-checking install of the file in work_text (source name
 * source_name) through VerFindFile and VerInstallFile. The output file is
 * still open. Returns INSTALL_DONE, or INSTALL_BACKUP_FAILED when the copy in
 * use could not be backed up (it stays, and the new file is discarded). */
static int version_checking_install(HFILE output, LPCSTR source_name)
{
    LPCSTR dest_name = file_name_part((LPCSTR)value_buffer);

    char app_dir[FILE_PATH_SIZE];
    directory_part(value_buffer, app_dir, sizeof app_dir);

    UINT current_length = VER_PATH_BUFFER_SIZE;
    UINT dest_length = VER_PATH_BUFFER_SIZE;
    current_dir_buffer[0] = '\0';
    dest_dir_buffer[0] = '\0';
    VerFindFile(install_mode == MODE_MANUAL ? 0 : VFFF_ISSHAREDFILE, dest_name, macro_values[MACRO_SLOT_WINDOWS],
                app_dir, current_dir_buffer, &current_length, dest_dir_buffer, &dest_length);
    current_dir_buffer[VER_PATH_BUFFER_SIZE - 1] = '\0';
    dest_dir_buffer[VER_PATH_BUFFER_SIZE - 1] = '\0';
    _lclose(output);

    /* Backup of the copy in use; a path that does not fit backup_path names
     * no file that could be backed up. */
    int backed_up = 0;
    if (backup_macro != 0 && current_dir_buffer[0]) {
        if (lstrlen(current_dir_buffer) + 1 + lstrlen(dest_name) < BACKUP_PATH_SIZE) {
            wsprintf(backup_path, "%s\\%s", current_dir_buffer, dest_name);
            backed_up = backup_file(backup_path, 1);
        } else {
            backed_up = BACKUP_FAILED;
        }
        if (backed_up == BACKUP_FAILED) {
            _dos_delete(work_text);
            return INSTALL_BACKUP_FAILED;
        }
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
    return INSTALL_DONE;
}

/* ---- the handlers --------------------------------------------------------- */

static int copy_file(void)
{
    const uint8_t *record = current_record;
    uint8_t flags = record[FC_FLAGS];
    uint32_t data_start = get_u32(record + FC_DATA_START);
    uint32_t data_end = get_u32(record + FC_DATA_END);
    uint16_t file_date = get_u16(record + FC_FILE_DATE);
    uint16_t file_time = get_u16(record + FC_FILE_TIME);

    /* A destination cut to fit the buffer would install the file under
     * another name, so not even its presence is asked; one without a file
     * name cannot take the file. */
    if (!expand_macros(value_buffer, record_string(0), VALUE_BUFFER_SIZE)) {
        show_error(ERROR_CANNOT_OPEN);
        return RUN_ABORTED;
    }
    if ((flags & COPY_IF_ABSENT) && _dos_access(value_buffer, DOS_ACCESS_EXISTS) == 0)
        return 0;
    if (!destination_names_file(value_buffer)) {
        show_error(ERROR_CANNOT_OPEN);
        return RUN_ABORTED;
    }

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
        if (!destination_can_take_file(value_buffer)) {
            show_error(ERROR_CANNOT_OPEN);
            return RUN_ABORTED;
        }
        lstrcpyn(work_text, value_buffer, WORK_TEXT_SIZE);
        if (log_handle == HFILE_ERROR && !test_mode) {
            replace_file_name(work_text, WORK_TEXT_SIZE, LOG_FILE_NAME);
            open_log(work_text);
        }
        replace_file_name(work_text, WORK_TEXT_SIZE, IN_PLACE_BASE_NAME "C");
    }

    /* A plain copy in place: where the destination is free, the host may
     * keep the in-place file without a name until its rename. */
    if (!temporary && !test_mode)
        w16_in_place_copy(value_buffer);
    HFILE output = _lcreat(work_text, 0);
    if (output == HFILE_ERROR) {
        if (temporary)
            _dos_delete(work_text);   /* the empty file GetTempFileName made */
        show_error(ERROR_CANNOT_OPEN);
        return RUN_ABORTED;
    }
    /* The in-place file is the run's own until it is renamed or deleted:
     * a run that ends in the middle takes it with it. */
    if (!temporary)
        w16_scratch_file(work_text, TRUE);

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

    int installed = INSTALL_DONE;
    if (!test_mode && version_check) {
        installed = version_checking_install(output, source_name);
    } else {
        _lclose(output);
        if (test_mode && !in_test_mode)
            _dos_delete(work_text);
        else
            installed = plain_install(temporary);
    }

    /* The old file stayed: nothing was copied, so nothing is logged. A
     * backup that could not be written stops the run as a full disk does. */
    if (installed == INSTALL_BACKUP_FAILED) {
        disk_full = 1;
        return 0;
    }
    if (installed == INSTALL_REFUSED) {
        show_error(ERROR_CANNOT_OPEN);
        return RUN_ABORTED;
    }
    log_action(nullptr, nullptr);
    return 0;
}

int copy_file_record(void)
{
    w16_file_copy_begin();
    int result = copy_file();
    w16_file_copy_end();
    return result;
}

int delete_file_record(void)
{
    if (install_mode == MODE_TEST && !(current_record[DF_FLAGS] & DELETE_IN_TEST_MODE))
        return 0;
    /* A path cut to fit the buffer names another file: nothing is deleted. */
    if (!expand_macros(work_text, record_string(0), WORK_TEXT_SIZE))
        return 0;
    _dos_setfileattr(work_text, _A_NORMAL);
    _dos_delete(work_text);
    return 0;
}
