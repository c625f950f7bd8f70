/*
 * message_test.cpp: the message queue, painting and timers: the order in
 * which messages come out, PeekMessage on an empty queue, the end of
 * GetMessage at WM_QUIT, WM_PAINT only for invalid parts, UpdateWindow,
 * timers in virtual time, key translation, closing through the system
 * command, destruction order, the maximized main window, and a get wait
 * with nothing queued on the terminal display.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/display/display.h"
#include "platform/user/user_internal.h"

namespace {

// Drives the message queue, painting, timers and window closing through Windows calls, then checks
// message order, virtual time and screen pixels. recording_proc notes each message it receives in
// `seen` and each paint in two further lists; a test posts, invalidates or sets a timer, pumps
// with drain or single calls, and reads those lists. They are globals shared by the tests, so the
// Messages fixture empties them once its window is shown and painted. The Painting tests use
// colour_proc instead, which fills with `paint_colour`, and read the result back through
// screen_at. The last two tests run in child processes, because they need a fresh clock setting or
// a display of their own.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wparam;
};
// Holds messages of all windows of the test class, including those sent while a window is created.
// Tests therefore clear it just before the step they look at.
std::vector<Seen> seen;
std::vector<RECT> paint_rects;
// Filled together with paint_rects, so the same index in both means the same paint.
std::vector<BOOL> paint_erase_flags;
// While true, recording_proc swallows SC_CLOSE and the window survives being closed.
bool handle_close_itself;

// A message is recorded before it is handled, so anything sent from within its handling, such as
// the WM_ERASEBKGND that BeginPaint causes, stands after it in `seen`.
LRESULT recording_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    seen.push_back({window, message, wparam});
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        // BeginPaint validates the window. Without it the WM_PAINT would come again and again, and
        // drain would not end.
        BeginPaint(window, &ps);
        paint_rects.push_back(ps.rcPaint);
        paint_erase_flags.push_back(ps.fErase);
        EndPaint(window, &ps);
        return 0;
    }
    if (message == WM_SYSCOMMAND && wparam == SC_CLOSE && handle_close_itself)
        return 0;
    return DefWindowProc(window, message, wparam, lparam);
}

void register_test_class()
{
    // The class lives as long as the process, and registering the same name a second time would
    // fail.
    static bool done;
    if (done)
        return;
    done = true;
    WNDCLASS wc = {};
    wc.lpfnWndProc = recording_proc;
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "UserTestWindow";
    ASSERT_NE(0, RegisterClass(&wc));
}

// With `window` left at 0 the messages of all recorded windows are counted.
int count_of(UINT message, HWND window = 0)
{
    int n = 0;
    for (const Seen &s : seen)
        if (s.message == message && (!window || s.window == window))
            n++;
    return n;
}

/* Dispatches until the queue is empty (paints included). */
void drain()
{
    MSG m;
    // Stops at the first empty poll. That poll counts too: a second empty one in a row moves
    // virtual time to the next timer.
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
}

class Messages : public ::testing::Test {
protected:
    HWND window = 0;
    // The order matters: drain delivers the first paint of the shown window, and the lists are
    // cleared only after it. A test thus starts with a valid window, an empty queue and empty
    // records.
    void SetUp() override
    {
        register_test_class();
        std::string error;
        // An empty script, so no scripted action mixes with the messages under test.
        user_set_input("", &error);
        handle_close_itself = false;
        window = CreateWindow("UserTestWindow", "Test", WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 10, 10, 300, 200,
                              0, 0, 1, nullptr);
        ASSERT_NE(0, window);
        ShowWindow(window, SW_SHOW);
        drain();
        seen.clear();
        paint_rects.clear();
        paint_erase_flags.clear();
    }
    void TearDown() override
    {
        // Some tests destroy the window themselves.
        if (IsWindow(window))
            DestroyWindow(window);
        // Takes out what is left in the queue, so that it does not reach the next test.
        drain();
    }
};

