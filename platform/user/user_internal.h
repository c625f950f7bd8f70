/*
 * user_internal.h: what the files of USER share: the window table, classes,
 * the message queue's idle hooks, painting helpers, the virtual clock, dialog
 * and control state, and the scripted input that drives headless runs.
 *
 * Ownership: USER owns every window (one slot of the window table each) and
 * the surface of each top-level window; child windows draw into their
 * top-level window's surface at their offset. GDI owns DCs and regions, the
 * display composes the top-level surfaces (platform/display/display.h).
 */
#ifndef W16_USER_INTERNAL_H
#define W16_USER_INTERNAL_H

#include <string>

#include "../display/display.h"
#include "../gdi/gdi_internal.h"
#include "../kernel/kernel_internal.h"
#include "../windows.h"

/* ---- Window classes ------------------------------------------------------- */

#define W16_MAX_CLASSES 32
#define W16_CLASS_NAME_SIZE 64

struct W16Class {
    bool used;
    char name[W16_CLASS_NAME_SIZE];
    UINT style;
    WNDPROC proc;
    HINSTANCE instance;
    HICON icon;
    HCURSOR cursor;
    HBRUSH background;
};

/* The built-in classes of the dialog manager and the controls. */
#define W16_DIALOG_CLASS "#32770"
#define W16_BUTTON_CLASS "Button"
#define W16_EDIT_CLASS "Edit"
#define W16_STATIC_CLASS "Static"

W16Class *user_find_class(LPCSTR name);
void user_register_builtin_classes(void);

/* ---- Windows ---------------------------------------------------------------- */

/* Handles are slot index + 1; the table is fixed so that a handle stays a
 * small number and a stale handle is recognised until its slot is reused. */
#define W16_MAX_WINDOWS 512

struct W16DialogState;
struct W16EditState;

struct W16Window {
    bool used;
    bool destroying;             /* inside DestroyWindow: no more painting */
    HWND handle;
    int class_index;
    WNDPROC proc;
    DWORD style;
    HWND parent;                 /* child windows: the parent; else 0 */
    HWND owner;                  /* top-level windows: the owner; else 0 */
    HINSTANCE instance;
    int id;                      /* control id of a child window */
    unsigned sequence;           /* creation order: child order and tab order */
    RECT rect;                   /* top-level: screen; child: parent's client coordinates */
    RECT restored;               /* the rectangle before SW_SHOWMAXIMIZED */
    bool maximized;
    bool visible;
    bool enabled;
    std::string text;
    HFONT font;                  /* WM_SETFONT; 0 = the system font */
    W16Region update;            /* invalid part, client coordinates */
    bool erase;                  /* WM_ERASEBKGND due with the next BeginPaint */
    bool painting;               /* between BeginPaint and EndPaint */
    W16Surface *surface;         /* top-level windows only */
    int z;                       /* top-level stacking: higher is nearer the viewer */
    int resource_id;             /* dialogs: the template's resource number; else 0 */
    bool is_message_box;
    W16DialogState *dialog;      /* dialogs and message boxes */
    W16EditState *edit;          /* edit controls */
    int button_state;            /* push buttons: 1 while pressed */
    bool tracking;               /* push buttons: left button went down on it */
};

W16Window *user_window(HWND window);              /* NULL for no window */
W16Window *user_top_level(W16Window *window);     /* the top-level window it belongs to */
bool user_is_top_level(const W16Window *window);
bool user_is_ancestor(HWND ancestor, HWND window); /* also true when equal */
/* Children of `parent` in creation order; returns the count (at most max). */
int user_children(HWND parent, HWND *out, int max);
/* Top-level windows from the bottom of the stack to the top. */
int user_top_levels(HWND *out, int max);
/* Visible along the whole parent chain. */
bool user_is_shown(const W16Window *window);
/* A short stable name for traces: 0, dialog:105, msgbox, class:NAME. */
std::string user_window_ref(HWND window);
const char *user_class_name(const W16Window *window);
/* The main window: the earliest top-level window that is no dialog or box. */
HWND user_main_window(void);

/* Frame geometry (window coordinates: 0,0 = the window's top-left). */
int user_frame_width(const W16Window *window);
bool user_has_caption(const W16Window *window);
RECT user_client_in_window(const W16Window *window);
/* Client origin in the top-level surface's pixels. */
POINT user_client_origin_in_surface(const W16Window *window);
/* Client origin in screen pixels. */
POINT user_client_origin_on_screen(const W16Window *window);
/* Window rectangle in screen pixels. */
RECT user_window_on_screen(const W16Window *window);

