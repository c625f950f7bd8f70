/*
 * startup.cpp: WinMain of the installer stub: start-up, the run and the
 * shutdown, in a fixed order.
 *
 * Start-up owns the installer state and every shared buffer for the whole
 * run: it sets the hooks through which the core calls up, loads the two
 * dialog templates, allocates the buffers, creates the main window, looks
 * for the 3-D controls library, reads the command line, opens its program
 * file (its own, or the installer file the bare program was given:
 * installer_file.cpp) as the first volume of the archive, decodes the
 * script into a temporary "MIA" file (whose texts choose the code page
 * when the host asks for it: W16_CODEPAGE=auto) and runs it. Every outcome
 * but a finished script is reported with "Installation Aborted!". Shutdown
 * then releases everything in the reverse order of need.
 *
 * The exit status tells the host what came of it: W16_EXIT_FINISHED only
 * for a finished script, W16_EXIT_ABORTED for everything else (a cancel, an
 * error, a damaged installer, a start-up that could not go on), so that a
 * script or a CI job can tell a finished install from an aborted one.
 *
 * A start-up step that cannot get its memory ends the program at once with
 * no message, after releasing what it had got: nothing has been installed
 * by then, and a message box would need the memory that is missing. A
 * dialog template that cannot be found is not fatal: the dialog that needs
 * it is then not shown.
 */
#include "startup.h"

#include "../actions/macros.h"
#include "../core/archive_stream.h"
#include "../core/deflate_decoder.h"
#include "../core/installer_state.h"
#include "../core/interpreter.h"
#include "../screen/backdrop_bitmaps.h"
#include "../screen/main_window.h"
#include "code_page_guess.h"
#include "command_line.h"
#include "hook_setup.h"
#include "installer_file.h"

#define MODULE_PATH_SIZE 256

static const char CORRUPT_TEXT[] = "Corrupt installation file.";
static const char OPEN_FAILED_TEXT[] = "Could not open file, check disk space and access.";
static const char DISK_FULL_TEXT[] = "Could not write file, disk full!";
static const char ABORTED_TEXT[] = "Installation Aborted!";   /* 21 bytes */
#define ABORTED_TEXT_LENGTH 21

/* ---- Dialog templates ---- */

struct LockedTemplate {
    int id;
    HGLOBAL resource;
    void *data;
};

static LockedTemplate templates[2] = {
    {STARTUP_TEMPLATE_PROMPT, 0, nullptr},
    {STARTUP_TEMPLATE_PROGRESS, 0, nullptr},
};

static void load_templates(void)
{
    for (LockedTemplate &t : templates) {
        HRSRC found = FindResource(instance, MAKEINTRESOURCE(t.id), RT_DIALOG);
        t.resource = found ? LoadResource(instance, found) : 0;
        t.data = t.resource ? LockResource(t.resource) : nullptr;
    }
}

static void free_templates(void)
{
    for (LockedTemplate &t : templates) {
        if (t.resource) {
            if (t.data)
                UnlockResource(t.resource);
            FreeResource(t.resource);
        }
        t.resource = 0;
        t.data = nullptr;
    }
}

/* ---- Shared buffers ---- */

struct SharedBuffer {
    void **pointer;     /* the global that names the buffer */
    DWORD size;
    HGLOBAL memory;
};

static SharedBuffer shared_buffers[] = {
    {(void **)&script_buffer, SCRIPT_BUFFER_SIZE, 0},
    {(void **)&macro_names, MACRO_SLOTS * MACRO_NAME_SIZE, 0},
    {(void **)&macro_values, MACRO_SLOTS * MACRO_VALUE_SIZE, 0},
    {(void **)&value_buffer, VALUE_BUFFER_SIZE, 0},
    {(void **)&label_buffer, LABEL_BUFFER_SIZE, 0},
    {(void **)&title_buffer, TITLE_BUFFER_SIZE, 0},
    {(void **)&description_buffer, DESCRIPTION_BUFFER_SIZE, 0},
    {(void **)&status_line, STATUS_LINE_SIZE, 0},
    {(void **)&current_dir_buffer, VER_PATH_BUFFER_SIZE, 0},
    {(void **)&dest_dir_buffer, VER_PATH_BUFFER_SIZE, 0},
    {(void **)&temp_file_buffer, VER_PATH_BUFFER_SIZE, 0},
};

