/*
 * fake_windows.cpp: the recording Windows calls and dispatch targets of the
 * unit tests (see fake_windows.h).
 */
#include "fake_windows.h"

#include <cstring>
#include <map>

#include "actions/handlers.h"
#include "actions/macros.h"
#include "core/interpreter.h"
#include "core/script_format.h"
#include "program/disk_prompt.h"
#include "program/hook_setup.h"
#include "screen/backdrop_bitmaps.h"
#include "screen/message_pump.h"
#include "screen/prompt_dialog.h"

FakeWindows fake;

static uint8_t test_script_buffer[SCRIPT_BUFFER_SIZE];
static char test_names[MACRO_SLOTS][MACRO_NAME_SIZE];
static char test_values[MACRO_SLOTS][MACRO_VALUE_SIZE];
static char test_status_line[STATUS_LINE_SIZE];

static std::map<HBRUSH, COLORREF> brushes;
static HBRUSH next_brush = 100;
static COLORREF text_colour, background_colour;

void reset_fake(void)
{
    fake = FakeWindows();
    brushes.clear();
    memset(test_script_buffer, 0xEE, sizeof test_script_buffer);
    memset(test_names, 0, sizeof test_names);
    memset(test_values, 0, sizeof test_values);
    memset(test_status_line, 0, sizeof test_status_line);
    script_buffer = test_script_buffer;
    macro_names = test_names;
    macro_values = test_values;
    macro_count = 0;
    status_line = test_status_line;
    current_record = nullptr;
    script_file = 5;
    main_window = 1;
    progress_dialog = 0;
    cancel_requested = 0;
    disk_full = 0;
    pace_extraction = 1;
    install_mode = MODE_NORMAL;
    waiting_for_timer = 0;
    set_installer_hooks(); /* the program's dispatch table, reaching the stand-ins below */
}

/* ---- KERNEL ---- */

UINT _lread(HFILE, void *buffer, UINT count)
{
    fake.read_sizes.push_back(count);
    size_t n = fake.script.size() - fake.script_pos;
    if (n > count)
        n = count;
    memcpy(buffer, fake.script.data() + fake.script_pos, n);
    fake.script_pos += n;
    return (UINT)n;
}

static UINT copy_out(const std::string &text, LPSTR buffer, int size)
{
    lstrcpyn(buffer, text.c_str(), size);
    return (UINT)strlen(buffer);
}

UINT GetWindowsDirectory(LPSTR buffer, UINT size) { return copy_out(fake.windows_directory, buffer, size); }
UINT GetSystemDirectory(LPSTR buffer, UINT size) { return copy_out(fake.system_directory, buffer, size); }
int GetModuleFileName(HINSTANCE, LPSTR buffer, int size) { return (int)copy_out(fake.module_path, buffer, size); }

int GetTempFileName(BYTE, LPCSTR, UINT, LPSTR name)
{
    copy_out(fake.temp_file, name, 144);
    return 1;
}

int _dos_delete(LPCSTR path)
{
    fake.deleted.push_back(path);
    return 0;
}

LPSTR lstrcpyn(LPSTR dest, LPCSTR src, int size)
{
    if (size <= 0)
        return dest;
    int n = 0;
    while (n < size - 1 && src[n]) {
        dest[n] = src[n];
        n++;
    }
    dest[n] = 0;
    return dest;
}

int lstrlen(LPCSTR text) { return (int)strlen(text); }

/* ---- USER ---- */

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    fake.boxes.push_back({owner, text, caption, type, fake.next_box_reports});
    fake.next_box_reports = 0;
    if (fake.answers.empty())
        return IDOK;
    int answer = fake.answers.front();
    fake.answers.pop_front();
    return answer;
}

void w16_next_box_reports(int kind) { fake.next_box_reports = kind; }
void w16_prompt_macro(LPCSTR) {}

void SetWindowText(HWND, LPCSTR text) { fake.window_text = text; }
void UpdateWindow(HWND) { fake.update_windows++; }
void InvalidateRect(HWND, const RECT *, BOOL) { fake.invalidations++; }
void pump_messages(int) { fake.pumps++; }
/* The disk prompt: these tests read no archive. */
int show_prompt_dialog(void) { return IDCANCEL; }
int ask_for_disk(LPCSTR) { return IDCANCEL; }

#define FAKE_ICON 7
#define FAKE_ARROW 8
#define FAKE_STOCK_BASE 0x100   /* stock object n is FAKE_STOCK_BASE + n */

