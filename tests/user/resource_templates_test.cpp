/*
 * resource_templates_test.cpp: dialog templates 105 and 106 as the program
 * finds them (FindResource, LoadResource, LockResource with RT_DIALOG), read
 * here byte by byte in the Windows 3.1 template format: the dialog's style,
 * position, size, caption and font, and every control in template order
 * with its id, style, class, position, size and text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/user/user_internal.h"

namespace {

// Parses two dialog templates from the program's resources and compares them field by field with
// tables written out here. The test fetches each resource as locked bytes, read_template walks
// them once from front to back into a Template, and the comparison then goes control by control in
// stored order. The format has no field offsets, so one misread length would shift everything
// after it; the reader therefore also demands that the walk ends exactly at the resource's size.
struct Control {
    int x, y, cx, cy, id;
    DWORD style;
    int class_byte; /* 0x80 button, 0x81 edit, 0x82 static */
    std::string text;
};

// Starts out empty; points and face stay so when the style lacks DS_SETFONT.
struct Template {
    DWORD style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string caption, face;
    int points = 0;
    std::vector<Control> controls;
};

/* Reads a template; false when it runs past `size` or is not of the form
 * the program's templates have (no menu, the dialog class, a font). */
bool read_template(const BYTE *p, DWORD size, Template *t)
{
    DWORD at = 0;
    bool ok = true;
    // The single place where bytes are taken and bounds are checked. Past the end it returns 0 and
    // clears ok, which is never set again, so callers may read on and test once at the end.
    auto byte = [&]() -> int {
        if (at >= size) {
            ok = false;
            return 0;
        }
        return p[at++];
    };
    // Low byte first: 0x9B, 0x00 gives 155. The first byte goes into a variable because C++ does
    // not fix the order in which the two operands of | are evaluated.
    auto word = [&]() { int lo = byte(); return lo | byte() << 8; };
    auto dword = [&]() { DWORD lo = (DWORD)word(); return lo | (DWORD)word() << 16; };
    auto text = [&]() {
        std::string s;
        // Running out of data also ends the text, since byte then returns 0.
        while (ok) {
            int c = byte();
            if (!c)
                break;
            s += (char)c;
        }
        return s;
    };
    t->style = dword();
    int count = byte();
    t->x = word(), t->y = word(), t->cx = word(), t->cy = word();
    // Two strings are read here, the menu and then the class; an empty one is a single zero byte.
    // The || keeps their order and stops at the first that is not empty.
    if (!text().empty() || !text().empty())
        return false; /* a menu or a class of its own */
    t->caption = text();
    // The font fields are present in the data only with this flag; reading them without it would
    // swallow the start of the first control.
    if (t->style & DS_SETFONT) {
        t->points = word();
        t->face = text();
    }
    for (int i = 0; i < count && ok; i++) {
        Control c;
        c.x = word(), c.y = word(), c.cx = word(), c.cy = word();
        // Ids are stored in 16 bits, and the cast restores the sign: 0xFFFF becomes -1, the id of
        // controls that are never addressed.
        c.id = (int16_t)word();
        c.style = dword();
        c.class_byte = byte();
        c.text = text();
        int extra = byte();
        // Skips the control's extra data. This may step past the end, which the next read or the
        // final comparison notices.
        at += (DWORD)extra;
        t->controls.push_back(c);
    }
    // Bytes left over fail as well as bytes missing, so a wrong control count is caught in either
    // direction.
    return ok && at == size;
}

const DWORD CHILD = WS_CHILD | WS_VISIBLE;

TEST(ResourceTemplates, BothDialogsAsTheInstallerDefinesThem)
{
    struct Expected {
        int resource;
        DWORD style;
        int x, y, cx, cy;
        const char *caption;
        std::vector<Control> controls;
    } expected[] = {
        {105, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 155, 69, "Installing",
         {
             {52, 52, 50, 14, IDCANCEL, CHILD | WS_TABSTOP | BS_DEFPUSHBUTTON, 0x80, "Cancel"},
             {8, 33, 138, 14, 3830, CHILD | SS_BLACKRECT, 0x82, ""},
             {8, 10, 138, 22, 3829, CHILD | WS_GROUP | SS_LEFT, 0x82, ""},
         }},
        {106, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 105, 50, 158, 161, "",
         {
             {3, 4, 151, 75, -1, CHILD | BS_GROUPBOX, 0x80, ""},
             {6, 10, 145, 67, 1001, CHILD | WS_GROUP | SS_LEFT, 0x82, ""},
             {4, 82, 148, 8, 1002, CHILD | WS_GROUP | SS_LEFT, 0x82, ""},
             {4, 92, 148, 12, 1000, CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0x81, ""},
             {4, 114, 148, 17, -1, CHILD | WS_GROUP | SS_CENTER, 0x82,
              "Press the OK button to continue.\nPress Cancel to abort the installation."},
             {4, 139, 50, 14, IDOK, CHILD | WS_TABSTOP | BS_DEFPUSHBUTTON, 0x80, "OK"},
             {102, 139, 50, 14, IDCANCEL, CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0x80, "Cancel"},
         }},
    };
    for (const Expected &e : expected) {
        // Adds the resource number to failure messages, as both templates go through the same
        // checks.
        SCOPED_TRACE(e.resource);
        HRSRC r = FindResource(1, MAKEINTRESOURCE(e.resource), RT_DIALOG);
        ASSERT_NE(0, r);
        HGLOBAL g = LoadResource(1, r);
        ASSERT_NE(0, g);
        const BYTE *p = (const BYTE *)LockResource(g);
        ASSERT_NE(nullptr, p);
        Template t;
        ASSERT_TRUE(read_template(p, SizeofResource(1, r), &t));
        EXPECT_EQ(e.style, t.style);
        EXPECT_EQ(e.x, t.x);
        EXPECT_EQ(e.y, t.y);
        EXPECT_EQ(e.cx, t.cx);
        EXPECT_EQ(e.cy, t.cy);
        EXPECT_EQ(e.caption, t.caption);
        EXPECT_EQ(8, t.points);
        EXPECT_EQ("MS Sans Serif", t.face);
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // expected count.
        ASSERT_EQ(e.controls.size(), t.controls.size());
        for (size_t i = 0; i < e.controls.size(); i++) {
            const Control &want = e.controls[i], &got = t.controls[i];
            SCOPED_TRACE("control " + std::to_string(i));
            EXPECT_EQ(want.id, got.id);
            EXPECT_EQ(want.x, got.x);
            EXPECT_EQ(want.y, got.y);
            EXPECT_EQ(want.cx, got.cx);
            EXPECT_EQ(want.cy, got.cy);
            EXPECT_EQ(want.style, got.style);
            EXPECT_EQ(want.class_byte, got.class_byte);
            EXPECT_EQ(want.text, got.text);
        }
        UnlockResource(g);
        FreeResource(g);
    }
}

} // namespace