TEST_F(Messages, PostedMessagesComeOutInOrderAndQuitComesLast)
{
    // Quit is requested before the three messages are posted and must still come out after them:
    // it waits until the posted messages are gone.
    PostQuitMessage(7);
    PostMessage(window, WM_USER + 1, 1, 0);
    PostMessage(window, WM_USER + 2, 2, 0);
    PostMessage(window, WM_USER + 3, 3, 0);
    MSG m;
    for (int i = 1; i <= 3; i++) {
        ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
        EXPECT_EQ(WM_USER + i, m.message);
        EXPECT_EQ(window, m.hwnd);
    }
    // GetMessage returns FALSE for WM_QUIT but still fills the message, with the exit code in
    // wParam.
    EXPECT_FALSE(GetMessage(&m, 0, 0, 0));
    EXPECT_EQ(WM_QUIT, m.message);
    EXPECT_EQ(7, m.wParam);
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE)) << "the quit message is taken once";
}

TEST_F(Messages, PeekMessageOnAnEmptyQueueAndWithoutRemoving)
{
    MSG m;
    // The counter is not reset between tests, so only its difference means something.
    unsigned polls = user_poll_count();
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(polls + 1, user_poll_count()) << "an empty PeekMessage is one poll";
    PostMessage(window, WM_USER, 5, 0);
    // PM_NOREMOVE leaves the message queued; the next call has to find the same one, and the call
    // after that nothing.
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(5, m.wParam);
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_TRUE(seen.empty()) << "PeekMessage dispatches nothing itself";
}

TEST_F(Messages, PaintsOnlyWhatIsInvalidAndOnlyOnce)
{
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE)) << "a painted window asks for nothing";
    // Right and bottom are exclusive, and rcPaint has to give back these same four numbers.
    RECT r = {10, 20, 30, 40};
    InvalidateRect(window, &r, FALSE);
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(WM_PAINT, m.message);
    DispatchMessage(&m);
    ASSERT_EQ(1u, paint_rects.size());
    EXPECT_EQ(10, paint_rects[0].left);
    EXPECT_EQ(20, paint_rects[0].top);
    EXPECT_EQ(30, paint_rects[0].right);
    EXPECT_EQ(40, paint_rects[0].bottom);
    EXPECT_EQ(0, count_of(WM_ERASEBKGND)) << "invalidated without erasing";
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE)) << "BeginPaint validated it";

    // A region of 0 stands for the whole client area, and TRUE asks for the background to be
    // erased as well.
    InvalidateRgn(window, 0, TRUE);
    drain();
    EXPECT_EQ(1, count_of(WM_ERASEBKGND));
    ASSERT_EQ(2u, paint_rects.size());
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, paint_rects[1].right);
    EXPECT_EQ(client.bottom, paint_rects[1].bottom);
    // fErase tells the painter whether erasing is still left to do. DefWindowProc has done it with
    // the white brush of the class, so the flag is false.
    EXPECT_FALSE(paint_erase_flags[1]) << "the class brush erased it";
}

TEST_F(Messages, PostedMessagesComeBeforePaintsAndPaintsBeforeTimers)
{
    SetTimer(window, 1, 10, nullptr);
    // Makes the timer due already. The three sources are then made ready in the reverse of the
    // order in which they must come out, so the order can only come from their priority.
    user_clock_skip_to_next_timer();
    InvalidateRect(window, nullptr, FALSE);
    PostMessage(window, WM_USER, 0, 0);
    MSG m;
    ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
    EXPECT_EQ(WM_USER, m.message);
    ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
    EXPECT_EQ(WM_PAINT, m.message);
    // Only the dispatch validates the window; without it the next GetMessage would return WM_PAINT
    // again instead of the timer.
    DispatchMessage(&m);
    ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
    EXPECT_EQ(WM_TIMER, m.message);
    KillTimer(window, 1);
}

