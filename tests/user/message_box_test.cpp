/*
 * message_box_test.cpp: MessageBox: every type answers each of its buttons,
 * Enter, Escape, Tab, Close, Alt with an underlined letter and the arrow
 * keys as Windows does (Escape is OK in an OK-only box and does nothing in
 * a Yes/No box), the owner is disabled meanwhile,
 * the box is centred and sized to its text, and a run whose box cannot be
 * answered ends with a clear message and exit code 3.
 */
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "platform/user/user_internal.h"

namespace {

std::vector<BOOL> enable_messages;

LRESULT owner_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_ENABLE)
        enable_messages.push_back((BOOL)wparam);
    return DefWindowProc(window, message, wparam, lparam);
}

int box(const char *script, UINT type, HWND owner = 0, const char *text = "Text")
{
    std::string error;
    EXPECT_EQ(0, user_set_input(script, &error)) << error;
    int r = MessageBox(owner, text, "Caption", type);
    EXPECT_EQ(0, user_input_left()) << script;
    return r;
}

TEST(MessageBoxes, EveryTypeAnswersEachWay)
{
    struct Case {
        UINT type;
        const char *script;
        int answer;
    } cases[] = {
        {MB_OK, "box OK", IDOK},
        {MB_OK, "key Enter", IDOK},
        {MB_OK, "key Escape", IDOK},
        {MB_OK, "close box", IDOK},
        {MB_OK, "key Alt+F4", IDOK},
        {MB_OK, "", IDOK},
        {0x0F, "", IDOK}, /* a type Windows 3.1 does not have shows OK alone, and answers as MB_OK */
        {MB_OKCANCEL, "box OK", IDOK},
        {MB_OKCANCEL, "box Cancel", IDCANCEL},
        {MB_OKCANCEL, "key Enter", IDOK},
        {MB_OKCANCEL, "key Escape", IDCANCEL},
        {MB_OKCANCEL, "key Tab\nkey Enter", IDCANCEL},
        {MB_OKCANCEL, "close box", IDCANCEL},
        {MB_OKCANCEL, "", IDCANCEL},
        {MB_YESNO, "box Yes", IDYES},
        {MB_YESNO, "box No", IDNO},
        {MB_YESNO, "key Enter", IDYES},
        {MB_YESNO, "key Tab\nkey Enter", IDNO},
        {MB_YESNO, "key Escape\nclose box\nkey Alt+F4\nbox No", IDNO},
        {MB_YESNO, "type \"n\"", IDNO},  /* the mnemonic letters of &Yes and &No */
        {MB_YESNO, "type \"Y\"", IDYES},
        {MB_YESNO, "type \"q\"\nbox No", IDNO},
        {MB_YESNO, "key Alt+Y", IDYES},  /* Alt with the underlined letter */
        {MB_YESNO, "key Alt+n", IDNO},
        {MB_YESNO, "key Alt+Q\nbox No", IDNO},  /* no button has Q: nothing happens */
        {MB_YESNO, "key Right\nkey Enter", IDNO},  /* the arrow keys move between the buttons */
        {MB_YESNO, "key Down\nkey Down\nkey Enter", IDYES},  /* round again */
        {MB_YESNOCANCEL, "key Left\nkey Enter", IDCANCEL},  /* back from the first to the last */
        {MB_YESNOCANCEL, "key Right\nkey Right\nkey Up\nkey Enter", IDNO},
        {MB_OKCANCEL, "key Right\nkey Enter", IDCANCEL},
        {MB_ABORTRETRYIGNORE, "key Right\nkey Alt+A", IDABORT},
        {MB_YESNOCANCEL, "box Yes", IDYES},
        {MB_YESNOCANCEL, "box No", IDNO},
        {MB_YESNOCANCEL, "box Cancel", IDCANCEL},
        {MB_YESNOCANCEL, "key Escape", IDCANCEL},
        {MB_YESNOCANCEL, "close box", IDCANCEL},
        {MB_YESNOCANCEL, "key Shift+Tab\nkey Enter", IDCANCEL},
        {MB_YESNOCANCEL, "box \"Caption\" No", IDNO},
        {MB_YESNOCANCEL, "expect box \"Caption\"\nbutton \"No\"", IDNO},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.answer, box(c.script, c.type)) << c.type << ": " << c.script;
}

