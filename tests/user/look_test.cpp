/*
 * look_test.cpp: the Windows 3.1 look at chosen pixels of the composed
 * screen: push buttons (cut corners, black border, thick for the default
 * button, highlight and shadow, pushed in while pressed), the selected text
 * of an edit field shown inverted, a black-rectangle static, a dialog's
 * white background and its modal frame, and icon 107.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/user/user_internal.h"

namespace {

const uint32_t WHITE = 0xFFFFFF, BLACK = 0x000000, GREY = 0xC0C0C0, SHADOW = 0x808080, NAVY = 0x000080;

BOOL plain_proc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

BOOL prompt_proc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG) {
        SetDlgItemText(dialog, 1000, "C:\\DEMO");
        return TRUE;
    }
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

uint32_t pixel(int x, int y)
{
    user_present(true);
    const W16Surface *fb = w16_display_framebuffer();
    if (!fb || x < 0 || y < 0 || x >= fb->width || y >= fb->height)
        return 0xDEADBEEF;
    return fb->pixels[y * fb->width + x];
}

RECT screen_rect(HWND dialog, int id)
{
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    return r;
}

TEST(Look, DefaultAndNormalPushButtons)
{
    HWND d = CreateDialog(1, MAKEINTRESOURCE(106), 0, prompt_proc);
    ASSERT_NE(0, d);
    drain();
    struct Probe {
        int id;
        int dx, dy; /* from the button's top-left (negative: from bottom-right) */
        uint32_t colour;
        const char *what;
    } probes[] = {
        {IDOK, 0, 0, WHITE, "cut corner"},
        {IDOK, 1, 0, BLACK, "border"},
        {IDOK, 0, 1, BLACK, "border"},
        {IDOK, 1, 1, BLACK, "second ring of the default button's border"},
        {IDOK, 2, 2, WHITE, "highlight"},
        {IDOK, -3, -3, SHADOW, "shadow"},
        {IDOK, 6, -6, GREY, "face"},
        {IDCANCEL, 0, 0, WHITE, "cut corner"},
        {IDCANCEL, 1, 0, BLACK, "border"},
        {IDCANCEL, 1, 1, WHITE, "highlight right inside the thin border"},
        {IDCANCEL, -2, -2, SHADOW, "shadow"},
        {IDCANCEL, -1, -1, WHITE, "cut corner"},
    };
    for (const Probe &p : probes) {
        RECT r = screen_rect(d, p.id);
        int x = p.dx >= 0 ? r.left + p.dx : r.right + p.dx;
        int y = p.dy >= 0 ? r.top + p.dy : r.bottom + p.dy;
        EXPECT_EQ(p.colour, pixel(x, y)) << "button " << p.id << ": " << p.what;
    }
    /* Pressed: the shadow moves to the top-left edge, the highlight goes. */
    HWND cancel = GetDlgItem(d, IDCANCEL);
    SendMessage(cancel, BM_SETSTATE, TRUE, 0);
    drain();
    RECT r = screen_rect(d, IDCANCEL);
    EXPECT_EQ(SHADOW, pixel(r.left + 1, r.top + 1));
    EXPECT_EQ(GREY, pixel(r.right - 3, r.bottom - 3));
    DestroyWindow(d);
}

/* The focused button's dotted rectangle: the box of the black pixels on its
 * face (inside the border and the 2-pixel bevel), which the label's ink must
 * keep clear of by a blank pixel on every side, underlines included. Labels
 * of message boxes in the system font, 80 x 28, and of dialogs in 8-point
 * MS Sans Serif, 75 x 22. */