/* Activation: the active top-level window draws an active caption. */
void user_activate(HWND window);
HWND user_active_window(void);
void user_bring_to_top(W16Window *window);

/* ---- Painting ------------------------------------------------------------- */

/* Invalidates `rect` (client coordinates; NULL = the whole client) of the
 * window and of its visible children under it. */
void user_invalidate(W16Window *window, const RECT *rect, bool erase);
/* The window (in painting order: parents before children) that has an
 * invalid region, or 0. */
HWND user_find_paint_window(void);
void user_draw_nonclient(W16Window *window);
/* HTCLIENT, HTCAPTION, HTSYSMENU or HTNOWHERE for a point in window coordinates. */
int user_hit_test(const W16Window *window, int x, int y);
/* The picture behind an icon handle (32 x 32), or NULL. */
const W16Surface *user_icon_surface(HICON icon);
/* Marks the whole screen as changed (windows moved, appeared or went);
 * painting marks only the part it drew. */
void user_mark_dirty(void);
/* force: composes the whole screen now (for a reader of the framebuffer).
 * Else, when something changed: shows the change in the SDL window when a
 * display refresh has passed since its last frame, otherwise marks the
 * framebuffer stale, to be composed when it is looked at. */
void user_present(bool force);
/* The program is about to wait for input: the SDL window shows every change
 * now; headless, the framebuffer is only marked stale. */
void user_present_before_wait(void);
/* The visible clip of a window's client area in surface pixels. */
void user_client_clip(const W16Window *window, W16Region *clip);
void user_ensure_display(void);
/* Sees every text GDI draws: keeps the highest percentage ("  7%", "100%")
 * shown so far, which "at percent N" waits for. */
void user_note_drawn_text(const char *text, int length);

/* ---- Messages and time ---------------------------------------------------- */

DWORD user_clock_now(void);          /* ms since the start of the run */
bool user_time_is_real(void);
/* Moves virtual time to the next due timer; false when there is none. */
bool user_clock_skip_to_next_timer(void);
/* The earliest due time of a timer, or false when no timer runs. */
bool user_next_timer_due(DWORD *due);
/* Fills a WM_TIMER for the first due timer (when `window` is 0 or owns it). */
bool user_take_due_timer(MSG *message, HWND window);
void user_kill_timers_of(HWND window);
/* The procedure a timer was set with (SetTimer's last argument), or NULL. */
TIMERPROC user_timer_proc(HWND window, UINT id);
/* BeginPaint calls so far: DispatchMessage sees whether WM_PAINT painted. */
unsigned user_paints_begun_counter(void);
/* Removes posted messages addressed to a destroyed window. */
void user_purge_messages(HWND window);
bool user_queue_has_messages(void);
/* Takes the next message: posted ones, then the quit message (when
 * allow_quit), then WM_PAINT, then a due WM_TIMER. */
bool user_take_message(MSG *message, HWND window, UINT first, UINT last, bool remove, bool allow_quit,
                       bool allow_timer);

/* A pointer as lParam of a text message, and back. */
LPARAM user_pointer_lparam(const void *pointer);
void *user_lparam_pointer(LPARAM lparam);

/* The key messages carry their ANSI character in the scan-code field of
 * lParam (bits 16-23) and the Shift state in bit 25, so that TranslateMessage
 * and the dialog manager need no global keyboard state. */
LPARAM user_key_lparam(int character, bool shift, bool alt, bool key_up);
bool user_key_shift(LPARAM lparam);
void user_post_key(HWND target, int vk, int character, bool shift, bool alt);
/* The window keys go to: the focus, else the active window. */
HWND user_key_target(void);
/* A click as the mouse would make it: hit test and button messages. */
void user_click_at(int x, int y, int clicks);
/* One mouse button transition at screen pixels (down: clicks 1 or 2). A
 * press on the caption of a window that is not maximized starts dragging it. */
void user_mouse_button(int x, int y, bool down, int clicks);
/* The mouse moved to screen pixels (x, y): a dragged window follows it. */
void user_mouse_move(int x, int y);
void user_post_key_message(HWND target, bool down, int vk, int character, bool shift, bool alt);

