/*
 * dialog_test.cpp: dialogs from templates 105 and 106: the control
 * rectangles that follow from the dialog units and the dialog font, the
 * placement relative to the owner, the modal dialog keyboard (Enter, Escape,
 * Tab, Shift+Tab, Close, Alt+F4) and the rule of the prompt dialog that an
 * empty field keeps it open, the modeless dialog whose buttons send
 * WM_COMMAND while keys are not translated, item texts with their buffer
 * limit, and editing in the edit field.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/user/user_internal.h"

namespace {

HWND owner_window;
std::vector<WPARAM> commands;
std::vector<BOOL> owner_enable_messages;
char value[256];
const char *initial_value = "C:\\DEMO";

LRESULT owner_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_ENABLE)
        owner_enable_messages.push_back((BOOL)wparam);
    return DefWindowProc(window, message, wparam, lparam);
}

/* The prompt dialog's procedure as the installer has it. */
BOOL prompt_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        SetWindowText(dialog, "Question");
        SetDlgItemText(dialog, 1000, initial_value);
        SetDlgItemText(dialog, 1002, "Label");
        SetDlgItemText(dialog, 1001, "Description");
        return TRUE;
    }
    if (message == WM_COMMAND && (wparam == IDOK || wparam == IDCANCEL)) {
        GetDlgItemText(dialog, 1000, value, 128);
        if (value[0])
            EndDialog(dialog, wparam);
        return TRUE;
    }
    return FALSE;
}

BOOL recording_proc(HWND, UINT message, WPARAM wparam, LPARAM)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND)
        commands.push_back(wparam);
    return FALSE;
}

void drain()
{
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
}

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        static bool registered;
        if (!registered) {
            registered = true;
            WNDCLASS wc = {};
            wc.lpfnWndProc = owner_proc;
            wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
            wc.lpszClassName = "DialogTestOwner";
            ASSERT_NE(0, RegisterClass(&wc));
        }
        owner_window = CreateWindow("DialogTestOwner", "Owner", 0xCC0000L, 0, 0, 640, 480, 0, 0, 1, nullptr);
        ShowWindow(owner_window, SW_SHOWMAXIMIZED);
        drain();
        commands.clear();
        owner_enable_messages.clear();
        value[0] = 0;
        initial_value = "C:\\DEMO";
    }
    void TearDown() override
    {
        DestroyWindow(owner_window);
        drain();
    }
    int run_prompt(const char *script)
    {
        std::string error;
        EXPECT_EQ(0, user_set_input(script, &error)) << error;
        int r = DialogBox(1, MAKEINTRESOURCE(106), owner_window, prompt_proc);
        EXPECT_EQ(0, user_input_left()) << script;
        return r;
    }
};

/* A control's rectangle in the dialog's client area, in pixels. */
struct ItemRect {
    int id, x, y, cx, cy;
};

void expect_items(HWND dialog, const ItemRect *items, int count)
{
    for (int i = 0; i < count; i++) {
        const ItemRect &it = items[i];
        HWND c = GetDlgItem(dialog, it.id);
        ASSERT_NE(0, c) << it.id;
        RECT r;
        GetWindowRect(c, &r);
        POINT tl = {r.left, r.top};
        ScreenToClient(dialog, &tl);
        EXPECT_EQ(it.x, tl.x) << "control " << it.id;
        EXPECT_EQ(it.y, tl.y) << "control " << it.id;
        EXPECT_EQ(it.cx, r.right - r.left) << "control " << it.id;
        EXPECT_EQ(it.cy, r.bottom - r.top) << "control " << it.id;
    }
}

/* The reference for the two dialogs: 8-point MS Sans Serif gives base
 * units of 6 x 13 (its letters are 323 pixels wide, its cell 13 high), so a
 * dialog unit is x * 6 / 4 across and y * 13 / 8 down, truncated; the
 * window adds the 4-pixel modal frame on each side and the 20-pixel
 * caption. The system font (System, 16 pixels, letters 429 wide) gives the
 * base units of dialogs without a font of their own: 8 x 16. */
