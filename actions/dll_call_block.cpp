/*
 * dll_call_block.cpp: the DLL call block and its fixed fields.
 */
#include "dll_call_block.h"

#include "../core/installer_state.h"
#include "macros.h"

DllCallBlock dll_call_block;

uint32_t far_pointer(const void *address) { return (uint32_t)(uintptr_t)address; }

void fill_dll_call_block(void)
{
    dll_call_block.block_size = DLL_CALL_BLOCK_SIZE;
    dll_call_block.main_window = main_window;
    dll_call_block.max_macros = MACRO_SLOTS;
    dll_call_block.name_size = MACRO_NAME_SIZE;
    dll_call_block.value_size = MACRO_VALUE_SIZE;
    dll_call_block.macro_names = far_pointer(macro_names);
    dll_call_block.macro_values = far_pointer(macro_values);
    dll_call_block.install_mode = install_mode;
}
