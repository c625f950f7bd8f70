/*
 * installer_state.h: the state every part of the installer shares.
 *
 * One set of globals that lives from start-up to exit. Start-up owns them and
 * every buffer below (allocated at start-up, freed at shutdown); the other
 * modules read and write the fields their work needs. Initial values are the
 * program's initialised data.
 */
#ifndef I16_INSTALLER_STATE_H
#define I16_INSTALLER_STATE_H

#include "../platform/windows.h"

/* install_mode */
#define MODE_NORMAL 0
#define MODE_TEST 1
#define MODE_MANUAL 2

/* Interpreter outcomes */
#define RUN_CONTINUE 0
#define RUN_FINISHED (-1)
#define RUN_ABORTED (-2)

/* Buffer sizes */
#define SCRIPT_BUFFER_SIZE 2048
#define VALUE_BUFFER_SIZE 256
#define LABEL_BUFFER_SIZE 128
#define TITLE_BUFFER_SIZE 64
#define DESCRIPTION_BUFFER_SIZE 512
#define STATUS_LINE_SIZE 128
#define VER_PATH_BUFFER_SIZE 260
#define SCRIPT_NAME_SIZE 256
#define WORK_TEXT_SIZE 1024
#define WORK_NAME_SIZE 256
#define BACKUP_PATH_SIZE 256

extern int16_t log_handle;          /* INSTALL.LOG once opened, else -1 */
extern int16_t cancel_requested;    /* the user cancelled */
extern int16_t disk_full;           /* an output write came up short */
extern int16_t pace_extraction;     /* wait between compressed blocks */
extern uint8_t backup_macro;        /* macro slot of the backup directory; 0 = none */
extern uint8_t install_mode;        /* MODE_NORMAL, MODE_TEST, MODE_MANUAL */

extern HWND main_window;
extern HWND progress_dialog;
extern HINSTANCE instance;

/* Header values copied out of the script header by the interpreter. */
extern uint32_t space_required;
extern uint32_t progress_total;
extern uint32_t volume_size;
extern uint8_t dialog_position;     /* 0-15 */

/* Shared buffers (allocated at start-up). */
extern char *value_buffer;          /* VALUE_BUFFER_SIZE */
extern char *label_buffer;          /* LABEL_BUFFER_SIZE */
extern char *title_buffer;          /* TITLE_BUFFER_SIZE */
extern char *description_buffer;    /* DESCRIPTION_BUFFER_SIZE */
extern char *status_line;           /* STATUS_LINE_SIZE */
extern char *current_dir_buffer;    /* VER_PATH_BUFFER_SIZE: VerFindFile's answers */
extern char *dest_dir_buffer;       /* VER_PATH_BUFFER_SIZE */
extern char *temp_file_buffer;      /* VER_PATH_BUFFER_SIZE: VerInstallFile's temp name */

/* The 3-D controls library. */
extern BOOL ctl3d_registered;       /* Ctl3dRegister succeeded */
extern COLORREF progress_text_colour;

/* 1 while a pacing wait of the message pump runs; the main window clears it
 * on the pacing timer's WM_TIMER. */
extern int16_t waiting_for_timer;

#endif