TEST_F(Messages, UpdateWindowPaintsAtOnceOnlyWhenSomethingIsInvalid)
{
    // Three calls without a message loop between them: nothing invalid gives no paint, an invalid
    // window gives one, and the third call finds the window valid again.
    UpdateWindow(window);
    EXPECT_EQ(0, count_of(WM_PAINT));
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    EXPECT_EQ(1, count_of(WM_PAINT)) << "sent, not queued";
    UpdateWindow(window);
    EXPECT_EQ(1, count_of(WM_PAINT));
}

TEST_F(Messages, TimersFireInVirtualTimeUntilKilled)
{
    DWORD start = user_clock_now();
    // For a timer with a window, SetTimer returns the id it was given.
    ASSERT_EQ(8297, SetTimer(window, 8297, 500, nullptr));
    MSG m;
    for (int i = 1; i <= 3; i++) {
        ASSERT_TRUE(GetMessage(&m, 0, 0, 0)) << "the wait jumps to the timer";
        EXPECT_EQ(WM_TIMER, m.message);
        EXPECT_EQ(8297, m.wParam);
        EXPECT_EQ(window, m.hwnd);
        // Each wait moves the virtual clock exactly to the due time, so the three rounds end 500,
        // 1000 and 1500 after the start, without real waiting.
        EXPECT_EQ(start + 500u * i, user_clock_now());
    }
    EXPECT_TRUE(KillTimer(window, 8297));
    // The second call finds no such timer and says so.
    EXPECT_FALSE(KillTimer(window, 8297));
    EXPECT_FALSE(user_next_timer_due(nullptr));
    EXPECT_EQ(start + 1500u, user_clock_now());
}

TEST_F(Messages, APollingLoopSeesItsTimerAfterOneWaitingPoll)
{
    SetTimer(window, 3, 500, nullptr);
    DWORD start = user_clock_now();
    MSG m;
    // The drain in SetUp ended with an empty poll. Fetching a message starts the count again, so
    // that the next empty poll is surely the first.
    PostMessage(window, WM_USER, 0, 0);
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE)) << "a message: the polls count afresh";
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE)) << "the first empty poll does not move time";
    EXPECT_EQ(start, user_clock_now());
    // This call moves the clock but still returns FALSE; the timer message comes only with the
    // next poll.
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE)) << "the second one moves it to the timer";
    EXPECT_EQ(start + 500, user_clock_now());
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(WM_TIMER, m.message);
    // Again the first empty poll after a message, so the clock stays although the timer is still
    // running.
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(start + 500, user_clock_now()) << "the poll after a message does not move time";
    KillTimer(window, 3);
}

TEST_F(Messages, TranslateMessagePutsTheCharacterBeforeTheKeyRelease)
{
    // Press and release are fetched from the queue separately, and the WM_CHAR that
    // TranslateMessage makes has to come out between them.
    user_post_key(window, 'A', 'a', false, false);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(WM_KEYDOWN, m.message);
    EXPECT_TRUE(TranslateMessage(&m));
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(WM_CHAR, m.message);
    EXPECT_EQ('a', m.wParam);
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(WM_KEYUP, m.message);
    // A release yields no character, so nothing is translated.
    EXPECT_FALSE(TranslateMessage(&m));
}

TEST_F(Messages, SendMessageCallsTheProcedureAtOnce)
{
    EXPECT_EQ(0, SendMessage(window, WM_USER + 9, 4, 0));
    // The procedure has run by the time SendMessage returns, and the PeekMessage below shows that
    // nothing was queued.
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(WM_USER + 9, seen[0].message);
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
}

