/*
 * call_dll_record.cpp: OP_CALL_DLL, a call-out to a function that a DLL
 * written for these installers exports.
 *
 * The record loads its DLL, calls the function once with the address of
 * the DllCallBlock, frees the DLL and acts on the 16-bit result by its
 * flags, compared as one whole byte:
 *   CALL_IGNORE_RESULT (0), and every value from 3 on: go on;
 *   CALL_ABORT_IF_NONZERO (1): a non-zero result ends the installation
 *     (with no error box of its own; start-up reports the abort);
 *   CALL_SKIP_IF_ZERO (2): a zero result skips the block the record opens.
 * A DLL that cannot be loaded, or that does not export the function, ends
 * the installation with "Could not load DLL library." whatever the flags
 * say: a missing function is a broken installer, not a zero result.
 *
 * Around the call the installer hands the DLL macro_count, log_handle and
 * the argument (expanded into work_name, so at most 255 characters) and
 * takes back macro_count alone. What a DLL hands back is made safe before
 * any later record reads the table:
 *   - the count is held to MACRO_BUILTIN_COUNT..MACRO_SLOTS: the arrays have
 *     32 slots, and the five built-in macros stay whatever a DLL says;
 *   - every name and value slot is terminated at its last byte, so a DLL
 *     that overran a slot leaves a text cut to its slot, not one that runs
 *     into the next.
 * After the call the trace gets the line
 *   calldll function="NAME" result=N
 * with the expanded function name and the signed result.
 */
#include "../core/interpreter.h"
#include "../core/script_format.h"
#include "dll_call_block.h"
#include "handlers.h"
#include "macros.h"

#define LOADLIBRARY_FIRST_HANDLE 32     /* smaller LoadLibrary results are error codes */
#define LOG_HANDLE_NONE 0xFFFF          /* the block's log_handle while no log is open */
/* Room for a text of work_name quoted for the trace: each byte at most
 * four characters (\xHH), the two quotes and the terminating zero. */
#define TRACE_NAME_SIZE (4 * WORK_NAME_SIZE + 3)

static const char LOAD_FAILED_TEXT[] = "Could not load DLL library.";

/* The call-out function as a DLL exports it. */
typedef int16_t (*DllCallOut)(DllCallBlock *block);

/* Quotes text for the trace as the platform quotes its texts: in double
 * quotes, with \" \\ \n \r \t and \xHH for other bytes below 0x20 or from
 * 0x7F. The result is cut to size - 1 characters. */
static void quote_for_trace(char *dest, int size, const char *text)
{
    static const char hex[] = "0123456789ABCDEF";
    char piece[5];
    int n = 0;
    dest[0] = 0;
    if (size < 3)
        return;
    dest[n++] = '"';
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        int length = 0;
        unsigned char c = *p;
        if (c == '"' || c == '\\') {
            piece[length++] = '\\';
            piece[length++] = (char)c;
        } else if (c == '\n' || c == '\r' || c == '\t') {
            piece[length++] = '\\';
            piece[length++] = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
        } else if (c < 0x20 || c >= 0x7F) {
            piece[length++] = '\\';
            piece[length++] = 'x';
            piece[length++] = hex[c >> 4];
            piece[length++] = hex[c & 0x0F];
        } else {
            piece[length++] = (char)c;
        }
        if (n + length + 1 > size - 1)
            break;
        for (int i = 0; i < length; i++)
            dest[n++] = piece[i];
    }
    dest[n++] = '"';
    dest[n] = 0;
}

/* The macro count a DLL handed back, held to what the table can hold and
 * to the built-in macros. */
static uint16_t count_taken_back(uint16_t count)
{
    if (count > MACRO_SLOTS)
        return MACRO_SLOTS;
    if (count < MACRO_BUILTIN_COUNT)
        return MACRO_BUILTIN_COUNT;
    return count;
}

/* Ends every name and value slot at its last byte. */
static void terminate_macro_slots(void)
{
    for (int slot = 0; slot < MACRO_SLOTS; slot++) {
        macro_names[slot][MACRO_NAME_SIZE - 1] = 0;
        macro_values[slot][MACRO_VALUE_SIZE - 1] = 0;
    }
}

/* Calls the function with the block and takes back what the DLL handed
 * over; returns the function's result. The function name in work_name is
 * replaced by the expanded argument. */
static int16_t call_out(DllCallOut function)
{
    char traced_name[TRACE_NAME_SIZE];
    quote_for_trace(traced_name, (int)sizeof traced_name, work_name);

    dll_call_block.macro_count = macro_count;
    expand_macros(work_name, record_string(2), WORK_NAME_SIZE);
    dll_call_block.argument = far_pointer(work_name);
    dll_call_block.log_handle = log_handle < 0 ? (uint16_t)LOG_HANDLE_NONE : (uint16_t)log_handle;

    int16_t result = function(&dll_call_block);

    macro_count = count_taken_back(dll_call_block.macro_count);
    terminate_macro_slots();
    w16_trace("calldll function=%s result=%d", traced_name, (int)result);
    return result;
}

int call_dll_record(void)
{
    uint8_t flags = current_record[CD_FLAGS];
    expand_macros(work_text, record_string(0), WORK_TEXT_SIZE);
    expand_macros(work_name, record_string(1), WORK_NAME_SIZE);

    HINSTANCE library = LoadLibrary(work_text);
    if (library < LOADLIBRARY_FIRST_HANDLE) {
        show_error(LOAD_FAILED_TEXT);
        return RUN_ABORTED;
    }
    FARPROC entry = GetProcAddress(library, work_name);
    int16_t result = 0;
    if (entry)
        /* through void (*)(void), the type that stands for any function */
        result = call_out(reinterpret_cast<DllCallOut>(reinterpret_cast<void (*)(void)>(entry)));
    FreeLibrary(library);
    if (!entry) {
        show_error(LOAD_FAILED_TEXT);
        return RUN_ABORTED;
    }

    if (flags == CALL_ABORT_IF_NONZERO && result != 0)
        return RUN_ABORTED;
    if (flags == CALL_SKIP_IF_ZERO && result == 0 && skip_block() == 1)
        return RUN_FINISHED;
    return 0;
}
