/*
 * interpreter.cpp: the script reader and the run loop.
 *
 * The decompressed script lies in a temporary file and is read once, front
 * to back, through the 2048-byte script buffer. The run loop hands each
 * record to the handler of its opcode and lets the window system catch up
 * after every record; block skipping steps over records without running
 * them. The handlers, the pump and the preparation of the run (the DLL call
 * block and the macro table) lie above the core: the run loop reaches them
 * through the hooks start-up sets (installer_hooks.h).
 *
 * Format notes:
 * - Behind the last byte read from the file the reader stores 127, the end
 *   of the script, so a script needs no end record. Bytes behind that marker
 *   are left over from earlier reads and are never taken as script.
 * - A record that begins more than SCRIPT_REFILL_OFFSET bytes into the buffer
 *   is first moved to the buffer's start and the space behind it refilled;
 *   a record of at most SCRIPT_MAX_RECORD bytes is then wholly buffered.
 *
 * Damaged scripts: a record is carried out or stepped over only when its
 * fixed part and all its strings end within the script bytes buffered;
 * otherwise the record in hand becomes corrupt_record, whose opcode is no
 * record kind, and the run loop reports "Corrupt installation file.". A skip
 * that meets an opcode outside the table (including opcode 1, whose zero
 * length would never move on) stops on it without stepping further, and the
 * run loop then reports that record as corrupt. So no routine here reads
 * outside the buffer, and every loop moves forward or ends.
 */
#include "interpreter.h"

#include <cstring>

#include "installer_hooks.h"
#include "script_format.h"

uint8_t *script_buffer = nullptr;
uint8_t *current_record = nullptr;
HFILE script_file = HFILE_ERROR;

char work_text[WORK_TEXT_SIZE];
char work_name[WORK_NAME_SIZE];
char backup_path[BACKUP_PATH_SIZE];

static uint8_t *data_end;       /* behind the last script byte buffered; the 127 marker lies here when inside */
static bool script_read_short;  /* a read came back short: the file is used up */

/* The record in hand once a record was found not to end within the buffer:
 * an opcode that no record kind has. */
static uint8_t corrupt_record[2] = {0xFF, 0};

static const char CORRUPT_TEXT[] = "Corrupt installation file.";

/* Opcodes 0-13 with a row in the opcode table; opcode 1's row is empty. */
static bool is_record_kind(int opcode)
{
    return opcode >= 0 && opcode < OPCODE_TABLE_SIZE && opcode_fixed_length[opcode] != 0;
}

static bool in_buffer(const uint8_t *p)
{
    return script_buffer && p >= script_buffer && p <= script_buffer + SCRIPT_BUFFER_SIZE;
}

int current_opcode(void)
{
    if (!current_record)
        return OP_END_SCRIPT;
    return *current_record;
}

/* Behind the zero that ends the string at p, or nullptr when the string does
 * not end before `end`. */
static const uint8_t *skip_string(const uint8_t *p, const uint8_t *end)
{
    while (p < end) {
        if (*p++ == 0)
            return p;
    }
    return nullptr;
}

/* The length of the record at rec, strings included, or -1 when it is no
 * record kind or does not end within the buffered script. */
static int record_length(const uint8_t *rec)
{
    if (!in_buffer(rec) || !is_record_kind(*rec))
        return -1;
    const uint8_t *p = rec + opcode_fixed_length[*rec];
    if (p > data_end)
        return -1;
    for (int i = 0; i < opcode_string_count[*rec]; i++) {
        p = skip_string(p, data_end);
        if (!p)
            return -1;
    }
    return (int)(p - rec);
}

const char *record_string(int n)
{
    const uint8_t *rec = current_record;
    if (n < 0 || !in_buffer(rec) || !is_record_kind(*rec) || n >= opcode_string_count[*rec])
        return "";
    const uint8_t *p = rec + opcode_fixed_length[*rec];
    if (p > data_end)
        return "";
    for (int i = 0; i < n; i++) {
        p = skip_string(p, data_end);
        if (!p)
            return "";
    }
    if (!skip_string(p, data_end))
        return "";
    return (const char *)p;
}

void next_record(void)
{
    if (!in_buffer(current_record) || !is_record_kind(*current_record))
        return;
    int length = record_length(current_record);
    if (length < 0)
        current_record = corrupt_record;
    else
        current_record += length;
}

/* Reads up to count bytes of the script file to `at`; 0 on failure. */
static int read_script(uint8_t *at, int count)
{
    if (count <= 0)
        return 0;
    UINT n = _lread(script_file, at, (UINT)count);
    if (n == (UINT)HFILE_ERROR || n > (UINT)count)
        return 0;
    return (int)n;
}

/* Places the end marker behind the last byte read when the read came short. */
static void end_buffered_data(uint8_t *end, bool short_read)
{
    data_end = end;
    if (short_read) {
        script_read_short = true;
        if (end < script_buffer + SCRIPT_BUFFER_SIZE)
            *end = OP_END_SCRIPT;
    }
}