TEST_F(Messages, EveryWayOfClosingReachesTheSystemCommand)
{
    // The window must outlive each way of closing, because all three are tried on the same one.
    handle_close_itself = true;
    RECT wr;
    // The lambdas below capture nothing, as they have to convert to plain function pointers; the
    // window and this rectangle reach them as arguments.
    GetWindowRect(window, &wr);
    struct Way {
        const char *name;
        void (*act)(HWND, const RECT &);
    } ways[] = {
        {"Alt+F4", [](HWND w, const RECT &) { user_post_key(w, VK_F4, 0, false, true); }},
        {"system menu", [](HWND w, const RECT &) { user_sysclose(w); }},
        {"double click on the system-menu box",
         [](HWND, const RECT &r) { user_click_at(r.left + 4 + 5, r.top + 4 + 5, 2); }},
    };
    // The double click lands 4 pixels of frame plus 5 into the system-menu box: for the window at
    // (10,10) that is (19,19).
    for (const Way &way : ways) {
        seen.clear();
        way.act(window, wr);
        drain();
        EXPECT_EQ(1, count_of(WM_SYSCOMMAND, window)) << way.name;
        EXPECT_TRUE(IsWindow(window)) << way.name << ": the window handles the command itself";
    }
    // Now the default handling runs its whole chain, from SC_CLOSE through WM_CLOSE to
    // DestroyWindow, and the window is gone at the end.
    handle_close_itself = false;
    seen.clear();
    user_sysclose(window);
    drain();
    EXPECT_EQ(1, count_of(WM_CLOSE)) << "DefWindowProc turns SC_CLOSE into WM_CLOSE";
    EXPECT_FALSE(IsWindow(window)) << "and WM_CLOSE into DestroyWindow";
}

/* Closing the host (SDL) window: Close on the main window's system menu;
 * while a message box keeps the main window disabled, the box gets it. */
void close_host_window()
{
    // The event is handed straight to the input handler, so no real host window is needed.
    W16InputEvent e = {};
    e.kind = W16_INPUT_CLOSE;
    user_handle_display_input(&e);
}

void close_host_window_later(HWND, UINT, UINT id, DWORD)
{
    // Killed first, so that the timer fires once only; `id` is the one SetTimer chose, since the
    // timer belongs to no window.
    KillTimer(0, id);
    close_host_window();
}

TEST_F(Messages, ClosingTheHostWindowIsCloseOnTheMainWindowOrItsModalBox)
{
    handle_close_itself = true;
    ASSERT_EQ(window, user_main_window());
    close_host_window();
    drain();
    ASSERT_EQ(1, count_of(WM_SYSCOMMAND, window));
    // SC_CLOSE is the last message recorded because the procedure swallows it, and no WM_CLOSE
    // follows.
    EXPECT_EQ(SC_CLOSE, seen.back().wparam);
    seen.clear();
    // Set before MessageBox, which does not return until it is answered; the timer procedure runs
    // inside the box's own loop. Close answers an OK/Cancel box with IDCANCEL.
    SetTimer(0, 0, 10, close_host_window_later);
    EXPECT_EQ(IDCANCEL, MessageBox(window, "Go on?", "Question", MB_OKCANCEL));
    EXPECT_EQ(0, count_of(WM_SYSCOMMAND, window)) << "the disabled main window is not asked";
    handle_close_itself = false;
}

