/*
 * installer_state.cpp: the shared installer state and its initial values.
 */
#include "installer_state.h"

int16_t log_handle = -1;
int16_t cancel_requested = 0;
int16_t disk_full = 0;
int16_t pace_extraction = 1;
uint8_t backup_macro = 0;
uint8_t install_mode = MODE_NORMAL;

HWND main_window = 0;
HWND progress_dialog = 0;
HINSTANCE instance = 0;

uint32_t space_required = 0;
uint32_t progress_total = 0;
uint32_t volume_size = 0;
uint8_t dialog_position = 0;

char *value_buffer = nullptr;
char *label_buffer = nullptr;
char *title_buffer = nullptr;
char *description_buffer = nullptr;
char *status_line = nullptr;
char *current_dir_buffer = nullptr;
char *dest_dir_buffer = nullptr;
char *temp_file_buffer = nullptr;

BOOL ctl3d_registered = FALSE;
COLORREF progress_text_colour = 0xFFFFFF;

int16_t waiting_for_timer = 0;
