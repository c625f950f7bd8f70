/*
 * progress_dialog_test.cpp: the progress dialog and the message pump with the
 * real window system, headless: placement on the screen's quarter-point grid,
 * the bar's pixels (filled and unfilled parts, the percentage in swapped
 * colours, the black frame, and the sunken frame and grey of a registered
 * 3-D controls library), cancelling, the progress text of a file record, and
 * the pacing timer.
 */
#include "actions/handlers.h"
#include "install_fixture.h"
#include "platform/display/display.h"
#include "screen/main_window.h"
#include "screen/message_pump.h"
#include "screen/progress_dialog.h"

namespace {

const uint32_t BLUE = 0x00007F;    /* the bar colour as a pixel */
const uint32_t WHITE = 0xFFFFFF;
const uint32_t BLACK = 0x000000;
const uint32_t FACE = 0xC0C0C0;    /* the button face: the unfilled part with 3-D controls */
const uint32_t SHADOW = 0x808080;

typedef BOOL (*Ctl3dProc)(HINSTANCE);

LRESULT test_main_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_TIMER) {
        waiting_for_timer = 0;
        return 0;
    }
    return DefWindowProc(window, message, wparam, lparam);
}

class ProgressDialogTest : public InstallTest {
protected:
    void SetUp() override
    {
        InstallTest::SetUp();
        screen_width = 640;
        screen_height = 480;
        ctl3d_registered = FALSE;
        progress_text_colour = 0xFFFFFF;
        dialog_position = 4;
    }

    void TearDown() override
    {
        if (ctl3d)
            unregister_3d_controls();
        InstallTest::TearDown();
        if (main_window)
            DestroyWindow(main_window);
        main_window = 0;
    }

    /* Registers the built-in 3-D controls library as start-up does. */
    HINSTANCE ctl3d = 0;
    Ctl3dProc entry(const char *name)
    {
        return reinterpret_cast<Ctl3dProc>(reinterpret_cast<void (*)(void)>(GetProcAddress(ctl3d, name)));
    }
    void register_3d_controls()
    {
        setenv("W16_CTL3D", "1", 1);
        ctl3d = LoadLibrary("CTL3D.DLL");
        ASSERT_GE(ctl3d, 32);
        ASSERT_TRUE(entry("Ctl3dRegister")(instance));
        ASSERT_TRUE(entry("Ctl3dAutoSubclass")(instance));
        ctl3d_registered = TRUE;
        progress_text_colour = GetSysColor(COLOR_BTNFACE);
    }
    void unregister_3d_controls()
    {
        entry("Ctl3dUnregister")(instance);
        FreeLibrary(ctl3d);
        ctl3d = 0;
        unsetenv("W16_CTL3D");
    }

    /* A main window that ends pacing waits, as the installer's does. */
    void make_main_window()
    {
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc;
            memset(&wc, 0, sizeof wc);
            wc.lpfnWndProc = test_main_proc;
            wc.hInstance = instance;
            wc.lpszClassName = "I16TestMain";
            ASSERT_NE(RegisterClass(&wc), 0);
            registered = true;
        }
        main_window = CreateWindow("I16TestMain", "Main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, 0, 0,
                                   instance, nullptr);
        ASSERT_NE(main_window, 0);
    }

    /* The archive stream's position: a volume sought to `done` bytes. */
    void set_position(uint32_t done)
    {
        if (volume_handle == HFILE_ERROR) {
            write_host(drive_c + "/ARCHIVE.BIN", std::string(4096, '\0'));
            volume_handle = _lopen("C:\\ARCHIVE.BIN", OF_READ);
            volume_base = 0;
        }
        _llseek(volume_handle, (LONG)done, FILE_BEGIN);
    }

    void show_and_paint()
    {
        show_progress_dialog();
        ASSERT_NE(progress_dialog, 0);
        pump_messages(0);
    }

    POINT client_origin()
    {
        POINT p = {0, 0};
        ClientToScreen(progress_dialog, &p);
        return p;
    }

    /* A pixel of the composed screen at dialog client coordinates. */
    uint32_t pixel(int x, int y)
    {
        const W16Surface *screen = w16_display_framebuffer();
        POINT o = client_origin();
        int sx = o.x + x, sy = o.y + y;
        if (!screen || sx < 0 || sy < 0 || sx >= screen->width || sy >= screen->height)
            return 0xDEADBEEF;
        return screen->pixels[sy * screen->width + sx] & 0xFFFFFF;
    }

    /* How many pixels of colour c lie in columns [x0, x1) of the bar. */
    int count_in_bar(uint32_t c, int x0, int x1)
    {
        int n = 0;
        for (int y = bar_top_left.y; y < bar_bottom_right.y; y++)
            for (int x = x0; x < x1; x++)
                if (pixel(x, y) == c)
                    n++;
        return n;
    }
};