TEST_F(Messages, DestroyWindowTakesOwnedWindowsAndChildrenFirst)
{
    // As a popup, this window is owned by the fixture's window; the next one has WS_CHILD and is
    // its child, with the menu argument serving as the control id 5.
    HWND owned = CreateWindow("UserTestWindow", "Owned", WS_POPUP | WS_CAPTION, 0, 0, 50, 50, window, 0, 1, nullptr);
    HWND child = CreateWindow("UserTestWindow", "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, window, (HMENU)5, 1, nullptr);
    ASSERT_NE(0, owned);
    ASSERT_NE(0, child);
    EXPECT_EQ(child, GetDlgItem(window, 5));
    seen.clear();
    ASSERT_TRUE(DestroyWindow(window));
    // Only the two destruction messages are kept, each with its window, so other messages sent on
    // the way do not disturb the comparison.
    std::vector<std::pair<HWND, UINT>> order;
    for (const Seen &s : seen)
        if (s.message == WM_DESTROY || s.message == WM_NCDESTROY)
            order.push_back({s.window, s.message});
    // The owned window is finished before its owner gets WM_DESTROY, while the child is destroyed
    // between the owner's WM_DESTROY and WM_NCDESTROY.
    std::vector<std::pair<HWND, UINT>> expected = {
        {owned, WM_DESTROY}, {owned, WM_NCDESTROY}, {window, WM_DESTROY},
        {child, WM_DESTROY}, {child, WM_NCDESTROY}, {window, WM_NCDESTROY},
    };
    EXPECT_EQ(expected, order);
    EXPECT_FALSE(IsWindow(owned));
    EXPECT_FALSE(IsWindow(child));
}

TEST_F(Messages, MaximizedWindowCoversTheScreenWithItsCaptionAndKeepsItsRestoredSize)
{
    HWND main = CreateWindow("UserTestWindow", "", 0xCC0000L, 0, 0, 640, 480, 0, 0, 1, nullptr);
    ShowWindow(main, SW_SHOWMAXIMIZED);
    RECT r;
    GetWindowRect(main, &r);
    int frame = GetSystemMetrics(SM_CXFRAME);
    // Maximized, the sizing border lies off the screen on each side: with a frame of 4 and a
    // display 640 wide, the window runs from -4 to 644.
    EXPECT_EQ(-frame, r.left);
    EXPECT_EQ(-frame, r.top);
    EXPECT_EQ(w16_display_width() + frame, r.right);
    EXPECT_EQ(w16_display_height() + frame, r.bottom);
    POINT origin = {0, 0};
    ClientToScreen(main, &origin);
    EXPECT_EQ(0, origin.x);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), origin.y) << "the client starts just below the caption";
    RECT client;
    GetClientRect(main, &client);
    EXPECT_EQ(w16_display_width(), client.right);
    EXPECT_EQ(w16_display_height() - GetSystemMetrics(SM_CYCAPTION), client.bottom);
    POINT p = {100, 100};
    // The way back: the caption height is subtracted from y, and x is unchanged because the client
    // starts at column 0.
    ScreenToClient(main, &p);
    EXPECT_EQ(100, p.x);
    EXPECT_EQ(100 - GetSystemMetrics(SM_CYCAPTION), p.y);
    // Restoring has to bring back the rectangle given at creation, so maximizing must not
    // overwrite it.
    ShowWindow(main, SW_SHOWNORMAL);
    GetWindowRect(main, &r);
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(0, r.top);
    EXPECT_EQ(640, r.right);
    EXPECT_EQ(480, r.bottom);
    DestroyWindow(main);
}

TEST_F(Messages, CaptionIsDrawnCentredInTheActiveColour)
{
    SetWindowText(window, "Caption");
    // Brings the framebuffer up to date before its pixels are read.
    user_present(true);
    const W16Surface *fb = w16_display_framebuffer();
    ASSERT_NE(nullptr, fb);
    RECT r;
    GetWindowRect(window, &r);
    // The window's top is 10, so this is row 16: 4 pixels of frame, then 2 into the bar.
    int y = r.top + 4 + 2;  /* inside the caption bar, above the text */
    // Pixels lie row by row, hence y * width + x. The column, 60 from the left edge, is past the
    // system-menu box and left of the centred text.
    uint32_t caption = fb->pixels[y * fb->width + r.left + 60];
    EXPECT_EQ(0x000080u, caption) << "active caption: dark blue";
    uint32_t box = fb->pixels[y * fb->width + r.left + 4 + 1];
    EXPECT_EQ(0xC0C0C0u, box) << "the system-menu box is grey";
    /* The text lies around the middle of the bar: white pixels there. */
    int white = 0;
    // Looks at 19 rows of the bar and 60 columns around its middle. The window spans 10 to 310, so
    // the columns are 130 to 189.
    for (int yy = r.top + 4; yy < r.top + 4 + 19; yy++)
        for (int x = (r.left + r.right) / 2 - 30; x < (r.left + r.right) / 2 + 30; x++)
            white += fb->pixels[yy * fb->width + x] == 0xFFFFFF;
    // A lower bound rather than an exact number, so the check does not depend on the exact shape
    // of the letters.
    EXPECT_GT(white, 20);
}

} // namespace