TEST_F(Dialogs, BaseUnitsOfTheSystemFont)
{
    EXPECT_EQ(MAKELONG(8, 16), GetDialogBaseUnits());
}

TEST_F(Dialogs, ProgressTemplateControlsFollowTheDialogUnits)
{
    HWND d = CreateDialog(1, MAKEINTRESOURCE(105), owner_window, recording_proc);
    ASSERT_NE(0, d);
    EXPECT_FALSE(IsWindowVisible(d)) << "template 105 is not visible when created";
    char caption[32];
    GetWindowText(d, caption, sizeof caption);
    EXPECT_STREQ("Installing", caption);
    RECT client, window;
    GetClientRect(d, &client);
    GetWindowRect(d, &window);
    EXPECT_EQ(232, client.right);  /* 155 units */
    EXPECT_EQ(112, client.bottom); /* 69 units */
    EXPECT_EQ(240, window.right - window.left);
    EXPECT_EQ(140, window.bottom - window.top);
    const ItemRect items[] = {{2, 78, 84, 75, 22}, {3830, 12, 53, 207, 22}, {3829, 12, 16, 207, 35}};
    expect_items(d, items, 3);
    EXPECT_EQ(GetDlgItem(d, IDCANCEL), GetFocus()) << "WM_INITDIALOG TRUE: the first tab stop";
    DestroyWindow(d);
}

TEST_F(Dialogs, PromptTemplateControlsAndPlacementBelowTheOwnersCaption)
{
    HWND d = CreateDialog(1, MAKEINTRESOURCE(106), owner_window, prompt_proc);
    ASSERT_NE(0, d);
    EXPECT_TRUE(IsWindowVisible(d)) << "template 106 has WS_VISIBLE";
    RECT wr;
    GetWindowRect(d, &wr);
    POINT origin = {0, 0};
    ClientToScreen(owner_window, &origin);
    EXPECT_EQ(origin.x + 157, wr.left); /* 105 units */
    EXPECT_EQ(origin.y + 81, wr.top);   /* 50 units */
    EXPECT_EQ(245, wr.right - wr.left);
    EXPECT_EQ(289, wr.bottom - wr.top);
    RECT client;
    GetClientRect(d, &client);
    EXPECT_EQ(237, client.right);  /* 158 units */
    EXPECT_EQ(261, client.bottom); /* 161 units */
    const ItemRect items[] = {{1001, 9, 16, 217, 108}, {1002, 6, 133, 222, 13}, {1000, 6, 149, 222, 19},
                              {IDOK, 6, 225, 75, 22},  {IDCANCEL, 153, 225, 75, 22}};
    expect_items(d, items, 5);
    char text[128];
    GetDlgItemText(d, IDOK, text, sizeof text);
    EXPECT_STREQ("OK", text);
    GetDlgItemText(d, 1000, text, sizeof text);
    EXPECT_STREQ("C:\\DEMO", text);
    EXPECT_EQ(GetDlgItem(d, 1000), GetFocus()) << "the edit field is the first tab stop";
    DestroyWindow(d);
}