static int initial_load(void)
{
    script_read_short = false;
    int n = read_script(script_buffer, SCRIPT_BUFFER_SIZE);
    end_buffered_data(script_buffer + n, n < SCRIPT_BUFFER_SIZE);

    /* The header: 13 fixed bytes, the window title and the status text, all
     * within the bytes read. */
    const uint8_t *title = script_buffer + HDR_FIXED_LENGTH;
    const uint8_t *status = title <= data_end ? skip_string(title, data_end) : nullptr;
    const uint8_t *first = status ? skip_string(status, data_end) : nullptr;
    if (!first) {
        current_record = corrupt_record;
        show_error(CORRUPT_TEXT);
        return RUN_ABORTED;
    }
    uint8_t flags = script_buffer[HDR_FLAGS];
    space_required = get_u32(script_buffer + HDR_SPACE_REQUIRED);
    progress_total = get_u32(script_buffer + HDR_PROGRESS_TOTAL);
    volume_size = get_u32(script_buffer + HDR_VOLUME_SIZE);
    dialog_position = (uint8_t)(flags & HDR_POSITION_MASK);
    if (!(flags & HDR_PACING))
        pace_extraction = 0;

    SetWindowText(main_window, (LPCSTR)title);
    if (status_line) {
        lstrcpyn(status_line, (LPCSTR)status, STATUS_LINE_SIZE);
        /* The backdrop was first painted before the status text was known:
         * have it painted again now, so that the status line shows from the
         * start and not only once something uncovers that corner. */
        if (status_line[0]) {
            InvalidateRect(main_window, nullptr, FALSE);
            UpdateWindow(main_window);
        }
    }

    current_record = (uint8_t *)first;
    /* The call block's fixed fields and the macro table, by start-up's hook. */
    if (installer_hooks.start_run && installer_hooks.start_run() != 0)
        return RUN_ABORTED;
    return 0;
}

static int refill(void)
{
    int consumed = (int)(current_record - script_buffer);
    int kept = SCRIPT_BUFFER_SIZE - consumed;
    memmove(script_buffer, current_record, (size_t)kept);
    if (script_read_short) {
        /* Nothing more to read: the marker moved down with the data. */
        data_end -= consumed;
    } else {
        int n = read_script(script_buffer + kept, consumed);
        end_buffered_data(script_buffer + kept + n, n < consumed);
    }
    current_record = script_buffer;
    return 0;
}

int load_script_buffer(void)
{
    if (!script_buffer)
        return RUN_ABORTED;
    if (!current_record)
        return initial_load();
    if (!in_buffer(current_record))
        return 0;
    return refill();
}

static bool needs_refill(void)
{
    return in_buffer(current_record) && current_record - script_buffer > SCRIPT_REFILL_OFFSET;
}

static void refill_if_needed(void)
{
    if (needs_refill())
        load_script_buffer();
}

/* Whether the record at rec opens a conditional block. */
static bool opens_block(const uint8_t *rec)
{
    if (rec[0] == OP_MESSAGE)
        return (rec[MS_FLAGS] & MESSAGE_OPENS_BLOCK) != 0;
    if (rec[0] == OP_CALL_DLL)
        return rec[CD_FLAGS] == CALL_SKIP_IF_ZERO;
    return false;
}

int skip_block(void)
{
    int depth = 1;
    while (depth != 0) {
        if (!is_record_kind(current_opcode()))
            break;
        refill_if_needed();
        next_record();
        /* The record stepped onto may begin at the buffer's end: bring it
         * to the front before looking at its opcode and flags. */
        refill_if_needed();
        int opcode = current_opcode();
        if (opcode == OP_END_BLOCK)
            depth--;
        else if (is_record_kind(opcode) && opens_block(current_record))
            depth++;
    }
    return current_opcode() == OP_END_SCRIPT ? 1 : 0;
}

void show_error(LPCSTR text)
{
    w16_next_box_reports(W16_BOX_ERROR);
    MessageBox(main_window, text, "Error", MB_OK);
}

int run_script(void)
{
    for (;;) {
        if (cancel_requested || disk_full)
            return RUN_CONTINUE;
        if (!current_record && load_script_buffer() != 0)
            return RUN_ABORTED;
        if (needs_refill() && load_script_buffer() != 0)
            return RUN_ABORTED;

        int opcode = current_opcode();
        if (opcode == OP_END_SCRIPT)
            return RUN_FINISHED;
        if (!is_record_kind(opcode) || record_length(current_record) < 0) {
            show_error(CORRUPT_TEXT);
            return RUN_ABORTED;
        }
        RecordHandler handler = installer_hooks.record_handlers ? installer_hooks.record_handlers[opcode] : nullptr;
        int result = handler ? handler() : 0;
        if (result == RUN_FINISHED || result == RUN_ABORTED)
            return result;

        UpdateWindow(main_window);
        pump_through_hook(0);
        next_record();
    }
}