namespace {

TEST_F(Messages, InvalidatingAParentRepaintsOnlyTheChildrenUnderTheArea)
{
    HWND under = CreateWindow("UserTestWindow", "", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, window, (HMENU)1, 1, nullptr);
    HWND beside = CreateWindow("UserTestWindow", "", WS_CHILD | WS_VISIBLE, 100, 100, 20, 20, window, (HMENU)2, 1, nullptr);
    // Delivers the first paints of the new children, which would otherwise be counted below.
    drain();
    seen.clear();
    // The area reaches to 15 and overlaps the first child, which covers 10 to 30 both ways, but
    // stays clear of the second at 100.
    RECT r = {0, 0, 15, 15};
    W16Region region;
    w16_region_clear(&region);
    w16_region_add_rect(&region, &r);
    HRGN rgn = w16_region_create(&region);
    InvalidateRgn(window, rgn, FALSE);
    // InvalidateRgn leaves the handle with the caller, so it can be deleted before drain runs the
    // paint.
    DeleteObject(rgn);
    drain();
    EXPECT_EQ(1, count_of(WM_PAINT, window));
    EXPECT_EQ(1, count_of(WM_PAINT, under));
    EXPECT_EQ(0, count_of(WM_PAINT, beside));
    /* The parent paints before its child. */
    int parent_at = -1, child_at = -1;
    // Finds the first WM_PAINT of each window; -1 means not found yet.
    for (size_t i = 0; i < seen.size(); i++) {
        if (seen[i].message == WM_PAINT && seen[i].window == window && parent_at < 0)
            parent_at = (int)i;
        if (seen[i].message == WM_PAINT && seen[i].window == under && child_at < 0)
            child_at = (int)i;
    }
    EXPECT_LT(parent_at, child_at);
}

TEST_F(Messages, HiddenWindowsWaitWithTheirPaintUntilShown)
{
    ShowWindow(window, SW_HIDE);
    // The request to paint and erase is made while the window is hidden. It must stay pending, not
    // get lost, and lead to a single paint with one erase once the window is shown.
    InvalidateRect(window, nullptr, TRUE);
    drain();
    EXPECT_EQ(0, count_of(WM_PAINT));
    ShowWindow(window, SW_SHOW);
    drain();
    EXPECT_EQ(1, count_of(WM_PAINT));
    EXPECT_EQ(1, count_of(WM_ERASEBKGND));
}

} // namespace

namespace {

/* A window that fills everything it is given with `paint_colour`: its
 * client (and, to see the clipping, a band outside it). */
COLORREF paint_colour;

// Fills far beyond the window on purpose, so that only the clipping limits what changes on the
// screen. WM_ERASEBKGND is answered with 1 as if done, which leaves `paint_colour` as the only
// colour put into the client.
LRESULT colour_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        HBRUSH b = CreateSolidBrush(paint_colour);
        RECT all = {-50, -50, 1000, 1000};
        FillRect(dc, &all, b);
        DeleteObject(b);
        EndPaint(window, &ps);
        return 0;
    }
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProc(window, message, wparam, lparam);
}

// Presents anew at each call, so a probe sees the latest drawing. Colours read as 0xRRGGBB, unlike
// a COLORREF, which has red in its low byte: RGB(255, 0, 0) reads back as 0xFF0000. The point must
// lie on the display, as it is not checked.
uint32_t screen_at(int x, int y)
{
    user_present(true);
    const W16Surface *fb = w16_display_framebuffer();
    return fb->pixels[y * fb->width + x];
}

void register_colour_class()
{
    static bool registered;
    if (!registered) {
        registered = true;
        WNDCLASS wc = {};
        wc.lpfnWndProc = colour_proc;
        wc.lpszClassName = "UserTestColour";
        ASSERT_NE(0, RegisterClass(&wc));
    }
}