TEST_F(Dialogs, ModalKeyboardAndCloseAsWindowsHasThem)
{
    struct Case {
        const char *script;
        int result;
        const char *value;
    } cases[] = {
        {"key Enter", IDOK, "C:\\DEMO"},
        {"key Escape", IDCANCEL, "C:\\DEMO"},
        {"close dialog", IDCANCEL, "C:\\DEMO"},
        {"key Alt+F4", IDCANCEL, "C:\\DEMO"},
        {"key Tab\nkey Enter", IDOK, "C:\\DEMO"},              /* on OK */
        {"key Tab\nkey Tab\nkey Enter", IDCANCEL, "C:\\DEMO"}, /* on Cancel: Enter presses it */
        {"key Shift+Tab\nkey Enter", IDCANCEL, "C:\\DEMO"},    /* wraps back to Cancel */
        {"key Tab\nkey Tab\nkey Tab\nkey Enter", IDOK, "C:\\DEMO"}, /* round to the field */
        {"key Tab\nkey Space", IDOK, "C:\\DEMO"},
        {"button Cancel", IDCANCEL, "C:\\DEMO"},
        {"button 1", IDOK, "C:\\DEMO"},
        {"type \"X:\\\\NEW\"\nkey Enter", IDOK, "X:\\NEW"},    /* typing replaces the selection */
        {"edit 1000 \"D:\\\\OTHER\"\nbutton OK", IDOK, "D:\\OTHER"},
        {"", IDCANCEL, "C:\\DEMO"},                            /* no input left: Escape */
    };
    for (const Case &c : cases) {
        owner_enable_messages.clear();
        EXPECT_EQ(c.result, run_prompt(c.script)) << c.script;
        EXPECT_STREQ(c.value, value) << c.script;
        std::vector<BOOL> disabled_then_enabled = {FALSE, TRUE};
        EXPECT_EQ(disabled_then_enabled, owner_enable_messages) << c.script;
        EXPECT_TRUE(IsWindowEnabled(owner_window));
    }
}

/* The prompt dialog with its OK button labelled as the test says. */
const char *ok_label = "OK";
BOOL relabelled_prompt_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_INITDIALOG)
        SetDlgItemText(dialog, IDOK, ok_label);
    return prompt_proc(dialog, message, wparam, lparam);
}

TEST_F(Dialogs, ButtonsArePressedByTheTextTheyShow)
{
    struct Case {
        const char *label;   /* as set, with its & markers */
        const char *script;  /* names the button as it is shown */
    } cases[] = {
        {"&Install", "button Install"},
        {"Save && &Go", "button \"Save & Go\""},
    };
    for (const Case &c : cases) {
        ok_label = c.label;
        std::string error;
        ASSERT_EQ(0, user_set_input(c.script, &error)) << error;
        EXPECT_EQ(IDOK, DialogBox(1, MAKEINTRESOURCE(106), owner_window, relabelled_prompt_proc)) << c.label;
        EXPECT_EQ(0, user_input_left()) << c.script;
    }
    ok_label = "OK";
}

/* With the focus in the edit field a letter is text, and Alt with it
 * presses the button it underlines; on a button the letter alone does. */
TEST_F(Dialogs, AcceleratorsWithAltAndAloneOnAButton)
{
    struct Case {
        const char *script;
        int result;
        const char *value;
    } cases[] = {
        {"key Alt+I", IDOK, "C:\\DEMO"},
        {"key Alt+c\nbutton Cancel", IDCANCEL, "C:\\DEMO"},      /* Cancel underlines nothing */
        {"key End\ntype \"i\"\nkey Enter", IDOK, "C:\\DEMOi"},  /* typed into the field */
        {"key Tab\nkey Tab\ntype \"i\"", IDOK, "C:\\DEMO"},     /* on Cancel: i is Install's */
        {"key Tab\nkey Right\nkey Enter", IDCANCEL, "C:\\DEMO"},  /* arrows among the buttons */
        {"key Right\nkey Enter", IDOK, "C:\\DEMO"},                /* in the field: the caret moves */
    };
    ok_label = "&Install";
    for (const Case &c : cases) {
        std::string error;
        ASSERT_EQ(0, user_set_input(c.script, &error)) << error;
        EXPECT_EQ(c.result, DialogBox(1, MAKEINTRESOURCE(106), owner_window, relabelled_prompt_proc)) << c.script;
        EXPECT_EQ(0, user_input_left()) << c.script;
        EXPECT_STREQ(c.value, value) << c.script;
    }
    ok_label = "OK";
}

/* The prompt dialog's screen rectangle when it ended. */
RECT ended_at;
BOOL placed_prompt_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_COMMAND)
        GetWindowRect(dialog, &ended_at);
    return prompt_proc(dialog, message, wparam, lparam);
}