/* Alt and a letter reach the box as the keyboard sends them where the host
 * types no text with Alt held: a key with no character; the letter is its
 * key's. */
TEST(MessageBoxes, AltWithALetterKeyAloneIsTheAccelerator)
{
    SetTimer(0, 0, 1, [](HWND, UINT, UINT id, DWORD) {
        KillTimer(0, id);
        user_post_key(GetFocus(), 'N', 0, false, true);
    });
    EXPECT_EQ(IDNO, box("", MB_YESNO));
}

TEST(MessageBoxes, OwnerIsDisabledMeanwhileAndActiveAgainAfter)
{
    WNDCLASS wc = {};
    wc.lpfnWndProc = owner_proc;
    wc.lpszClassName = "BoxOwner";
    RegisterClass(&wc);
    HWND owner = CreateWindow("BoxOwner", "Owner", 0xCC0000L, 0, 0, 640, 480, 0, 0, 1, nullptr);
    ShowWindow(owner, SW_SHOWMAXIMIZED);
    enable_messages.clear();
    EXPECT_EQ(IDOK, box("box OK", MB_OK, owner));
    std::vector<BOOL> expected = {FALSE, TRUE};
    EXPECT_EQ(expected, enable_messages);
    EXPECT_EQ(owner, GetActiveWindow());
    DestroyWindow(owner);
}

TEST(MessageBoxes, CentredAndWrappedToAMaximumWidth)
{
    std::string long_text;
    for (int i = 0; i < 40; i++)
        long_text += "word ";
    long_text += "\nsecond paragraph";
    std::string error;
    static RECT box_rect;
    static int lines;
    /* Look at the box from a timer procedure that runs inside its loop. */
    SetTimer(0, 0, 1, [](HWND, UINT, UINT id, DWORD) {
        HWND b = user_target_dialog(0, true);
        GetWindowRect(b, &box_rect);
        HWND text = user_find_control(b, -1);
        RECT tr;
        GetWindowRect(text, &tr);
        lines = (tr.bottom - tr.top) / HIWORD(GetDialogBaseUnits());
        KillTimer(0, id);
        user_post_key(GetFocus(), VK_RETURN, '\r', false, false);
    });
    user_set_input("", &error);
    EXPECT_EQ(IDOK, MessageBox(0, long_text.c_str(), "Wide", MB_OK));
    int w = w16_display_width(), h = w16_display_height();
    EXPECT_LE(box_rect.right - box_rect.left, w * 5 / 8 + 64);
    EXPECT_NEAR((box_rect.left + box_rect.right) / 2, w / 2, 1);
    EXPECT_NEAR((box_rect.top + box_rect.bottom) / 2, h / 2, 1);
    EXPECT_GE(lines, 3) << "wrapped, plus the line of the second paragraph";
}

/* The reference: the system font's base units are 8 x 16, so the margins
 * of 8 units are 16 pixels across and down, the gap below the buttons 12,
 * buttons 80 x 28 with 16 between them; the window adds the 4-pixel modal
 * frame on each side and the 20-pixel caption. Text widths are the System
 * font's: "Installation Aborted!" 129 pixels, "Go on?" 46. */