/* ---- Waiting for the user ----------------------------------------------------- */

enum W16WaitKind {
    W16_WAIT_POLL,               /* PeekMessage found nothing */
    W16_WAIT_GET,                /* GetMessage found nothing */
    W16_WAIT_MODAL               /* a message box or modal dialog found nothing */
};

/* Called whenever the program finds its queue empty. Runs the scripted
 * actions that are due, polls the host display, and moves time on.
 * `modal` is the message box or dialog of a modal wait (else 0).
 * Returns true when something may have arrived (look at the queue again). */
bool user_idle(W16WaitKind kind, HWND modal);
unsigned user_poll_count(void);
/* The polls that found the queue empty after the program had taken a
 * message, or at its first look: a run of empty polls counts once, however
 * many polls the clock lets it make ("wait N"). */
unsigned user_wait_count(void);
/* GetMessage or PeekMessage returned a message. */
void user_note_message_taken(void);
/* Host input from the display (sdl). */
void user_handle_display_input(const W16InputEvent *event);

/* ---- Scripted input ---------------------------------------------------------- */

enum W16ActionKind {
    W16_ACT_BOX,                 /* box [CAPTION] BUTTON */
    W16_ACT_BUTTON,              /* button ID|TEXT */
    W16_ACT_EDIT,                /* edit ID TEXT */
    W16_ACT_KEY,                 /* key NAME */
    W16_ACT_TYPE,                /* type TEXT */
    W16_ACT_CLOSE,               /* close main|dialog|box */
    W16_ACT_CLICK,               /* click X Y / dblclick X Y */
    W16_ACT_DRAG,                /* drag X Y X2 Y2: press, move, release */
    W16_ACT_SNAPSHOT,            /* snapshot NAME */
    W16_ACT_EXPECT,              /* expect dialog|box CAPTION: check only */
    W16_ACT_DEFAULTS,            /* defaults: from here on, default answers */
    W16_ACT_ANSWER               /* answer MACRO VALUE: the prompt for MACRO gets VALUE */
};

enum W16GuardKind {
    W16_GUARD_NONE,              /* at the next wait for the user */
    W16_GUARD_PUMP,              /* at pump N: the N-th empty PeekMessage or later */
    W16_GUARD_WAIT,              /* at wait N: the N-th run of empty PeekMessages or later */
    W16_GUARD_TEXT,              /* when text ID contains "TEXT" */
    W16_GUARD_PERCENT            /* at percent N: a percentage of N or more has been drawn */
};

#define W16_CLOSE_MAIN 0
#define W16_CLOSE_DIALOG 1
#define W16_CLOSE_BOX 2

struct W16Action {
    int line;                    /* line number in the input file */
    std::string source;          /* the line as written, for traces */
    W16ActionKind kind;
    W16GuardKind guard;
    unsigned guard_pump;         /* the pump or wait number, or the percentage */
    int guard_id;
    std::string guard_text;
    bool has_caption;            /* box "CAPTION" BUTTON, expect ... */
    std::string caption;         /* box and expect: the caption; answer: the macro */
    int answer;                  /* box: IDOK, IDCANCEL, IDYES, IDNO */
    int id;                      /* button/edit: control id; -1 = by text */
    std::string text;            /* button text, edit text, typed text, snapshot name, answer */
    int vk;                      /* key */
    bool shift, alt;
    int close_target;            /* W16_CLOSE_* */
    int x, y, clicks;
    int x2, y2;                  /* drag: where the button comes up */
    std::string unheld;          /* the first character of its texts the run's code page lacks; "" for none */
};

#define W16_MAX_ACTIONS 4096

/* Parses an input script. Returns 0, or the line number of the first error
 * with a message in `error`. */
int user_parse_input(const char *text, size_t length, W16Action *actions, int max_actions, int *count,
                     std::string *error);
/* Replaces the scripted actions, as if W16_INPUT named a file holding
 * `text`, and restarts the poll count. Returns 0 or the line of an error. */
int user_set_input(const char *text, std::string *error);
/* The answers taken from the input ("answer MACRO VALUE") take their texts
 * from the actions of the same lines again (the input was parsed again in
 * another code page). */
void user_refresh_answers(const W16Action *actions, int count);
/* Actions not yet run. */
int user_input_left(void);
/* W16_INPUT is set: the run's answers come from it (and from its defaults
 * and answers by name), not from a person. */