#define SHARED_BUFFER_COUNT ((int)(sizeof shared_buffers / sizeof shared_buffers[0]))

static void free_buffers(void)
{
    for (int i = 0; i < SHARED_BUFFER_COUNT; i++) {
        SharedBuffer &b = shared_buffers[i];
        if (b.memory) {
            GlobalUnlock(b.memory);
            GlobalFree(b.memory);
        }
        b.memory = 0;
        *b.pointer = nullptr;
    }
}

/* Allocates every buffer, zero-filled, so that the text buffers start as
 * empty strings. False when one cannot be had (those allocated stay until
 * free_buffers). */
static bool allocate_buffers(void)
{
    for (int i = 0; i < SHARED_BUFFER_COUNT; i++) {
        SharedBuffer &b = shared_buffers[i];
        b.memory = GlobalAlloc(GHND, b.size);
        void *p = b.memory ? GlobalLock(b.memory) : nullptr;
        if (!p)
            return false;
        *b.pointer = p;
    }
    return true;
}

/* ---- The 3-D controls library ---- */

typedef BOOL (*Ctl3dProc)(HINSTANCE);

static HINSTANCE ctl3d_library;
static Ctl3dProc ctl3d_register;
static Ctl3dProc ctl3d_unregister;
static Ctl3dProc ctl3d_auto_subclass;

/* An entry point found by name, as the type it is called with. */
static Ctl3dProc ctl3d_entry(LPCSTR name)
{
    FARPROC entry = GetProcAddress(ctl3d_library, name);
    return reinterpret_cast<Ctl3dProc>(reinterpret_cast<void (*)(void)>(entry));
}

/* The library is looked for only in the Windows and system directories:
 * one placed next to the installer (a downloads folder) is never run. */
static void load_ctl3d(void)
{
    ctl3d_library = w16_load_system_library("CTL3D.DLL");
    if (ctl3d_library < 32)
        ctl3d_library = w16_load_system_library("CTL3DV2.DLL");
    if (ctl3d_library >= 32) {
        ctl3d_register = ctl3d_entry("Ctl3dRegister");
        ctl3d_unregister = ctl3d_entry("Ctl3dUnregister");
        ctl3d_auto_subclass = ctl3d_entry("Ctl3dAutoSubclass");
    }
    progress_text_colour = RGB(255, 255, 255);
    ctl3d_registered = FALSE;
    if (ctl3d_register && ctl3d_register(instance)) {
        ctl3d_registered = TRUE;
        if (ctl3d_auto_subclass)
            ctl3d_auto_subclass(instance);
        progress_text_colour = GetSysColor(COLOR_BTNFACE);
    }
}

static void unload_ctl3d(void)
{
    if (ctl3d_unregister)
        ctl3d_unregister(instance);
    if (ctl3d_library >= 32)
        FreeLibrary(ctl3d_library);
    ctl3d_library = 0;
    ctl3d_register = ctl3d_unregister = ctl3d_auto_subclass = nullptr;
    ctl3d_registered = FALSE;
}

/* ---- The temporary script file ---- */

static char script_name[SCRIPT_NAME_SIZE];

/* Creates the "MIA" file and opens it for reading and writing. */
static bool open_script_file(void)
{
    if (GetTempFileName(0, "MIA", 0, script_name) == 0) {
        script_name[0] = 0;
        return false;
    }
    script_name[SCRIPT_NAME_SIZE - 1] = 0;
    HFILE created = _lcreat(script_name, 0);
    if (created == HFILE_ERROR)
        return false;
    _lclose(created);
    script_file = _lopen(script_name, OF_READWRITE);
    return script_file != HFILE_ERROR;
}

/* ---- Outcome and shutdown ---- */

/* Tells the user how the run ended unless it finished; returns the outcome
 * as it stands after a cancel or a full disk. */