std::string str(const RECT &r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

struct BoxLayout {
    RECT window;
    std::string text;                    /* client coordinates */
    std::vector<std::string> buttons;
};
BoxLayout seen_layout;

RECT client_rect_of(HWND box, HWND control)
{
    RECT r;
    GetWindowRect(control, &r);
    POINT tl = {r.left, r.top}, br = {r.right, r.bottom};
    ScreenToClient(box, &tl);
    ScreenToClient(box, &br);
    return RECT{tl.x, tl.y, br.x, br.y};
}

void look_at_box(HWND, UINT, UINT id, DWORD)
{
    HWND b = user_target_dialog(0, true);
    seen_layout = BoxLayout();
    GetWindowRect(b, &seen_layout.window);
    seen_layout.text = str(client_rect_of(b, user_find_control(b, -1)));
    for (int button : {IDOK, IDYES, IDNO})
        if (HWND c = user_find_control(b, button))
            seen_layout.buttons.push_back(str(client_rect_of(b, c)));
    KillTimer(0, id);
    user_post_key(GetFocus(), VK_ESCAPE, 27, false, false);
    user_post_key(GetFocus(), 'N', 'n', false, false);
}

TEST(MessageBoxes, LaidOutInDialogUnitsOfTheSystemFont)
{
    struct Case {
        const char *text, *caption;
        UINT type;
        int width, height;
        const char *text_rect;
        std::vector<std::string> buttons;
    } cases[] = {
        {"Installation Aborted!", "Install", MB_OK, 169, 116, "(16,16)-(146,32)", {"(40,48)-(120,76)"}},
        {"Go on?", "Question", MB_YESNO, 216, 116, "(81,16)-(128,32)", {"(16,48)-(96,76)", "(112,48)-(192,76)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        user_set_input("", &error);
        SetTimer(0, 0, 1, look_at_box);
        MessageBox(0, c.text, c.caption, c.type);
        EXPECT_EQ(c.width, seen_layout.window.right - seen_layout.window.left);
        EXPECT_EQ(c.height, seen_layout.window.bottom - seen_layout.window.top);
        EXPECT_EQ(c.text_rect, seen_layout.text);
        EXPECT_EQ(c.buttons, seen_layout.buttons);
    }
}

TEST(MessageBoxes, APendingQuitMessageWaitsForTheMessageLoop)
{
    PostQuitMessage(4);
    EXPECT_EQ(IDOK, box("box OK", MB_OK));
    MSG m;
    EXPECT_FALSE(GetMessage(&m, 0, 0, 0));
    EXPECT_EQ(4, m.wParam);
}

TEST(MessageBoxesDeathTest, AYesNoBoxThatOutlastsEscapeEndsTheRun)
{
    EXPECT_EXIT(
        {
            std::string error;
            user_set_input("", &error);
            MessageBox(0, "Go on?", "Question", MB_YESNO);
        },
        ::testing::ExitedWithCode(3), "still waits in message box \"Question\"");
}

TEST(MessageBoxesDeathTest, ATargetedAnswerForAnotherBoxEndsTheRun)
{
    EXPECT_EXIT(
        {
            std::string error;
            user_set_input("box \"Error\" OK", &error);
            MessageBox(0, "Done.", "Install", MB_OK);
        },
        ::testing::ExitedWithCode(3), "line 1 .*captioned \"Install\"");
}

TEST(MessageBoxesDeathTest, AButtonTheBoxDoesNotHaveEndsTheRun)
{
    EXPECT_EXIT(
        {
            std::string error;
            user_set_input("box Cancel", &error);
            MessageBox(0, "Done.", "Install", MB_OK);
        },
        ::testing::ExitedWithCode(3), "has no button Cancel");
}

/* A timer that repeats while a box waits: it gets its chance to end the wait
 * (here it types the No mnemonic after three ticks), but a box that only
 * timers keep going is answered with Escape, and one that Escape does not
 * end ends the run: it never hangs. */
int repeating_ticks;
int ticks_before_answer;

void tick(HWND, UINT, UINT, DWORD)
{
    if (++repeating_ticks == ticks_before_answer)
        user_post_key(GetFocus(), 'N', 'n', false, false);
}

TEST(MessageBoxesDeathTest, RepeatingTimersNeverHoldABoxForever)
{
    struct Case {
        UINT type;
        int ticks_before_answer; /* 0: the timer never answers */
        int exit_code;           /* the answer, or 3 for a run that ended */
        const char *message;
    } cases[] = {
        {MB_YESNO, 3, IDNO, ""},
        {MB_OKCANCEL, 0, IDCANCEL, ""},
        {MB_OK, 0, IDOK, ""},
        {MB_YESNO, 0, 3, "still waits in message box \"Question\" \"Go on\\?\" after Escape"},
    };
    for (const Case &c : cases) {
        EXPECT_EXIT(
            {
                alarm(20); /* a hang shows as a failed case, not a stuck suite */
                std::string error;
                user_set_input("", &error);
                repeating_ticks = 0;
                ticks_before_answer = c.ticks_before_answer;
                SetTimer(0, 0, 100, tick);
                exit(MessageBox(0, "Go on?", "Question", c.type));
            },
            ::testing::ExitedWithCode(c.exit_code), c.message)
            << c.type << " " << c.ticks_before_answer;
    }
}

} // namespace