struct PlacementCase {
    int position;
    int centre_x4, centre_y4;   /* the centre in quarters of the screen */
};

TEST_F(ProgressDialogTest, PlacedOnTheQuarterPointGrid)
{
    const PlacementCase cases[] = {
        {0, 1, 1}, {4, 2, 2}, {8, 3, 3}, {9, 1, 4}, {10, 2, 4}, {11, 3, 4}, {12, 1, 5}, {14, 3, 5}, {15, 1, 6},
    };
    for (const PlacementCase &c : cases) {
        if (progress_dialog)
            DestroyWindow(progress_dialog);
        progress_dialog = 0;
        dialog_position = (uint8_t)c.position;
        show_progress_dialog();
        ASSERT_NE(progress_dialog, 0);
        EXPECT_TRUE(IsWindowVisible(progress_dialog));
        RECT r;
        GetWindowRect(progress_dialog, &r);
        int w = r.right - r.left, h = r.bottom - r.top;
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
        EXPECT_EQ(r.left, c.centre_x4 * 640 / 4 - w / 2) << "position " << c.position;
        EXPECT_EQ(r.top, c.centre_y4 * 480 / 4 - h / 2) << "position " << c.position;
    }
}

TEST_F(ProgressDialogTest, LaterCallsKeepTheDialog)
{
    show_progress_dialog();
    HWND first = progress_dialog;
    RECT before;
    GetWindowRect(first, &before);
    dialog_position = 0;
    show_progress_dialog();
    EXPECT_EQ(progress_dialog, first);
    RECT after;
    GetWindowRect(first, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
}

TEST_F(ProgressDialogTest, TheBarInsideTheHiddenControl)
{
    show_and_paint();
    HWND bar = GetDlgItem(progress_dialog, ID_PROGRESS_BAR);
    ASSERT_NE(bar, 0);
    EXPECT_FALSE(IsWindowVisible(bar));
    RECT r;
    GetWindowRect(bar, &r);
    POINT o = client_origin();
    EXPECT_EQ(bar_top_left.x, r.left - o.x + 1);
    EXPECT_EQ(bar_top_left.y, r.top - o.y + 1);
    EXPECT_EQ(bar_bottom_right.x, r.right - o.x - 1);
    EXPECT_EQ(bar_bottom_right.y, r.bottom - o.y - 1);

    /* With the 3-D controls the control stays visible. */
    DestroyWindow(progress_dialog);
    progress_dialog = 0;
    register_3d_controls();
    show_and_paint();
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(progress_dialog, ID_PROGRESS_BAR)));
}

/* With the 3-D controls registered the visible control frames the bar: a
 * sunken line (shadow above and left, highlight below and right) where the
 * plain look has its black frame, and nothing of the control inside, where
 * the bar is filled in the bar colour and unfilled in the button face. Each
 * pump repaints the bar and, after it, the control. */