HICON LoadIcon(HINSTANCE, LPCSTR name)
{
    fake.last_icon_id = IS_INTRESOURCE(name) ? (UINT)(uintptr_t)name : 0;
    return FAKE_ICON;
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name)
{
    fake.last_cursor_arrow = instance == 0 && name == IDC_ARROW;
    return FAKE_ARROW;
}

ATOM RegisterClass(const WNDCLASS *c)
{
    fake.classes.push_back({c->style, c->lpfnWndProc, c->cbClsExtra, c->cbWndExtra, c->hInstance,
                            (UINT)(c->hIcon == FAKE_ICON ? fake.last_icon_id : 0),
                            c->hCursor == FAKE_ARROW && fake.last_cursor_arrow,
                            c->hbrBackground == (HBRUSH)(FAKE_STOCK_BASE + WHITE_BRUSH), c->lpszMenuName != nullptr,
                            c->lpszClassName ? c->lpszClassName : ""});
    return 1;
}

HWND CreateWindow(LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width, int height, HWND parent,
                  HMENU, HINSTANCE instance, void *)
{
    fake.creates.push_back({class_name, title, style, x, y, width, height, parent, instance});
    return fake.create_result;
}

BOOL ShowWindow(HWND, int command)
{
    fake.show_commands.push_back(command);
    return TRUE;
}
void GetClientRect(HWND, RECT *rect) { *rect = fake.client; }
void PostQuitMessage(int) { fake.quit_posts++; }

LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM)
{
    fake.default_calls++;
    return 0;
}

HDC BeginPaint(HWND, PAINTSTRUCT *) { return 9; }
void EndPaint(HWND, const PAINTSTRUCT *) {}

/* ---- GDI ---- */

int GetDeviceCaps(HDC, int index)
{
    if (index == HORZRES)
        return fake.screen_width;
    if (index == VERTRES)
        return fake.screen_height;
    return 0;
}

HGDIOBJ GetStockObject(int index) { return (HGDIOBJ)(FAKE_STOCK_BASE + index); }

HBRUSH CreateSolidBrush(COLORREF colour)
{
    brushes[next_brush] = colour;
    return next_brush++;
}

BOOL DeleteObject(HGDIOBJ object) { return brushes.erase(object) ? TRUE : FALSE; }

int FillRect(HDC, const RECT *rect, HBRUSH brush)
{
    fake.fills.push_back({*rect, brushes.count(brush) ? brushes[brush] : 0xFFFFFFFFu});
    return 1;
}

COLORREF SetTextColor(HDC, COLORREF colour)
{
    COLORREF old = text_colour;
    text_colour = colour;
    return old;
}

COLORREF SetBkColor(HDC, COLORREF colour)
{
    COLORREF old = background_colour;
    background_colour = colour;
    return old;
}

DWORD GetTextExtent(HDC, LPCSTR, int length) { return MAKELONG(length * 8, 16); }

BOOL TextOut(HDC, int x, int y, LPCSTR text, int length)
{
    fake.texts.push_back({x, y, std::string(text, (size_t)length), text_colour, background_colour});
    return TRUE;
}

void draw_backdrop_bitmaps(HDC) { fake.bitmap_draws++; }

/* ---- Dispatch targets of the record kinds built elsewhere ---- */

static int handled(int opcode)
{
    fake.handled.push_back(opcode);
    fake.handled_offsets.push_back((size_t)(current_record - script_buffer));
    return fake.handler_result;
}

int copy_file_record(void) { return handled(OP_FILE_COPY); }
int prompt_record(void) { return handled(OP_PROMPT); }
int progman_command_record(void) { return handled(OP_PROGMAN_COMMAND); }
int edit_ini_record(void) { return handled(OP_EDIT_INI); }
int show_bitmap_record(void) { return handled(OP_SHOW_BITMAP); }
int run_program_record(void) { return handled(OP_RUN_PROGRAM); }
int call_dll_record(void) { return handled(OP_CALL_DLL); }
int add_regdb_record(void) { return handled(OP_ADD_REGDB); }
int delete_file_record(void) { return handled(OP_DELETE_FILE); }
int progman_open_record(void) { return handled(OP_PROGMAN_OPEN); }
int progman_close_record(void) { return handled(OP_PROGMAN_CLOSE); }

int confirm_system_directory(int slot)
{
    fake.confirmed_slots.push_back(slot);
    return slot == fake.cancel_confirm_slot ? RUN_ABORTED : 0;
}
