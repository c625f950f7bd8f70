/*
 * call_test_dll.cpp: a DLL written for install16, as a DLL writer would
 * write one, for the call-out tests. Each exported call-out function takes
 * the call block and reads its argument:
 *
 *   Result        returns the argument read as a number ("0", "1", "-1")
 *   ReportBlock   writes what it sees in the block to the DOS file named by
 *                 the argument, adds a line to INSTALL.LOG when one is open;
 *                 returns 1
 *   AddMacro      "%NAME%=VALUE": adds the macro in slot macro_count; returns 1
 *   SetCount      sets macro_count to the argument's number; returns 1
 *   MeasureArgument adds "%ARGLEN%", the length of the argument it was
 *                 handed; returns 1
 *   MeasureSlot   adds "%SLOTLEN%", "N/V": the lengths of the name and the
 *                 value held in the slot the argument gives; returns 1
 *   OverrunSlot   fills name slot and value slot macro_count past their ends
 *                 (into the next slot, no terminating zero) and raises the
 *                 count; returns 1
 *   AppendHost    appends a line to the host file the argument names with
 *                 the host's own calls, as a DLL that changes a file behind
 *                 the platform's back does; returns 1
 *
 * The block reaches the DLL as a plain pointer; its far-pointer fields hold
 * flat addresses.
 */
#include "platform/kernel/dll_api.h"

#include <cstdint>
#include <cstdio>

struct DllCallBlock {
    uint16_t block_size;
    uint16_t main_window;
    uint16_t max_macros;
    uint16_t name_size;
    uint16_t value_size;
    uint16_t macro_count;
    uint32_t macro_names;
    uint32_t macro_values;
    uint8_t install_mode;
    uint8_t reserved;
    uint16_t log_handle;
    uint32_t argument;
};
static_assert(sizeof(DllCallBlock) == 28, "the call block is 28 bytes");

#define CALLOUT extern "C" __attribute__((visibility("default"))) int16_t

static char *address(uint32_t far_pointer) { return (char *)(uintptr_t)far_pointer; }
static char *name_slot(DllCallBlock *b, int slot) { return address(b->macro_names) + b->name_size * slot; }
static char *value_slot(DllCallBlock *b, int slot) { return address(b->macro_values) + b->value_size * slot; }

static int number(const char *text)
{
    int sign = 1, n = 0;
    if (*text == '-') {
        sign = -1;
        text++;
    }
    while (*text >= '0' && *text <= '9')
        n = n * 10 + (*text++ - '0');
    return sign * n;
}

CALLOUT Result(DllCallBlock *block) { return (int16_t)number(address(block->argument)); }

CALLOUT ReportBlock(DllCallBlock *block)
{
    char line[512];
    int n = wsprintf(line,
                     "size=%d window=%d max=%d name=%d value=%d count=%d mode=%d reserved=%d log=%d "
                     "slot1=%s=%s argument=%s\r\n",
                     (int)block->block_size, (int)block->main_window, (int)block->max_macros,
                     (int)block->name_size, (int)block->value_size, (int)block->macro_count,
                     (int)block->install_mode, (int)block->reserved, block->log_handle == 0xFFFF ? -1 : 1,
                     name_slot(block, 1), value_slot(block, 1), address(block->argument));
    int16_t file = _lcreat(address(block->argument), 0);
    if (file == -1)
        return 0;
    _lwrite(file, line, (uint16_t)n);
    _lclose(file);
    if (block->log_handle != 0xFFFF) {
        static const char note[] = "Note from the DLL\r\n";
        _lwrite((int16_t)block->log_handle, note, (uint16_t)lstrlen(note));
    }
    return 1;
}

CALLOUT AddMacro(DllCallBlock *block)
{
    const char *argument = address(block->argument);
    int slot = block->macro_count;
    if (slot >= block->max_macros)
        return 0;
    char *name = name_slot(block, slot);
    int i = 0;
    while (argument[i] && argument[i] != '=' && i < block->name_size - 1) {
        name[i] = argument[i];
        i++;
    }
    name[i] = 0;
    while (argument[i] && argument[i] != '=')
        i++;
    lstrcpyn(value_slot(block, slot), argument[i] ? argument + i + 1 : "", block->value_size);
    block->macro_count++;
    return 1;
}

CALLOUT SetCount(DllCallBlock *block)
{
    block->macro_count = (uint16_t)number(address(block->argument));
    return 1;
}

CALLOUT MeasureArgument(DllCallBlock *block)
{
    int slot = block->macro_count;
    if (slot >= block->max_macros)
        return 0;
    lstrcpy(name_slot(block, slot), "%ARGLEN%");
    wsprintf(value_slot(block, slot), "%d", lstrlen(address(block->argument)));
    block->macro_count++;
    return 1;
}

CALLOUT MeasureSlot(DllCallBlock *block)
{
    int slot = block->macro_count;
    int measured = number(address(block->argument));
    if (slot >= block->max_macros || measured < 0 || measured >= block->max_macros)
        return 0;
    wsprintf(value_slot(block, slot), "%d/%d", lstrlen(name_slot(block, measured)),
             lstrlen(value_slot(block, measured)));
    lstrcpy(name_slot(block, slot), "%SLOTLEN%");
    block->macro_count++;
    return 1;
}

CALLOUT OverrunSlot(DllCallBlock *block)
{
    int slot = block->macro_count;
    if (slot + 1 >= block->max_macros)
        return 0;
    /* "%ABCDEFGHIJKLMN%" fills the 16-byte slot with no room for the zero;
     * "XYZ" runs on into the next slot. */
    const char name[] = "%ABCDEFGHIJKLMN%XYZ";
    for (int i = 0; name[i]; i++)
        name_slot(block, slot)[i] = name[i];
    for (int i = 0; i < block->value_size + 10; i++)
        value_slot(block, slot)[i] = 'v';
    block->macro_count++;
    return 1;
}

CALLOUT AppendHost(DllCallBlock *block)
{
    FILE *f = fopen(address(block->argument), "ab");
    if (!f)
        return 0;
    fputs("appended by the DLL\r\n", f);
    fclose(f);
    return 1;
}