/* A dialog follows the mouse that drags its caption, wherever it lets go
 * (the mouse itself stays on the screen); the system-menu box and the
 * client area do not move it, nor does a caption of a maximized window. */
TEST_F(Dialogs, ADialogIsDraggedByItsCaption)
{
    std::string error;
    ASSERT_EQ(0, user_set_input("button OK", &error));
    ASSERT_EQ(IDOK, DialogBox(1, MAKEINTRESOURCE(106), owner_window, placed_prompt_proc));
    const RECT start = ended_at;
    const int width = start.right - start.left, height = start.bottom - start.top;
    const int gx = start.left + 100, gy = start.top + 10;   /* on the caption */
    const int screen_w = w16_display_width(), screen_h = w16_display_height();
    struct Case {
        int from_x, from_y, to_x, to_y;
        int left, top;          /* where the dialog ends */
    } cases[] = {
        {gx, gy, gx - 100, gy + 50, start.left - 100, start.top + 50},
        {gx, gy, gx + 3, gy + 1, start.left + 3, start.top + 1},
        {gx, gy, -50, 5000, -100, screen_h - 1 - 10},              /* the mouse stops at the edge */
        {gx, gy, screen_w + 10, -7, screen_w - 1 - 100, -10},
        {start.left + 8, gy, start.left + 208, gy + 100, start.left, start.top},  /* the system-menu box */
        {gx, start.top + 60, gx + 100, start.top + 160, start.left, start.top},  /* the client area */
    };
    for (const Case &c : cases) {
        std::string script = "drag " + std::to_string(c.from_x) + " " + std::to_string(c.from_y) + " " +
                             std::to_string(c.to_x) + " " + std::to_string(c.to_y) + "\nbutton OK";
        ASSERT_EQ(0, user_set_input(script.c_str(), &error)) << error;
        EXPECT_EQ(IDOK, DialogBox(1, MAKEINTRESOURCE(106), owner_window, placed_prompt_proc)) << script;
        EXPECT_EQ(c.left, ended_at.left) << script;
        EXPECT_EQ(c.top, ended_at.top) << script;
        EXPECT_EQ(width, ended_at.right - ended_at.left) << script;
        EXPECT_EQ(height, ended_at.bottom - ended_at.top) << script;
    }
    /* The owner is maximized: its caption holds it where it is. */
    RECT before, after;
    GetWindowRect(owner_window, &before);
    user_mouse_button(300, 8, true, 1);
    user_mouse_move(200, 200);
    user_mouse_button(200, 200, false, 1);
    drain();
    GetWindowRect(owner_window, &after);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.top, after.top);
}

TEST_F(Dialogs, AnEmptyFieldKeepsThePromptOpenWhateverIsPressed)
{
    EXPECT_EQ(IDCANCEL, run_prompt("edit 1000 \"\"\n"
                                   "button OK\n"
                                   "button Cancel\n"
                                   "key Enter\n"
                                   "key Escape\n"
                                   "close dialog\n"
                                   "expect dialog 106\n"
                                   "edit 1000 \"kept\"\n"
                                   "button Cancel"));
    EXPECT_STREQ("kept", value);
}

TEST_F(Dialogs, TheValueComesBackCutToTheBufferLimit)
{
    std::string long_text(200, 'x');
    initial_value = long_text.c_str();
    EXPECT_EQ(IDOK, run_prompt("key Enter"));
    EXPECT_EQ(127u, strlen(value));
}

TEST_F(Dialogs, EditingKeysInTheField)
{
    struct Case {
        const char *script;
        const char *value;
    } cases[] = {
        {"key End\ntype \"X\"\nkey Enter", "C:\\DEMOX"},
        {"key Home\nkey Delete\nkey Enter", ":\\DEMO"},
        {"key End\nkey Backspace\nkey Backspace\nkey Enter", "C:\\DE"},
        {"key Home\nkey Right\nkey Right\ntype \"Z\"\nkey Enter", "C:Z\\DEMO"},
        {"key End\nkey Left\nkey Shift+Left\nkey Delete\nkey Enter", "C:\\DEO"},
        {"key Backspace\ntype \"A:\"\nkey Enter", "A:"},  /* the whole text was selected */
        {"key Home\nkey Shift+End\ntype \"Q\"\nkey Enter", "Q"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IDOK, run_prompt(c.script)) << c.script;
        EXPECT_STREQ(c.value, value) << c.script;
    }
}

