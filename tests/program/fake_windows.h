/*
 * fake_windows.h: a recording stand-in for the Windows calls that the
 * interpreter, the macros, the message record and the main window make, so
 * that their unit tests run without the window system. The core's hooks are
 * set as start-up sets them, so that the run loop reaches the stand-ins for
 * the other handlers through the program's own dispatch table.
 *
 * The script file is a byte string read through _lread; message boxes are
 * answered from a queue (IDOK when it is empty); drawing calls are recorded.
 */
#ifndef I16_TESTS_FAKE_WINDOWS_H
#define I16_TESTS_FAKE_WINDOWS_H

#include <deque>
#include <string>
#include <vector>

#include "platform/windows.h"

struct FakeMessageBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
    int reports;                /* what w16_next_box_reports said of it (W16_BOX_...), 0: nothing */
};

struct FakeFill {
    RECT rect;
    COLORREF colour;
};

struct FakeTextOut {
    int x, y;
    std::string text;
    COLORREF text_colour, background_colour;
};

/* What RegisterClass and CreateWindow were given. */
struct FakeClass {
    UINT style;
    WNDPROC proc;
    int class_extra, window_extra;
    HINSTANCE instance;
    UINT icon_id;               /* the resource id LoadIcon was asked for */
    bool arrow_cursor;
    bool white_brush;
    bool menu;
    std::string name;
};

struct FakeCreate {
    std::string class_name, title;
    DWORD style;
    int x, y, width, height;
    HWND parent;
    HINSTANCE instance;
};

struct FakeWindows {
    /* The script file. */
    std::string script;
    size_t script_pos = 0;
    std::vector<UINT> read_sizes;           /* the count of every _lread */

    /* Message boxes. */
    std::deque<int> answers;
    std::vector<FakeMessageBox> boxes;
    int next_box_reports = 0;

    /* Records run by the dispatch targets that stand in for other handlers. */
    std::vector<int> handled;               /* opcodes, in order */
    std::vector<size_t> handled_offsets;    /* where each lay in the script buffer */
    int handler_result = 0;                 /* what those handlers return */
    int update_windows = 0;
    int invalidations = 0;                  /* InvalidateRect calls */
    int pumps = 0;

    /* Window text, directories, module path, temporary files. */
    std::string window_text;
    std::string windows_directory = "C:\\WINDOWS";
    std::string system_directory = "C:\\WINDOWS\\SYSTEM";
    std::string temp_file = "C:\\WINDOWS\\TEMP\\~MIB0001.TMP";
    std::string module_path = "C:\\SETUP\\INSTALL.EXE";
    std::vector<std::string> deleted;
    std::vector<int> confirmed_slots;       /* confirm_system_directory calls */
    int cancel_confirm_slot = 0;            /* slot whose confirmation is cancelled; 0 = none */

    /* Painting. */
    int screen_width = 640, screen_height = 480;
    RECT client = {0, 0, 640, 460};
    std::vector<FakeFill> fills;
    std::vector<FakeTextOut> texts;
    int bitmap_draws = 0;
    int quit_posts = 0;
    int default_calls = 0;

    /* The main window's class and creation. */
    std::vector<FakeClass> classes;
    std::vector<FakeCreate> creates;
    std::vector<int> show_commands;
    HWND create_result = 1;                 /* 0: CreateWindow fails */
    UINT last_icon_id = 0;
    bool last_cursor_arrow = false;
    HGDIOBJ last_stock_object = 0;
};

extern FakeWindows fake;

/* Resets the fake and the program state the tests touch. */
void reset_fake(void);

#endif
