/*
 * system_params.cpp: the system colours and metrics of a Windows 3.1 VGA
 * desktop with the default colour scheme, and the icons and cursors of
 * LoadIcon and LoadCursor.
 *
 * Icons come from the program's resource table as a pixel table: 32 rows of
 * 32 characters, each a hexadecimal index into the 16 standard VGA colours
 * or '.' for a transparent pixel (drawn in the button-face grey).
 */
#include <cstring>

#include "user_internal.h"
#include "../kernel/kernel_internal.h"

/* COLORREF values (0x00BBGGRR) of the default Windows 3.1 colour scheme. */
static const COLORREF system_colours[] = {
    RGB(192, 192, 192), /* COLOR_SCROLLBAR */
    RGB(192, 192, 192), /* COLOR_BACKGROUND */
    RGB(0, 0, 128),     /* COLOR_ACTIVECAPTION */
    RGB(255, 255, 255), /* COLOR_INACTIVECAPTION */
    RGB(255, 255, 255), /* COLOR_MENU */
    RGB(255, 255, 255), /* COLOR_WINDOW */
    RGB(0, 0, 0),       /* COLOR_WINDOWFRAME */
    RGB(0, 0, 0),       /* COLOR_MENUTEXT */
    RGB(0, 0, 0),       /* COLOR_WINDOWTEXT */
    RGB(255, 255, 255), /* COLOR_CAPTIONTEXT */
    RGB(192, 192, 192), /* COLOR_ACTIVEBORDER */
    RGB(192, 192, 192), /* COLOR_INACTIVEBORDER */
    RGB(255, 255, 232), /* COLOR_APPWORKSPACE */
    RGB(0, 0, 128),     /* COLOR_HIGHLIGHT */
    RGB(255, 255, 255), /* COLOR_HIGHLIGHTTEXT */
    RGB(192, 192, 192), /* COLOR_BTNFACE */
    RGB(128, 128, 128), /* COLOR_BTNSHADOW */
    RGB(128, 128, 128), /* COLOR_GRAYTEXT */
    RGB(0, 0, 0),       /* COLOR_BTNTEXT */
    RGB(0, 0, 0),       /* COLOR_INACTIVECAPTIONTEXT */
    RGB(255, 255, 255), /* COLOR_BTNHIGHLIGHT */
};

DWORD GetSysColor(int index)
{
    if (index < 0 || index >= (int)(sizeof system_colours / sizeof system_colours[0]))
        return 0;
    return system_colours[index];
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
        user_ensure_display();
        return w16_display_width();
    case SM_CYSCREEN:
        user_ensure_display();
        return w16_display_height();
    case SM_CYCAPTION:
        return 20;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 4;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    default:
        return 0;
    }
}

/* ---- Icons ----------------------------------------------------------------- */

#define W16_ICON_SIZE 32
#define W16_MAX_ICONS 8
#define W16_ICON_HANDLE_BASE 0x7000  /* icon handles: base + slot */

static const uint32_t vga_palette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

struct W16Icon {
    WORD id;
    W16Surface *surface;
};
static W16Icon icons[W16_MAX_ICONS];

static W16Surface *decode_icon(const char *table, DWORD size)
{
    if (size < W16_ICON_SIZE * W16_ICON_SIZE)
        return nullptr;
    W16Surface *s = w16_surface_create(W16_ICON_SIZE, W16_ICON_SIZE);
    if (!s)
        return nullptr;
    uint32_t transparent = w16_colorref_to_pixel(GetSysColor(COLOR_BTNFACE));
    for (int i = 0; i < W16_ICON_SIZE * W16_ICON_SIZE; i++) {
        int d = w16_hex_digit(table[i]);
        s->pixels[i] = d < 0 ? transparent : vga_palette[d];
    }
    return s;
}

/* The built-in IDI_APPLICATION picture: a white window with a blue caption. */
static W16Surface *application_icon(void)
{
    W16Surface *s = w16_surface_create(W16_ICON_SIZE, W16_ICON_SIZE);
    if (!s)
        return nullptr;
    for (int y = 0; y < W16_ICON_SIZE; y++)
        for (int x = 0; x < W16_ICON_SIZE; x++) {
            uint32_t p = 0xC0C0C0;
            if (x >= 2 && x < 30 && y >= 3 && y < 29) {
                bool edge = x == 2 || x == 29 || y == 3 || y == 28;
                p = edge ? 0x000000 : (y < 9 ? 0x000080 : 0xFFFFFF);
            }
            s->pixels[y * W16_ICON_SIZE + x] = p;
        }
    return s;
}

HICON LoadIcon(HINSTANCE instance, LPCSTR name)
{
    if (!IS_INTRESOURCE(name))
        return 0;
    WORD id = (WORD)(uintptr_t)name;
    for (int i = 0; i < W16_MAX_ICONS; i++)
        if (icons[i].surface && icons[i].id == id)
            return (HICON)(W16_ICON_HANDLE_BASE + i);
    W16Surface *surface = nullptr;
    if (instance == 0) {
        if (id == 32512)
            surface = application_icon();
    } else {
        for (const W16RESOURCE *r = w16_resources; r->data; r++)
            if (r->type == (WORD)(uintptr_t)RT_ICON && r->id == id)
                surface = decode_icon((const char *)r->data, r->size);
    }
    if (!surface)
        return 0;
    for (int i = 0; i < W16_MAX_ICONS; i++)
        if (!icons[i].surface) {
            icons[i].id = id;
            icons[i].surface = surface;
            return (HICON)(W16_ICON_HANDLE_BASE + i);
        }
    w16_surface_destroy(surface);
    return 0;
}

const W16Surface *user_icon_surface(HICON icon)
{
    int i = (int)icon - W16_ICON_HANDLE_BASE;
    if (i < 0 || i >= W16_MAX_ICONS)
        return nullptr;
    return icons[i].surface;
}

/* The arrow is the only cursor; the display keeps the host's pointer. */
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name)
{
    if (instance == 0 && name == IDC_ARROW)
        return (HCURSOR)0x7F00;
    return 0;
}