/* An edit field with ES_AUTOHSCROLL takes text past its width and scrolls to
 * keep the caret in sight; one without it takes only what fits its width and
 * never scrolls. Seen against a field given the same text by SetWindowText,
 * which shows it from its start (neither field has the focus when looked at). */
TEST_F(Dialogs, EditFieldsScrollOnlyWithAutoHScroll)
{
    struct Case {
        DWORD style;
        bool takes_all;
    } cases[] = {{ES_AUTOHSCROLL, true}, {0, false}};
    /* No repeating picture: a field scrolled by whole characters still
     * shows other characters at its start. */
    std::string typed;
    for (int i = 0; i < 20; i++)
        typed += std::string("W") + (char)('0' + i % 10);
    auto left_part = [](HWND edit) {
        user_present(true);
        const W16Surface *fb = w16_display_framebuffer();
        RECT r;
        GetWindowRect(edit, &r);
        std::vector<uint32_t> px;
        for (int y = r.top + 1; y < r.bottom - 1; y++)
            for (int x = r.left + 1; x < r.left + 30; x++)
                px.push_back(fb->pixels[y * fb->width + x]);
        return px;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | c.style;
        HWND edit = CreateWindow(W16_EDIT_CLASS, "", style, 10, 10, 100, 20, owner_window, (HMENU)77, 1, nullptr);
        ASSERT_NE(0, edit);
        SetFocus(edit);
        for (char ch : typed)
            SendMessage(edit, WM_CHAR, (WPARAM)(unsigned char)ch, 0);
        char text[256];
        GetWindowText(edit, text, sizeof text);
        if (c.takes_all) {
            EXPECT_EQ(typed, text);
        } else {
            EXPECT_GT(strlen(text), 3u);
            EXPECT_LT(strlen(text), 10u) << "a 100-pixel field holds a few W";
        }
        HWND reference = CreateWindow(W16_EDIT_CLASS, text, style, 10, 40, 100, 20, owner_window, (HMENU)78, 1, nullptr);
        SetFocus(owner_window);
        drain();
        if (c.takes_all)
            EXPECT_NE(left_part(reference), left_part(edit)) << "scrolled: the start is out of sight";
        else
            EXPECT_EQ(left_part(reference), left_part(edit)) << "not scrolled";
        DestroyWindow(reference);
        DestroyWindow(edit);
    }
}

TEST_F(Dialogs, ModelessDialogButtonsSendCommandsWhileKeysAreNotTranslated)
{
    HWND d = CreateDialog(1, MAKEINTRESOURCE(105), owner_window, recording_proc);
    ASSERT_NE(0, d);
    ShowWindow(d, SW_SHOW);
    drain();
    HWND cancel = GetDlgItem(d, IDCANCEL);
    ASSERT_EQ(cancel, GetFocus());
    /* Enter and Escape reach the focused button as plain keys: no command. */
    user_post_key(GetFocus(), VK_RETURN, '\r', false, false);
    user_post_key(GetFocus(), VK_ESCAPE, 27, false, false);
    drain();
    EXPECT_TRUE(commands.empty());
    user_press_button(cancel);
    drain();
    ASSERT_EQ(1u, commands.size());
    EXPECT_EQ(IDCANCEL, commands[0]);
    user_sysclose(d);
    drain();
    ASSERT_EQ(2u, commands.size()) << "Close on the system menu arrives as IDCANCEL";
    EXPECT_EQ(IDCANCEL, commands[1]);
    RECT r;
    GetWindowRect(cancel, &r);
    user_click_at((r.left + r.right) / 2, (r.top + r.bottom) / 2, 1);
    drain();
    EXPECT_EQ(3u, commands.size()) << "a mouse click on the button";
    EXPECT_TRUE(IsWindow(d)) << "the dialog procedure decides; nothing closes it";
    DestroyWindow(d);
}