static int report_outcome(int outcome)
{
    if (cancel_requested)
        outcome = RUN_ABORTED;
    if (disk_full) {
        show_error(DISK_FULL_TEXT);
        outcome = RUN_ABORTED;
    }
    if (outcome == RUN_FINISHED)
        return outcome;
    w16_next_box_reports(W16_BOX_OUTCOME);
    MessageBox(main_window, ABORTED_TEXT, "Install", MB_OK);
    if (log_handle != HFILE_ERROR) {
        _lwrite(log_handle, ABORTED_TEXT, ABORTED_TEXT_LENGTH);
        _lwrite(log_handle, "\r\n", 2);
    }
    return outcome;
}

static void close_file(HFILE *file)
{
    if (*file != HFILE_ERROR)
        _lclose(*file);
    *file = HFILE_ERROR;
}

/* Releases whatever start-up got, in order; returns the exit status: the
 * quit message's parameter after a finished run, else W16_EXIT_ABORTED. */
static int shut_down(bool finished)
{
    bool had_window = main_window != 0;
    if (progress_dialog)
        DestroyWindow(progress_dialog);
    if (main_window)
        DestroyWindow(main_window);

    free_backdrop_bitmaps();

    close_file(&volume_handle);
    close_file(&script_file);
    close_file(&log_handle);

    if (script_name[0])
        _dos_delete(script_name);
    script_name[0] = 0;

    /* The main window's destruction posted the quit message. */
    int exit_code = 0;
    if (had_window) {
        MSG message;
        while (GetMessage(&message, 0, 0, 0)) {
            TranslateMessage(&message);
            DispatchMessage(&message);
        }
        exit_code = message.wParam;
    }

    free_decoder_buffers();
    unload_ctl3d();
    free_buffers();
    free_templates();
    return finished ? exit_code : W16_EXIT_ABORTED;
}

int installer_main(HINSTANCE program_instance, HINSTANCE previous_instance, LPSTR command_line, int show_command)
{
    instance = program_instance;
    set_installer_hooks();
    load_templates();
    if (!allocate_buffers())
        return shut_down(false);

    if (!previous_instance && !register_main_class(program_instance))
        return shut_down(false);
    if (!create_main_window(program_instance, show_command))
        return shut_down(false);

    SetErrorMode(SEM_NOOPENFILEERRORBOX);
    load_ctl3d();
    install_mode = parse_command_line(command_line);

    char module_path[MODULE_PATH_SIZE];
    if (GetModuleFileName(instance, module_path, MODULE_PATH_SIZE) <= 0)
        module_path[0] = 0;
    module_path[MODULE_PATH_SIZE - 1] = 0;
    if (is_floppy_path(module_path))
        pace_extraction = 0;

    volume_handle = _lopen(module_path, OF_READ);
    volume_base = 0;
    if (volume_handle == HFILE_ERROR) {
        show_error(OPEN_FAILED_TEXT);
        return shut_down(false);
    }

    allocate_decoder_buffers();
    if (!window || !input_buffer)
        return shut_down(false);
    w16_program_archive(program_archive_found_by(), program_archive_offset());
    position_stream(program_archive_offset());

    if (!open_script_file()) {
        show_error(OPEN_FAILED_TEXT);
        return shut_down(false);
    }
    read_script_length();
    int decoded = decode_member(volume_handle, script_file, script_length);
    _llseek(script_file, 0, FILE_BEGIN);
    if (decoded == DECODE_OK)
        guess_code_page(script_file);

    int outcome;
    if (decoded != DECODE_OK && !cancel_requested) {
        /* A damaged or cut-off script would otherwise run as far as its
         * intact records go, and could install half an application. */
        show_error(CORRUPT_TEXT);
        outcome = RUN_ABORTED;
    } else {
        do
            outcome = run_script();
        while (outcome == RUN_CONTINUE && !cancel_requested && !disk_full);
    }
    return shut_down(report_outcome(outcome) == RUN_FINISHED);
}

int PASCAL WinMain(HINSTANCE program_instance, HINSTANCE previous_instance, LPSTR command_line, int show_command)
{
    return installer_main(program_instance, previous_instance, command_line, show_command);
}