TEST(Look, TheFocusRectangleKeepsClearOfTheLabel)
{
    struct Case {
        const char *label;
        bool dialog_font;
        int width, height;
    } cases[] = {
        {"OK", false, 80, 28},    {"Cancel", false, 80, 28}, {"&Yes", false, 80, 28}, {"&No", false, 80, 28},
        {"&Retry", false, 80, 28}, {"&Abort", false, 80, 28}, {"&Ignore", false, 80, 28},
        {"OK", true, 75, 22},     {"Cancel", true, 75, 22},
    };
    HFONT dialog_font = w16_font_for_dialog("MS Sans Serif", 8);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        HWND top = CreateWindow(W16_DIALOG_CLASS, "", WS_POPUP | WS_VISIBLE, 20, 20, 120, 60, 0, 0, 1, nullptr);
        HWND b = CreateWindow(W16_BUTTON_CLASS, c.label, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, c.width,
                              c.height, top, (HMENU)7, 1, nullptr);
        if (c.dialog_font)
            SendMessage(b, WM_SETFONT, dialog_font, 0);
        SetFocus(b);
        drain();
        RECT r = screen_rect(top, 7);
        int l = r.left + 3, t = r.top + 3, right = r.right - 3, bottom = r.bottom - 3; /* the face */
        RECT box = {32767, 32767, -1, -1};
        for (int y = t; y < bottom; y++)
            for (int x = l; x < right; x++)
                if (pixel(x, y) == BLACK) {
                    box.left = std::min<int16_t>(box.left, x);
                    box.top = std::min<int16_t>(box.top, y);
                    box.right = std::max<int16_t>(box.right, x + 1);
                    box.bottom = std::max<int16_t>(box.bottom, y + 1);
                }
        ASSERT_LT(box.left, box.right) << "a focus rectangle is drawn";
        int touching = 0;
        for (int y = box.top + 1; y < box.bottom - 1; y++)
            for (int x = box.left + 1; x < box.right - 1; x++) {
                bool next_to_dots = x == box.left + 1 || x == box.right - 2 || y == box.top + 1 || y == box.bottom - 2;
                touching += next_to_dots && pixel(x, y) == BLACK;
            }
        EXPECT_EQ(0, touching);
        SetFocus(0);
        drain();
        int black = 0;
        for (int y = t; y < bottom; y++)
            for (int x = l; x < right; x++)
                black += pixel(x, y) == BLACK && (x == box.left || y == box.top);
        EXPECT_LT(black, 3) << "without the focus no dotted line (at most a letter's ink on it)";
        DestroyWindow(top);
    }
    DeleteObject(dialog_font);
}

TEST(Look, SelectedEditTextIsInvertedAndTheDialogIsWhite)
{
    HWND d = CreateDialog(1, MAKEINTRESOURCE(106), 0, prompt_proc);
    drain();
    ASSERT_EQ(GetDlgItem(d, 1000), GetFocus());
    RECT e = screen_rect(d, 1000);
    EXPECT_EQ(BLACK, pixel(e.left, (e.top + e.bottom) / 2)) << "WS_BORDER";
    int navy = 0, white_text = 0;
    for (int x = e.left + 1; x < e.left + 40; x++)
        for (int y = e.top + 1; y < e.bottom - 1; y++) {
            navy += pixel(x, y) == NAVY;
            white_text += pixel(x, y) == WHITE;
        }
    EXPECT_GT(navy, 50) << "the selection's highlight";
    EXPECT_GT(white_text, 5) << "the selected text in the highlight text colour";
    RECT w;
    GetWindowRect(d, &w);
    EXPECT_EQ(BLACK, pixel(w.left, w.top + 30)) << "the frame's outer line";
    EXPECT_EQ(NAVY, pixel(w.left + 2, w.top + 30)) << "the modal frame of the active dialog";
    RECT ok = screen_rect(d, IDOK);
    EXPECT_EQ(WHITE, pixel(ok.left - 2, ok.top - 2)) << "the dialog's background";
    DestroyWindow(d);
}

/* The tallest run of black pixels in one column of the field's inside, right
 * of the text's start: the caret is one, the letters are shorter. */
int tallest_black_column(const RECT &e)
{
    user_present(true);
    const W16Surface *fb = w16_display_framebuffer();
    int best = 0;
    for (int x = e.left + 6; x < e.right - 1; x++) {
        int run = 0;
        for (int y = e.top + 1; y < e.bottom - 1; y++) {
            run = fb->pixels[y * fb->width + x] == BLACK ? run + 1 : 0;
            if (run > best)
                best = run;
        }
    }
    return best;
}

