/*
 * volume_switch.cpp: going on to the volume file that holds the stream's
 * position when a read of the current volume comes back empty.
 *
 * The program file is volume 1. Volume k is a file named like the program
 * file with the name's last three characters overwritten by "W%02d" of k
 * (SETUP.EXE, SETUP.W02, ..., SETUP.W99, SETUP.W100). It is looked for in
 * the program file's directory first and, while it cannot be opened, in the
 * directory the user names in the disk prompt. Every switch starts again in
 * the program file's directory. The disk prompt is the prompt dialog, shown
 * through the hook start-up sets; without one the prompt counts as
 * cancelled.
 *
 * Format notes: every volume but the last is exactly volume_size bytes, so
 * a volume only continues in a further one when its length is volume_size;
 * the volume that holds logical position P is P div volume_size + 1, formed
 * with signed 32-bit division and held as a 16-bit number (1 to 32767; a
 * position no such number reaches ends the input).
 *
 * A seek back into an earlier volume leaves the current volume at its end
 * (position_stream), so the next read comes back empty and the switch opens
 * the earlier volume the same way, whatever the current one's length; back
 * in volume 1 it opens the program file itself.
 *
 * Ownership: the switch borrows the shared value buffer as the directory
 * being searched (it is the disk prompt's edit field). The buffer may hold
 * something the decoder's caller still needs (the destination path of the
 * file being installed), so its whole content is kept aside and put back on
 * every way out. The title, label and description buffers are the prompt's
 * and are simply overwritten.
 */
#include "volume_switch.h"

#include <cstring>

#include "archive_stream.h"
#include "installer_hooks.h"
#include "installer_state.h"

/* A volume file's path is built in a buffer of this size: directory (with
 * its trailing backslash) and name, at most VOLUME_PATH_SIZE - 1
 * characters. A longer path is never cut to fit: it counts as not found. */
#define VOLUME_PATH_SIZE 260
/* The copy of the value buffer kept during a switch. */
#define VOLUME_KEPT_SIZE 260
/* The volume file name: a program file name of at most 255 characters with
 * three of them replaced by "W" and at most five digits. */
#define VOLUME_NAME_SIZE 260

/* Volume numbers are 16-bit: 1 up to this. */
#define VOLUME_NUMBER_MAX 32767

static const char DISK_PROMPT_TITLE[] = "Insert New Disk";
static const char DISK_PROMPT_LABEL[] = "Source Pathname:";
static const char DISK_PROMPT_DESCRIPTION[] =
    "\nPlace installation disk #%d into the floppy drive and press the OK button.";

static_assert(VOLUME_KEPT_SIZE >= VALUE_BUFFER_SIZE, "the kept copy holds the whole value buffer");
static_assert(sizeof DISK_PROMPT_TITLE <= TITLE_BUFFER_SIZE, "the disk prompt's title fits its buffer");
static_assert(sizeof DISK_PROMPT_LABEL <= LABEL_BUFFER_SIZE, "the disk prompt's label fits its buffer");
static_assert(sizeof DISK_PROMPT_DESCRIPTION + 6 <= DESCRIPTION_BUFFER_SIZE,
              "the disk prompt's description and a 16-bit number fit their buffer");

int16_t volume_number_at(uint32_t position, uint32_t size)
{
    int32_t divisor = (int32_t)size;
    int32_t dividend = (int32_t)position;
    if (divisor <= 0 || dividend < 0)
        return 0; /* no file is that long; no volume holds a negative position */
    int32_t quotient = dividend / divisor; /* both positive: never overflows */
    if (quotient >= VOLUME_NUMBER_MAX)
        return 0; /* beyond what a 16-bit volume number counts */
    return (int16_t)(quotient + 1);
}

int volume_file_name(LPSTR name, int size, LPCSTR program_name, int16_t number)
{
    char digits[8];
    int digit_count = wsprintf(digits, "W%02d", (int)number);
    int length = lstrlen(program_name);
    /* The last three characters are overwritten; a name of fewer than
     * three characters is overwritten from its start. */
    int keep = length >= 3 ? length - 3 : 0;
    if (size <= 0 || keep + digit_count >= size)
        return -1;
    memcpy(name, program_name, (size_t)keep);
    memcpy(name + keep, digits, (size_t)digit_count + 1);
    return keep + digit_count;
}

/* Puts the program file's directory, with its trailing backslash, into the
 * value buffer and its name into `name`. A path without a backslash leaves
 * the directory empty (the current directory). */
static void split_program_path(LPSTR name, int name_size)
{
    int length = GetModuleFileName(instance, value_buffer, VALUE_BUFFER_SIZE);
    if (length < 0)
        length = 0;
    if (length > VALUE_BUFFER_SIZE - 1)
        length = VALUE_BUFFER_SIZE - 1;
    value_buffer[length] = '\0';
    int cut = length;
    while (cut > 0 && value_buffer[cut - 1] != '\\')
        cut--;
    lstrcpyn(name, value_buffer + cut, name_size);
    value_buffer[cut] = '\0';
}