bool user_scripted(void);
/* What the program waits in, for messages: message box "CAPTION" "TEXT",
 * dialog N "CAPTION", its message loop, its message pump. */
std::string user_describe_wait(W16WaitKind kind, HWND modal);
/* The id of a box button name ("OK", "Cancel", "Yes", "No"); 0 if none. */
int user_answer_id(const char *name);
const char *user_answer_name(int id);

/* ---- Runs without a user (unattended.cpp) --------------------------------------- */

/* The defaults mode: every box and dialog that waits with no scripted action
 * due gets its default button. */
void user_set_defaults(bool on);
/* An answer by name: the prompt for a.caption (the macro) gets a.text. */
void user_add_answer(const W16Action *a);
/* Forgets the defaults mode, the answers and the prompt's macro. */
void user_reset_unattended(void);
/* Answers a modal wait from the defaults mode or an answer by name; true
 * when it pressed something. */
bool user_auto_answer(HWND modal);
/* Answers by name that no prompt asked for, as "input-unused" lines. */
void user_report_unused_answers(void);
/* A stop signal (SIGINT, SIGTERM, SIGHUP): cancels the installation at the
 * first wait after it and answers every modal wait from then on; true when
 * it acted. */
bool user_handle_stop(W16WaitKind kind, HWND modal);
/* A message box is shown: one the program marked (error, outcome) goes to
 * the run report and, headless, to stderr as one line. True for such a box. */
bool user_note_box_shown(LPCSTR caption, LPCSTR text);
/* A headless run without W16_INPUT answers a question with Escape: the
 * first time, one line on stderr says that nobody is asked, and how to
 * have the defaults or a window instead. */
void user_announce_escape(HWND modal);
/* A modal dialog or message box ended with `result`: a headless run without
 * W16_INPUT writes the question and its answer to stderr as one line (the
 * boxes already written there excepted). */
void user_announce_answer(HWND modal, int result);
/* The label of a dialog's edit field as it shows (the static just before
 * it in the dialog's order), or "". */
std::string user_edit_label(HWND dialog, HWND edit);
/* The text of the button with id `result` as it shows (without its '&'
 * markers), else the answer's name (Cancel for IDCANCEL). */
std::string user_result_label(HWND dialog, int result);

/* ---- Questions on the terminal (terminal_questions.cpp) ------------------------- */

/* The program waits: on the terminal display, a modal window not yet shown
 * there is written out and its keys are read; the progress dialog's line
 * is brought up to date while the program works. */
void user_terminal_wait(W16WaitKind kind, HWND modal);
/* A key from the terminal, for the window that is asked. */
void user_terminal_key(const W16InputEvent *event);
/* A modal window ended with `result`: the terminal shows the answer. */
void user_terminal_modal_end(HWND dialog, int result);
/* The highest percentage drawn so far (the progress bar's), or -1. */
int user_highest_percent(void);

/* ---- Recording what the user does (input_record.cpp, W16_RECORD=FILE) ---------- */

/* Opens the recording, when one is asked for (at the first wait). */
void user_record_start(void);
/* The program waits: a modal window is noted once, as a comment. */
void user_record_wait(W16WaitKind kind, HWND modal);
/* A modal dialog or message box ended with `result`. */
void user_record_modal_end(HWND dialog, int result);
/* A push button of a modeless dialog was pressed. */
void user_record_command(HWND dialog, int id);
/* Close reached the main window. */
void user_record_close_main(void);

/* ---- Dialogs ------------------------------------------------------------------ */

struct W16DialogState {
    DLGPROC proc;
    bool modal;
    bool ended;
    int result;
    HFONT font;                  /* the template's font, owned by the dialog */
    int base_x, base_y;          /* average character width and height */
    HWND saved_focus;            /* the control that had the focus last */
    int default_id;              /* the default button's id; 0 until known */
    bool escaped;                /* the run pressed Escape for an idle modal wait */
    int auto_answers;            /* defaults or an answer by name pressed a button here */
    bool stop_answered;          /* a stop signal pressed a button here */
    bool timer_waiting;          /* the modal wait has gone on on timers alone since: */
    DWORD timer_wait_start;      /* the clock when it began to */
    bool look_3d;                /* created while the 3-D controls library subclassed */
    UINT box_type;               /* message boxes: MB_OK ... */
    std::string box_text;
    bool marked;                 /* message boxes the program marked: errors, the outcome */
};