TEST(Look, TheCaretShowsInTheFocusedFieldOnly)
{
    HWND d = CreateDialog(1, MAKEINTRESOURCE(106), 0, prompt_proc);
    drain();
    HWND field = GetDlgItem(d, 1000);
    ASSERT_EQ(field, GetFocus());
    RECT e = screen_rect(d, 1000);
    user_post_key(field, VK_END, 0, false, false);
    drain();
    int with_caret = tallest_black_column(e);
    SetFocus(GetDlgItem(d, IDOK));
    drain();
    int without = tallest_black_column(e);
    EXPECT_GT(with_caret, without) << "a caret taller than the letters";
    EXPECT_GE(with_caret, (e.bottom - e.top) / 2);
    DestroyWindow(d);
}

TEST(Look, TheProgressBarFrameIsABlackRectangle)
{
    HWND d = CreateDialog(1, MAKEINTRESOURCE(105), 0, plain_proc);
    ShowWindow(d, SW_SHOW);
    drain();
    RECT bar = screen_rect(d, 3830);
    EXPECT_EQ(BLACK, pixel((bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2));
    EXPECT_EQ(WHITE, pixel(bar.left - 1, bar.top - 1));
    ShowWindow(GetDlgItem(d, 3830), SW_HIDE);
    drain();
    EXPECT_EQ(WHITE, pixel((bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2)) << "hidden: background again";
    DestroyWindow(d);
}

/* The built-in 3-D controls library, registered and subclassing for the
 * test's program as start-up has it, for one scope. */
struct ThreeDimensionalControls {
    typedef BOOL (*Proc)(HINSTANCE);
    HINSTANCE library;
    Proc entry(const char *name)
    {
        return reinterpret_cast<Proc>(reinterpret_cast<void (*)(void)>(GetProcAddress(library, name)));
    }
    ThreeDimensionalControls()
    {
        setenv("W16_CTL3D", "1", 1);
        library = LoadLibrary("CTL3D.DLL");
        EXPECT_GE(library, 32);
        EXPECT_TRUE(entry("Ctl3dRegister")(1));
        EXPECT_TRUE(entry("Ctl3dAutoSubclass")(1));
    }
    ~ThreeDimensionalControls()
    {
        entry("Ctl3dUnregister")(1);
        FreeLibrary(library);
        unsetenv("W16_CTL3D");
    }
};

/* The prompt dialog created while the library subclasses: grey face and
 * statics, the edit field chiselled in (a shadow and highlight ring outside
 * its border, whose bottom and right turn grey), the group box an etched
 * line, the buttons' cut corners grey. */
TEST(Look, TheThreeDimensionalLookOfADialog)
{
    HWND d;
    {
        ThreeDimensionalControls ctl3d;
        d = CreateDialog(1, MAKEINTRESOURCE(106), 0, prompt_proc);
    }
    ASSERT_NE(0, d);
    SetFocus(GetDlgItem(d, IDCANCEL));
    drain();
    RECT e = screen_rect(d, 1000), ok = screen_rect(d, IDOK), g = screen_rect(d, -1), label = screen_rect(d, 1002);
    int field_y = (e.top + e.bottom) / 2, group_y = (g.top + g.bottom) / 2;
    int line = g.top + 6; /* half the 13-pixel cell of the dialog font */
    struct Probe {
        int x, y;
        uint32_t colour;
        const char *what;
    } probes[] = {
        {ok.left - 2, ok.top - 2, GREY, "the dialog's face"},
        {ok.left, ok.top, GREY, "a button's cut corner"},
        {label.right - 2, label.top + 1, GREY, "a static's background"},
        {e.left - 1, field_y, SHADOW, "the ring outside the field, left"},
        {e.left + 5, e.top - 1, SHADOW, "the ring, top"},
        {e.right, field_y, WHITE, "the ring, right"},
        {e.left + 5, e.bottom, WHITE, "the ring, bottom"},
        {e.left, field_y, BLACK, "the field's border, left"},
        {e.left + 5, e.top, BLACK, "the field's border, top"},
        {e.right - 1, field_y, GREY, "the field's border, right"},
        {e.left + 5, e.bottom - 1, GREY, "the field's border, bottom"},
        {e.right - 3, field_y, WHITE, "the field's inside"},
        {g.left + 20, line, SHADOW, "the group box's line, top"},
        {g.left + 20, line + 1, WHITE, "its highlight below"},
        {g.left, group_y, SHADOW, "left"},
        {g.left + 1, group_y, WHITE, "left highlight"},
        {g.right - 2, group_y, SHADOW, "right"},
        {g.right - 1, group_y, WHITE, "right highlight"},
        {g.left + 20, g.bottom - 2, SHADOW, "bottom"},
        {g.left + 20, g.bottom - 1, WHITE, "bottom highlight"},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(p.colour, pixel(p.x, p.y)) << p.what;
    DestroyWindow(d);
}

/* Message boxes get the look too; windows made after the library stopped
 * subclassing are plain again. */
TEST(Look, MessageBoxesWithAndWithoutTheThreeDimensionalLook)
{
    static uint32_t face;
    auto look = [](HWND, UINT, UINT id, DWORD) {
        HWND b = user_target_dialog(0, true);
        POINT o = {2, 2};
        ClientToScreen(b, &o);
        face = pixel(o.x, o.y);
        KillTimer(0, id);
        user_post_key(GetFocus(), VK_RETURN, '\r', false, false);
    };
    std::string error;
    {
        ThreeDimensionalControls ctl3d;
        user_set_input("", &error);
        SetTimer(0, 0, 1, look);
        MessageBox(0, "Done.", "Install", MB_OK);
        EXPECT_EQ(GREY, face);
    }
    user_set_input("", &error);
    SetTimer(0, 0, 1, look);
    MessageBox(0, "Done.", "Install", MB_OK);
    EXPECT_EQ(WHITE, face);
}

TEST(Look, SystemColoursOfTheDefaultScheme)
{
    struct Case {
        int index;
        COLORREF colour;
    } cases[] = {
        {COLOR_ACTIVECAPTION, RGB(0, 0, 128)}, {COLOR_INACTIVECAPTION, RGB(255, 255, 255)},
        {COLOR_WINDOW, RGB(255, 255, 255)},    {COLOR_WINDOWFRAME, RGB(0, 0, 0)},
        {COLOR_WINDOWTEXT, RGB(0, 0, 0)},      {COLOR_CAPTIONTEXT, RGB(255, 255, 255)},
        {COLOR_HIGHLIGHT, RGB(0, 0, 128)},     {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)},
        {COLOR_BTNFACE, RGB(192, 192, 192)},   {COLOR_BTNSHADOW, RGB(128, 128, 128)},
        {COLOR_GRAYTEXT, RGB(128, 128, 128)},  {COLOR_BTNTEXT, RGB(0, 0, 0)},
        {COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)}, {COLOR_INACTIVECAPTIONTEXT, RGB(0, 0, 0)},
        {-1, 0}, {COLOR_BTNHIGHLIGHT + 1, 0}, /* no such colour */
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.colour, GetSysColor(c.index)) << c.index;
}

TEST(Look, IconsLoad)
{
    HICON icon = LoadIcon(1, MAKEINTRESOURCE(107));
    ASSERT_NE(0, icon);
    EXPECT_EQ(icon, LoadIcon(1, MAKEINTRESOURCE(107))) << "loaded once";
    const W16Surface *s = user_icon_surface(icon);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(32, s->width);
    EXPECT_EQ(32, s->height);
    EXPECT_EQ(0x000080u, s->pixels[10 * 32 + 10]) << "the disk is dark blue";
    EXPECT_EQ(GREY, s->pixels[0]) << "transparent corner drawn grey";
    EXPECT_NE(0, LoadIcon(0, IDI_APPLICATION));
    EXPECT_EQ(0, LoadIcon(1, MAKEINTRESOURCE(4242)));
    EXPECT_NE(0, LoadCursor(0, IDC_ARROW));
}

} // namespace