TEST_F(ProgressDialogTest, UnderTheThreeDimensionalControlsTheControlFramesTheBar)
{
    register_3d_controls();
    progress_total = 1000;
    set_position(500);
    show_and_paint();
    for (int pump = 0; pump < 3; pump++) {
        SCOPED_TRACE(pump);
        int left = bar_top_left.x, top = bar_top_left.y, right = bar_bottom_right.x, bottom = bar_bottom_right.y;
        int mid_x = (left + right) / 2, mid_y = (top + bottom) / 2;
        EXPECT_EQ(SHADOW, pixel(left - 1, mid_y));
        EXPECT_EQ(SHADOW, pixel(mid_x, top - 1));
        EXPECT_EQ(WHITE, pixel(right, mid_y));
        EXPECT_EQ(WHITE, pixel(mid_x, bottom));
        int edge = left + (right - left) / 2;
        int height = bottom - top;
        EXPECT_EQ(BLUE, pixel(left, top));
        EXPECT_EQ(FACE, pixel(right - 1, bottom - 1));
        EXPECT_GT(count_in_bar(BLUE, left, edge), (edge - left) * height / 2);
        EXPECT_GT(count_in_bar(FACE, edge, right), (right - edge) * height / 2);
        EXPECT_GT(count_in_bar(FACE, left, edge), 0) << "the percentage in the face colour on the filled part";
        EXPECT_GT(count_in_bar(BLUE, edge, right), 0) << "and in the bar colour on the unfilled part";
        EXPECT_EQ(count_in_bar(BLUE, left, right) + count_in_bar(FACE, left, right), (right - left) * height)
            << "no black rectangle over the bar";
        pump_messages(0);
    }
}

struct BarCase {
    uint32_t done;          /* of a total of 1000 */
    bool left_blue;         /* the bar's first column is filled */
    bool right_blue;        /* its last column is filled */
};

TEST_F(ProgressDialogTest, BarPixels)
{
    progress_total = 1000;
    const BarCase cases[] = {{0, false, false}, {70, true, false}, {1000, true, true}, {2000, true, true}};
    for (const BarCase &c : cases) {
        set_position(c.done);
        show_and_paint();
        int mid = (bar_top_left.y + bar_bottom_right.y) / 2;
        EXPECT_EQ(pixel(bar_top_left.x, bar_top_left.y), c.left_blue ? BLUE : WHITE) << c.done;
        EXPECT_EQ(pixel(bar_bottom_right.x - 1, bar_bottom_right.y - 1), c.right_blue ? BLUE : WHITE) << c.done;
        /* The black frame where the hidden control lies. */
        EXPECT_EQ(pixel(bar_top_left.x - 1, mid), BLACK) << c.done;
        EXPECT_EQ(pixel(bar_bottom_right.x, mid), BLACK) << c.done;
        EXPECT_EQ(pixel(bar_top_left.x + 3, bar_top_left.y - 1), BLACK) << c.done;
        EXPECT_EQ(pixel(bar_top_left.x + 3, bar_bottom_right.y), BLACK) << c.done;
        /* The percentage: bar-coloured text on the unfilled part, white text
         * on the filled part. */
        int all = count_in_bar(c.left_blue ? WHITE : BLUE, bar_top_left.x, bar_bottom_right.x);
        EXPECT_GT(all, 0) << c.done;
    }
}