/* The window procedure of every dialog: calls the dialog procedure, then the
 * dialog manager's defaults. */
LRESULT user_dialog_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
/* Runs a modal loop until the dialog ends; returns its result. */
int user_run_modal(HWND dialog);
/* The dialog a scripted action addresses: the modal one waiting, else the
 * topmost visible dialog (message boxes included when `boxes`). */
HWND user_target_dialog(HWND modal, bool boxes);
/* The first edit field of a dialog, or 0. */
HWND user_first_edit(HWND dialog);
/* Finds a control of a dialog by id (any dialog when dialog = 0). */
HWND user_find_control(HWND dialog, int id);
/* Finds a push button by its text (ampersands ignored, case-insensitive). */
HWND user_find_button_by_text(HWND dialog, const char *text);
bool user_is_push_button(const W16Window *window);
bool user_is_default_button(const W16Window *window);
bool user_is_edit(const W16Window *window);
bool user_is_tab_stop(const W16Window *window);
/* The focus moved to `focus` inside `dialog`: the default look follows it. */
void user_dialog_focus_moved(HWND dialog, HWND focus);
/* Presses a button as a mouse click would (through the queue). */
void user_press_button(HWND button);
/* Closes the dialog through its system menu. */
void user_sysclose(HWND window);

/* ---- Controls --------------------------------------------------------------------- */

LRESULT user_button_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT user_static_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT user_edit_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void user_edit_free(W16Window *window);
/* The selection of an edit field: from anchor to caret (equal: none, the
 * caret alone), character positions in its text. */
void user_edit_selection(W16Window *window, int *anchor, int *caret);
/* WM_SETFONT of a control: it keeps the font, and redraws when lparam is
 * nonzero. */
LRESULT user_control_set_font(W16Window *window, WPARAM wparam, LPARAM lparam);
/* WM_SETTEXT of a control that shows its text as given: the window's text
 * changes (DefWindowProc) and the control redraws. */
LRESULT user_control_set_text(W16Window *window, WPARAM wparam, LPARAM lparam);

/* Draws text word-wrapped into `rect` (line feeds honoured): align is
 * SS_LEFT, SS_CENTER or SS_RIGHT. Returns the height used; with draw false
 * only measures. The widest line's width goes to *widest when given. The
 * characters at the `underlines` positions of `text` are underlined. */
int user_draw_wrapped(HDC dc, const RECT *rect, const char *text, int align, bool draw, int *widest,
                      const int *underlines = nullptr, int underline_count = 0);
/* A label's '&' prefixes: "&&" stands for '&', a single '&' marks the next
 * character. Returns the text to show; marked positions go to `marks`
 * (at most max_marks). */
std::string user_strip_prefixes(const std::string &text, int *marks, int max_marks, int *mark_count);
/* ---- The 3-D look (look_3d.cpp) ------------------------------------------- */

/* Whether a dialog or message box created now gets the 3-D look. */
bool user_3d_look_for_new_window(void);
/* Whether a window belongs to a dialog or message box with the 3-D look. */
bool user_has_3d_look(const W16Window *window);
/* The background of dialogs and of the controls on them: the window colour,
 * or the button face with the 3-D look. */
COLORREF user_face_colour(const W16Window *window);
/* A one-pixel edge: the top and left lines in one system colour, the
 * bottom and right lines in another. */
void user_draw_edge(HDC dc, const RECT *rect, int top_left_colour, int bottom_right_colour);
/* A line etched into the face: a sunken edge with a raised one inside it,
 * so that each side is a shadow line beside a highlight line. */
void user_draw_etched_frame(HDC dc, const RECT *rect);
/* The shadow and highlight ring outside each bordered edit field of a
 * dialog with the 3-D look (drawn with the dialog's background). */
void user_draw_3d_field_rings(W16Window *dialog, HDC dc);

/* Draws a dotted focus rectangle. */
void user_draw_focus_rect(HDC dc, const RECT *rect);
void user_fill_colour(HDC dc, const RECT *rect, COLORREF colour);
/* Fills left..right x top..bottom (right and bottom exclusive) with a
 * system colour (COLOR_...). */
void user_fill_index(HDC dc, int left, int top, int right, int bottom, int colour_index);

#endif