TEST(Painting, DrawsAtTheClientOriginClippedToTheInvalidPartInsideTheFrame)
{
    register_colour_class();
    HWND w = CreateWindow("UserTestColour", "Frame", WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 30, 40, 200, 150, 0, 0,
                          1, nullptr);
    // Set before the window is shown, because the procedure reads it at the moment of painting.
    paint_colour = RGB(255, 0, 0);
    ShowWindow(w, SW_SHOWNORMAL);
    UpdateWindow(w);
    POINT o = {0, 0};
    ClientToScreen(w, &o);
    int frame = GetSystemMetrics(SM_CXFRAME);
    EXPECT_EQ(30 + frame, o.x);
    EXPECT_EQ(40 + frame + GetSystemMetrics(SM_CYCAPTION), o.y);

    /* The sizing border of the active window: black, grey, black. */
    EXPECT_EQ(0x000000u, screen_at(30, 100));
    for (int i = 1; i < frame - 1; i++)
        EXPECT_EQ(0xC0C0C0u, screen_at(30 + i, 100)) << i;
    EXPECT_EQ(0x000000u, screen_at(30 + frame - 1, 100));
    EXPECT_EQ(0xFF0000u, screen_at(o.x, o.y)) << "the whole client painted, and nothing beyond";
    EXPECT_EQ(0x000000u, screen_at(o.x, o.y - 1)) << "the line below the caption";

    /* A second paint of a part: only that part changes. */
    paint_colour = RGB(0, 0, 255);
    // The probes below sit on both sides of the edges: (29,39) is the last pixel inside, while
    // (30,39) and (29,40) are already outside and keep the old red.
    RECT part = {10, 20, 30, 40};
    InvalidateRect(w, &part, FALSE);
    UpdateWindow(w);
    struct Probe {
        int x, y;
        uint32_t colour;
    } probes[] = {{10, 20, 0x0000FF}, {29, 39, 0x0000FF}, {9, 20, 0xFF0000}, {10, 19, 0xFF0000},
                  {30, 39, 0xFF0000}, {29, 40, 0xFF0000}};
    for (const Probe &p : probes)
        EXPECT_EQ(p.colour, screen_at(o.x + p.x, o.y + p.y)) << p.x << "," << p.y;

    /* GetDC: the client origin and the client as the clip. */
    HDC dc = GetDC(w);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    // Of these 4 by 4 pixels only (0,0) lies in the client, so exactly one pixel may turn green.
    // Its right neighbour stays red and its left one, in the frame, black.
    RECT r = {-3, -3, 1, 1};
    FillRect(dc, &r, green);
    DeleteObject(green);
    ReleaseDC(w, dc);
    EXPECT_EQ(0x00FF00u, screen_at(o.x, o.y));
    EXPECT_EQ(0xFF0000u, screen_at(o.x + 1, o.y));
    EXPECT_EQ(0x000000u, screen_at(o.x - 1, o.y)) << "the frame is not the client's";
    DestroyWindow(w);
}

/* MoveWindow: a top-level window's pixels travel with it (no paint for a
 * plain move without repaint, a paint for a new size); a child moves within
 * its parent's client area. */
