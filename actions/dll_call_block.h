/*
 * dll_call_block.h: the block through which a called DLL sees the installer.
 *
 * One program-wide block of 28 bytes, alive for the whole run. Its layout is
 * an interface with DLLs written for these installers, fixed byte for byte:
 * little-endian, no gaps. A far pointer is 32 bits, the 16-bit offset then
 * the 16-bit selector; here it holds the flat address of data that lies below
 * 4 GB (global memory, and the non-PIE program's own data).
 *
 * The fixed fields are written once, when the script is first loaded; the
 * per-call fields (macro_count, log_handle, argument) by each OP_CALL_DLL.
 */
#ifndef I16_DLL_CALL_BLOCK_H
#define I16_DLL_CALL_BLOCK_H

#include "../platform/windows.h"

struct DllCallBlock {
    uint16_t block_size;    /* 0: DLL_CALL_BLOCK_SIZE */
    uint16_t main_window;   /* 2: the main window's handle */
    uint16_t max_macros;    /* 4: MACRO_SLOTS */
    uint16_t name_size;     /* 6: MACRO_NAME_SIZE */
    uint16_t value_size;    /* 8: MACRO_VALUE_SIZE */
    uint16_t macro_count;   /* 10: written before every call, read back after it */
    uint32_t macro_names;   /* 12: far pointer to name slot 0 */
    uint32_t macro_values;  /* 16: far pointer to value slot 0 */
    uint8_t install_mode;   /* 20: MODE_NORMAL, MODE_TEST, MODE_MANUAL */
    uint8_t reserved;       /* 21: 0, never written */
    uint16_t log_handle;    /* 22: INSTALL.LOG's handle, 0xFFFF while none is open */
    uint32_t argument;      /* 24: far pointer to the expanded argument, during the call */
};

#define DLL_CALL_BLOCK_SIZE 28

static_assert(sizeof(DllCallBlock) == DLL_CALL_BLOCK_SIZE, "the call block has no gaps");
static_assert(offsetof(DllCallBlock, macro_names) == 12, "call block layout");
static_assert(offsetof(DllCallBlock, install_mode) == 20, "call block layout");
static_assert(offsetof(DllCallBlock, log_handle) == 22, "call block layout");
static_assert(offsetof(DllCallBlock, argument) == 24, "call block layout");

extern DllCallBlock dll_call_block;

/* The far-pointer form of an address below 4 GB. */
uint32_t far_pointer(const void *address);

/* Fills the fixed fields: size, main window, table limits, table addresses
 * and install_mode. */
void fill_dll_call_block(void);

#endif