TEST_F(Dialogs, SetDlgItemTextShowsInTheStaticAndIsTraced)
{
    HWND d = CreateDialog(1, MAKEINTRESOURCE(105), owner_window, recording_proc);
    SetDlgItemText(d, 3829, "Copying README.TXT");
    char text[64];
    EXPECT_EQ(18, GetDlgItemText(d, 3829, text, sizeof text));
    EXPECT_STREQ("Copying README.TXT", text);
    EXPECT_EQ(4, GetDlgItemText(d, 3829, text, 5)) << "size 5: four characters and the zero";
    EXPECT_STREQ("Copy", text);
    EXPECT_EQ(0, GetDlgItemText(d, 4242, text, sizeof text));
    EXPECT_STREQ("", text);
    DestroyWindow(d);
}

TEST_F(Dialogs, AMissingTemplateFailsCleanly)
{
    EXPECT_EQ(0, CreateDialog(1, MAKEINTRESOURCE(999), owner_window, recording_proc));
    EXPECT_EQ(-1, DialogBox(1, MAKEINTRESOURCE(999), owner_window, recording_proc));
    EXPECT_TRUE(IsWindowEnabled(owner_window));
}

} // namespace

namespace {

BOOL ends_at_once_proc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG) {
        EndDialog(dialog, 5);
        return TRUE;
    }
    return FALSE;
}

TEST_F(Dialogs, ADialogEndedInsideInitDialogReturnsWithoutWaiting)
{
    std::string error;
    user_set_input("expect dialog 106", &error); /* would fail the run if it waited */
    EXPECT_EQ(5, DialogBox(1, MAKEINTRESOURCE(106), owner_window, ends_at_once_proc));
    EXPECT_EQ(1, user_input_left());
    EXPECT_TRUE(IsWindowEnabled(owner_window));
}

} // namespace

namespace {

TEST_F(Dialogs, FocusComesBackToTheOwnerDialogsControlAfterABox)
{
    HWND d = CreateDialog(1, MAKEINTRESOURCE(105), owner_window, recording_proc);
    ShowWindow(d, SW_SHOW);
    drain();
    std::string error;
    user_set_input("box OK", &error);
    EXPECT_EQ(IDOK, MessageBox(d, "Done.", "Install", MB_OK));
    EXPECT_EQ(d, GetActiveWindow());
    EXPECT_EQ(GetDlgItem(d, IDCANCEL), GetFocus());
    DestroyWindow(d);
    EXPECT_EQ(owner_window, GetActiveWindow());
}

} // namespace

namespace {

TEST_F(Dialogs, TheDefaultBorderFollowsTheFocusAmongPushButtons)
{
    HWND d = CreateDialog(1, MAKEINTRESOURCE(106), owner_window, prompt_proc);
    ASSERT_NE(0, d);
    auto press_tab = [d]() {
        user_post_key(GetFocus(), VK_TAB, '\t', false, false);
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE))
            if (!IsDialogMessage(d, &m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
    };
    auto is_default = [d](int id) { return user_is_default_button(user_window(GetDlgItem(d, id))); };
    struct Step {
        HWND focus;
        bool ok_default, cancel_default;
    } steps[] = {
        {GetDlgItem(d, IDOK), true, false},
        {GetDlgItem(d, IDCANCEL), false, true},
        {GetDlgItem(d, 1000), true, false},
    };
    EXPECT_TRUE(is_default(IDOK));
    for (const Step &s : steps) {
        press_tab();
        EXPECT_EQ(s.focus, GetFocus());
        EXPECT_EQ(s.ok_default, is_default(IDOK));
        EXPECT_EQ(s.cancel_default, is_default(IDCANCEL));
    }
    DestroyWindow(d);
}

} // namespace