TEST(Painting, MoveWindowMovesThePictureAndRepaintsANewSize)
{
    register_colour_class();
    HWND w = CreateWindow("UserTestColour", "Moved", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 20, 20, 120,
                          90, 0, 0, 1, nullptr);
    paint_colour = RGB(255, 0, 0);
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    // Same size and no repaint requested: the pixels have to be carried to the new place.
    MoveWindow(w, 200, 150, 120, 90, FALSE);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(200, r.left);
    EXPECT_EQ(150, r.top);
    EXPECT_EQ(320, r.right);
    EXPECT_EQ(240, r.bottom);
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE)) << "a move alone asks for no paint";
    POINT o = {0, 0};
    ClientToScreen(w, &o);
    EXPECT_EQ(0xFF0000u, screen_at(o.x + 5, o.y + 5)) << "the picture came along";

    // A different colour tells a fresh paint from a picture that was merely carried over.
    paint_colour = RGB(0, 0, 255);
    MoveWindow(w, 200, 150, 160, 120, FALSE);
    // Paints only if the new size has made the window invalid, since MoveWindow was told not to
    // repaint.
    UpdateWindow(w);
    RECT c;
    GetClientRect(w, &c);
    // ClientToScreen converts the point in place, so it has to go back to the client origin first.
    o = {0, 0};
    ClientToScreen(w, &o);
    EXPECT_EQ(0x0000FFu, screen_at(o.x + 5, o.y + 5)) << "a new size is painted afresh";
    EXPECT_EQ(0x0000FFu, screen_at(o.x + c.right - 1, o.y + c.bottom - 1));

    HWND child = CreateWindow("UserTestColour", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, w, (HMENU)3, 1, nullptr);
    // A child's position is relative to the client area of its parent, which is why the screen
    // rectangle below is offset by `o`.
    MoveWindow(child, 30, 40, 20, 10, TRUE);
    GetWindowRect(child, &r);
    EXPECT_EQ(o.x + 30, r.left);
    EXPECT_EQ(o.y + 40, r.top);
    EXPECT_EQ(20, r.right - r.left);
    EXPECT_EQ(10, r.bottom - r.top);
    DestroyWindow(w);
}

} // namespace

namespace {

/* W16_TIME=real: a wait for a timer takes the host's time. Run in a fresh
 * process, since the setting is read once at the first look at the clock. */
TEST(MessagesDeathTest, RealTimeWaitsForTheHostClock)
{
    // Kept so that the flag can be put back; it applies to the whole test program. In the
    // "threadsafe" style the child runs the test program anew instead of going on from a copy of
    // this process, so the clock setting has not been read yet.
    std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("W16_TIME", "real", 1);
            std::string error;
            user_set_input("", &error);
            auto host_ms = [] {
                // The monotonic clock is not moved by changes of the system date, so the
                // difference is the time really waited.
                struct timespec t;
                clock_gettime(CLOCK_MONOTONIC, &t);
                // Whole milliseconds: 2 seconds and 5000000 nanoseconds give 2005.
                return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
            };
            DWORD start = user_clock_now();
            long long host_start = host_ms();
            UINT id = SetTimer(0, 0, 5, nullptr);
            MSG m;
            bool got = GetMessage(&m, 0, 0, 0) && m.message == WM_TIMER && m.wParam == id;
            long long waited = host_ms() - host_start;
            exit(got && waited >= 5 && user_clock_now() - start >= 5 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Puts the former style back for the death tests that follow.
    GTEST_FLAG_SET(death_test_style, style);
}

/* On the terminal display keys are read only while a question waits: a
 * program that waits in GetMessage with nothing queued has nobody to wait
 * for, and the run ends as a headless one would (status 3) instead of
 * waiting for ever. Run in a fresh process, without input, on a
 * pseudo-terminal of its own. */
TEST(MessagesDeathTest, AGetWaitOnTheTerminalWithNothingQueuedEndsTheRun)
{
    std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statuses 10, 11 and 12 tell which step of the preparation failed: making the
    // pseudo-terminal, putting it on descriptors 0 and 2, or opening the display on it. Status 0
    // would mean that GetMessage returned.
    EXPECT_EXIT(
        {
            alarm(20); /* a hang shows as a failed test, not a stuck suite */
            int terminal = posix_openpt(O_RDWR | O_NOCTTY);
            if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0)
                exit(10);
            int side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
            if (side < 0 || dup2(side, 0) < 0 || dup2(side, 2) < 0)
                exit(11);
            setenv("W16_DISPLAY", "terminal", 1);
            w16_display_close();
            if (!w16_display_open() || !w16_display_is_terminal() || user_scripted())
                exit(12);
            MSG m;
            GetMessage(&m, 0, 0, 0);
            exit(0);
        },
        ::testing::ExitedWithCode(W16_EXIT_STUCK), "");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