/* Opens directory + name for reading. A directory that does not end in a
 * backslash (an answer that had no room for one) or a path longer than
 * VOLUME_PATH_SIZE - 1 characters counts as not found. */
static HFILE open_volume_file(LPCSTR directory, LPCSTR name)
{
    char path[VOLUME_PATH_SIZE];
    int directory_length = lstrlen(directory);
    int name_length = lstrlen(name);
    if (directory_length > 0 && directory[directory_length - 1] != '\\')
        return HFILE_ERROR;
    if (directory_length + name_length > VOLUME_PATH_SIZE - 1)
        return HFILE_ERROR;
    memcpy(path, directory, (size_t)directory_length);
    memcpy(path + directory_length, name, (size_t)name_length + 1);
    return _lopen(path, OF_READ);
}

/* The disk prompt's texts; the value buffer already holds the directory
 * just tried, which becomes the edit field's text. */
static void fill_disk_prompt(int16_t number)
{
    lstrcpy(title_buffer, DISK_PROMPT_TITLE);
    lstrcpy(label_buffer, DISK_PROMPT_LABEL);
    wsprintf(description_buffer, DISK_PROMPT_DESCRIPTION, (int)number);
}

/* Gives the user's answer its trailing backslash, when there is room. */
static void end_with_backslash(void)
{
    value_buffer[VALUE_BUFFER_SIZE - 1] = '\0';
    int length = lstrlen(value_buffer);
    if ((length == 0 || value_buffer[length - 1] != '\\') && length < VALUE_BUFFER_SIZE - 1)
        lstrcat(value_buffer, "\\");
}

/* When the input ends without a switch, the current volume stays open at
 * the stream's position (its end, unless the read failed), so that the file
 * position keeps matching stream_pos and the progress shown stays what was
 * read. */
static void stay_at_stream_position(void)
{
    _llseek(volume_handle, (LONG)(stream_pos - volume_base), FILE_BEGIN);
}

int16_t switch_volume(uint16_t request)
{
    if (request == 0)
        return -1; /* the member is used up: nothing to switch for */

    /* A position before the current volume (a seek back) lies in a volume
     * that exists whatever the current one's length; otherwise only a
     * volume of exactly volume_size bytes goes on in a further one. */
    bool backwards = stream_pos < volume_base;
    if (!backwards) {
        LONG length = _llseek(volume_handle, 0, FILE_END);
        if (length < 0 || (uint32_t)length != volume_size) {
            stay_at_stream_position();
            return -1; /* the archive's last volume, or a damaged one */
        }
    }

    /* A position that no volume can hold (negative as a signed 32-bit
     * position, or past volume 32767) ends the input too. */
    int16_t number = volume_number_at(stream_pos, volume_size);
    if (number < 1) {
        stay_at_stream_position();
        return -1;
    }

    _lclose(volume_handle);
    volume_handle = HFILE_ERROR;
    input_handle = HFILE_ERROR; /* never read through a closed handle */

    char kept[VOLUME_KEPT_SIZE];
    memcpy(kept, value_buffer, VALUE_BUFFER_SIZE);

    char name[VOLUME_NAME_SIZE];
    char program_name[VOLUME_NAME_SIZE];
    split_program_path(program_name, sizeof program_name);
    if (backwards && number == 1)
        lstrcpy(name, program_name); /* back in the program file itself */
    else if (volume_file_name(name, sizeof name, program_name, number) < 0)
        name[0] = '\0'; /* cannot happen with a name of at most 255 characters */

    volume_base = (uint32_t)(number - 1) * volume_size;

    for (;;) {
        HFILE file = name[0] ? open_volume_file(value_buffer, name) : HFILE_ERROR;
        if (file != HFILE_ERROR) {
            volume_handle = file;
            break;
        }
        fill_disk_prompt(number);
        int answer = installer_hooks.show_disk_prompt ? installer_hooks.show_disk_prompt(name) : IDCANCEL;
        if (answer != IDOK) {
            memcpy(value_buffer, kept, VALUE_BUFFER_SIZE);
            cancel_requested = 1;
            return -1;
        }
        end_with_backslash();
    }

    input_handle = volume_handle;
    memcpy(value_buffer, kept, VALUE_BUFFER_SIZE);

    _llseek(volume_handle, (LONG)(stream_pos - volume_base), FILE_BEGIN);
    UINT count = _lread(volume_handle, input_buffer, request);
    if (count == 0 || count == (UINT)HFILE_ERROR)
        return -1; /* the new volume stays current */
    if (count > request)
        count = request;
    return (int16_t)count; /* a full chunk of 32,768 bytes is 0x8000 */
}