TEST(ProgressBarText, RightAlignedInThreeCharacters)
{
    const struct {
        int percent;
        const char *text;
    } cases[] = {{0, "  0%"}, {7, "  7%"}, {42, " 42%"}, {100, "100%"}};
    for (const auto &c : cases) {
        char text[PROGRESS_PERCENT_TEXT_SIZE];
        EXPECT_EQ(progress_percent_text(text, c.percent), 4);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(ProgressDialogTest, ThePercentageSwapsColoursWhereTheEdgeCrossesIt)
{
    progress_total = 1000;
    set_position(500);
    show_and_paint();
    int edge = bar_top_left.x + (bar_bottom_right.x - bar_top_left.x) / 2;
    /* Left of the edge: blue ground with white text; right: the reverse. */
    EXPECT_GT(count_in_bar(WHITE, bar_top_left.x, edge), 0);
    EXPECT_GT(count_in_bar(BLUE, edge, bar_bottom_right.x), 0);
    int left = edge - bar_top_left.x, right = bar_bottom_right.x - edge;
    int height = bar_bottom_right.y - bar_top_left.y;
    EXPECT_GT(count_in_bar(BLUE, bar_top_left.x, edge), left * height / 2);
    EXPECT_GT(count_in_bar(WHITE, edge, bar_bottom_right.x), right * height / 2);
    /* Nothing but the two colours inside the bar. */
    EXPECT_EQ(count_in_bar(BLUE, bar_top_left.x, bar_bottom_right.x) +
                  count_in_bar(WHITE, bar_top_left.x, bar_bottom_right.x),
              (bar_bottom_right.x - bar_top_left.x) * height);
}

TEST_F(ProgressDialogTest, CommandsOfTheDialogCancel)
{
    show_and_paint();
    SendMessage(progress_dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(cancel_requested, 1);

    cancel_requested = 0;
    SendMessage(progress_dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    pump_messages(0);
    EXPECT_EQ(cancel_requested, 1);

    /* Another dialog's commands do not. */
    cancel_requested = 0;
    EXPECT_FALSE(progress_dialog_proc((HWND)(progress_dialog + 1), WM_COMMAND, IDCANCEL, 0));
    EXPECT_EQ(cancel_requested, 0);
}

TEST_F(ProgressDialogTest, AFileRecordShowsItsProgressText)
{
    const struct {
        const char *dest;
        const char *description;
        const char *text;
    } cases[] = {
        {"C:\\APPS\\TOOLS\\EDITOR\\DATA\\README.TXT", "", "Copying file:\nC:\\...\\EDITOR\\DATA\\README.TXT"},
        {"C:\\APP\\X.EXE", "Editor", "Copying Editor:\nC:\\APP\\X.EXE"},
    };
    for (const auto &c : cases) {
        Member m = add_member("content");
        open_archive();
        file_record(0, m, c.dest, c.description);
        ASSERT_EQ(copy_file_record(), 0);
        ASSERT_NE(progress_dialog, 0);
        /* Static: message parameters carry 32-bit addresses. */
        static char text[WORK_NAME_SIZE];
        GetDlgItemText(progress_dialog, ID_PROGRESS_TEXT, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(ProgressDialogTest, PacingWaitsForTheTimerOnlyWhenAsked)
{
    make_main_window();
    const struct {
        bool dialog;
        int16_t pacing;
        int wait;
        size_t timers;      /* pacing timers set */
    } cases[] = {
        {true, 1, 1, 1}, {true, 1, 0, 0}, {true, 0, 1, 0}, {false, 1, 1, 0},
    };
    for (const auto &c : cases) {
        if (c.dialog && !progress_dialog)
            show_progress_dialog();
        if (!c.dialog && progress_dialog) {
            DestroyWindow(progress_dialog);
            progress_dialog = 0;
        }
        pace_extraction = c.pacing;
        trace_mark = file_size(install_trace_path());
        pump_messages(c.wait);
        EXPECT_EQ(waiting_for_timer, 0);
        std::vector<std::string> set = trace_lines("timer-set");
        EXPECT_EQ(set.size(), c.timers);
        if (c.timers) {
            EXPECT_NE(set[0].find("id=8297 ms=500"), std::string::npos) << set[0];
            EXPECT_EQ(trace_lines("timer-fire").size(), 1u);
            EXPECT_EQ(trace_lines("timer-kill").size(), 1u);
        }
    }
}

TEST_F(ProgressDialogTest, AWaitWithoutATimerIsSkipped)
{
    make_main_window();
    show_progress_dialog();
    pace_extraction = 1;
    /* Every timer slot taken: the pacing timer cannot be started. */
    std::vector<UINT> taken;
    for (UINT id = 1; id < 1000; id++) {
        if (!SetTimer(main_window, id, 60000, (TIMERPROC)NULL))
            break;
        taken.push_back(id);
    }
    ASSERT_FALSE(taken.empty());
    trace_mark = file_size(install_trace_path());
    pump_messages(1);
    EXPECT_EQ(waiting_for_timer, 0);
    EXPECT_TRUE(trace_lines("timer-kill").empty());
    for (UINT id : taken)
        KillTimer(main_window, id);
}

TEST_F(ProgressDialogTest, AQuitMessageIsLeftForTheFinalLoop)
{
    make_main_window();
    show_progress_dialog();
    pace_extraction = 1;
    PostQuitMessage(3);
    pump_messages(1);
    EXPECT_EQ(waiting_for_timer, 0);
    MSG message;
    ASSERT_TRUE(PeekMessage(&message, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3);
}

} // namespace
