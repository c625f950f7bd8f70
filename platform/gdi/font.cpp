/*
 * font.cpp: fonts. A logical font resolves to a font instance: one face
 * (font_faces.cpp chooses it) at one size, with its metrics as
 * GetTextMetrics reports them and its glyphs, rendered monochrome with
 * FreeType once and kept. The system font is the System bitmap font, a
 * 16-pixel cell; dialog fonts are the point sizes of MS Sans Serif.
 *
 * Bitmap strikes bring their metrics in their header and their glyphs as
 * drawn pixels. A bold request on a face that is not bold of its own is
 * made as Windows 3.1 makes it: each glyph overstruck one pixel to the
 * right, every advance one pixel wider.
 *
 * The faces are those of the run's code page (font_faces.cpp): when it
 * changes (W16_CODEPAGE=auto, once the script's texts are read), every
 * instance is made again from its request in the new page, glyphs and
 * metrics alike, under the same index, so the fonts handed out stay good.
 *
 * Scalable sizes, as CreateFont takes them: a negative height is the
 * character height (the em size in pixels), a positive one the cell height
 * (ascent + descent). Metrics come from the face's ascender and descender
 * scaled to the size, rounded to whole pixels; for a cell height the line
 * is exactly that height. Glyph advances are FreeType's hinted advances,
 * whole pixels.
 */
#include "gdi_private.h"
#include "font_faces.h"
#include "../codepage.h"

#include <cstdio>

#include <cstdlib>
#include <cstring>

/* The program uses a handful of sizes (system font, dialog font, perhaps a
 * caption font); each instance holds up to 256 glyphs. */
#define W16_FONT_MAX_INSTANCES 32
#define W16_SYSTEM_FONT_HEIGHT 16   /* the system font's cell, in pixels */
#define W16_DEFAULT_FONT_HEIGHT 16  /* CreateFont with height 0 */
#define W16_FONT_MAX_HEIGHT 512     /* larger requests are cut to this */

static W16FontInstance font_instances[W16_FONT_MAX_INSTANCES];
/* Instances below this index have been made (they are taken in order and
 * dropped only all at once): the loops over the table stop here instead of
 * reading a flag from each of its 32 entries, every one of them some pages
 * of glyphs apart. */
static int instances_made;
static int system_instance = -1;
static unsigned instances_generation;   /* of the code page the instances were made in */

static void follow_code_page(void);

static FT_Face face_at_size(W16FontInstance *inst)
{
    W16FontFace *face = w16_font_face(inst->face);
    if (!face || !face->ft)
        return NULL;
    if (!face->bitmap && face->current_size != inst->size_26_6) {
        if (FT_Set_Char_Size(face->ft, 0, inst->size_26_6, 72, 72) != 0)
            return NULL;
        face->current_size = inst->size_26_6;
    }
    return face->ft;
}

static long round_div(long a, long b)
{
    return (a * 2 + b) / (b * 2);
}

/* The glyph index of byte `c`: a bitmap font maps the bytes it has and
 * draws its default character for the others; a scalable face goes through
 * Unicode, by the run's code page, and draws its missing-glyph box for
 * what it lacks. */
static FT_UInt glyph_index(const W16FontFace *face, unsigned char c)
{
    if (!face->bitmap)
        return FT_Get_Char_Index(face->ft, w16_cp_to_unicode(c));
    FT_UInt index = c >= face->first_char && c <= face->last_char ? FT_Get_Char_Index(face->ft, c) : 0;
    return index ? index : FT_Get_Char_Index(face->ft, face->default_char);
}

/* Loads one glyph at the instance's size, hinted for monochrome output;
 * false (with a stand-in advance) when there is no face or glyph. */
static bool load_glyph(W16FontInstance *inst, unsigned char c, FT_Face *face_out)
{
    W16Glyph *g = &inst->glyphs[c];
    g->measured = true;
    FT_Face ft = face_at_size(inst);
    if (ft) {
        FT_UInt index = glyph_index(w16_font_face(inst->face), c);
        if (FT_Load_Glyph(ft, index, FT_LOAD_TARGET_MONO) == 0) {
            g->advance = static_cast<int>((ft->glyph->advance.x + 32) >> 6) + (inst->embolden ? 1 : 0);
            *face_out = ft;
            return true;
        }
    }
    /* No font file or no glyph: text still measures, at half the line per
     * character, and draws nothing. */
    g->advance = inst->metrics.tmHeight / 2;
    return false;
}

/* Renders one glyph into the instance's cache. */
static void render_glyph(W16FontInstance *inst, unsigned char c)
{
    W16Glyph *g = &inst->glyphs[c];
    g->rendered = true;
    FT_Face face;
    if (!load_glyph(inst, c, &face) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
        return;
    FT_GlyphSlot slot = face->glyph;
    g->left = slot->bitmap_left;
    g->top = slot->bitmap_top;
    const FT_Bitmap &bm = slot->bitmap;
    if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_MONO)
        return;
    int extra = inst->embolden ? 1 : 0;
    g->width = static_cast<int>(bm.width) + extra;
    g->rows = static_cast<int>(bm.rows);
    g->bits = static_cast<uint8_t *>(calloc(static_cast<size_t>(g->width) * g->rows, 1));
    if (!g->bits) {
        g->width = g->rows = 0;
        return;
    }
    for (int y = 0; y < g->rows; y++) {
        const unsigned char *src = bm.buffer + static_cast<long>(y) * bm.pitch;
        uint8_t *row = g->bits + y * g->width;
        for (int x = 0; x < static_cast<int>(bm.width); x++)
            if ((src[x >> 3] >> (7 - (x & 7))) & 1)
                row[x] = row[x + extra] = 1; /* the overstrike lands one pixel right */
    }
}

const W16Glyph *w16_font_glyph(int index, unsigned char c)
{
    W16FontInstance *inst = w16_font_instance(index);
    if (!inst)
        return NULL;
    if (!inst->glyphs[c].rendered)
        render_glyph(inst, c);
    return &inst->glyphs[c];
}

int w16_font_advance(int index, unsigned char c)
{
    W16FontInstance *inst = w16_font_instance(index);
    if (!inst)
        return 0;
    if (!inst->glyphs[c].measured) {
        FT_Face face;
        load_glyph(inst, c, &face);
    }
    return inst->glyphs[c].advance;
}

W16FontInstance *w16_font_instance(int index)
{
    follow_code_page();
    if (index < 0 || index >= W16_FONT_MAX_INSTANCES || !font_instances[index].used)
        return NULL;
    return &font_instances[index];
}

/* The metrics of a bitmap strike: its header's, one pixel wider when
 * emboldened (the overhang of the overstrike). */
static void size_bitmap_instance(W16FontInstance *inst, const W16FontFace &face)
{
    TEXTMETRIC &tm = inst->metrics;
    int extra = inst->embolden ? 1 : 0;
    tm.tmHeight = static_cast<int16_t>(face.pixel_height);
    tm.tmAscent = static_cast<int16_t>(face.ascent);
    tm.tmDescent = static_cast<int16_t>(face.pixel_height - face.ascent);
    tm.tmInternalLeading = static_cast<int16_t>(face.internal_leading);
    tm.tmExternalLeading = static_cast<int16_t>(face.external_leading);
    tm.tmAveCharWidth = static_cast<int16_t>(face.avg_width + extra);
    tm.tmMaxCharWidth = static_cast<int16_t>(face.max_width + extra);
    tm.tmWeight = static_cast<int16_t>(inst->embolden ? FW_BOLD : face.weight);
    tm.tmOverhang = static_cast<int16_t>(extra);
    tm.tmFirstChar = static_cast<BYTE>(face.first_char);
    tm.tmLastChar = static_cast<BYTE>(face.last_char);
    tm.tmDefaultChar = static_cast<BYTE>(face.default_char);
    tm.tmBreakChar = static_cast<BYTE>(face.break_char);
    tm.tmPitchAndFamily = static_cast<BYTE>(face.pitch_and_family);
    tm.tmCharSet = static_cast<BYTE>(face.char_set);
    tm.tmDigitizedAspectX = static_cast<int16_t>(face.resolution_x);
    tm.tmDigitizedAspectY = static_cast<int16_t>(face.resolution_y);
}

/* The size and metrics of a scalable instance (all but the widths, which
 * come from its glyphs). */
static void size_scalable_instance(W16FontInstance *inst, const W16FontFace *face, int height)
{
    /* Without the font file, a face of DejaVu's proportions is assumed. */
    FT_Face ft = face ? face->ft : NULL;
    long upem = ft ? ft->units_per_EM : 2048;
    long asc = ft ? ft->ascender : 1901;
    long desc = ft ? -ft->descender : 483;
    if (upem <= 0 || asc <= 0 || desc < 0 || asc + desc <= 0) {
        upem = 2048;
        asc = 1901;
        desc = 483;
    }
    long line, ascent, leading;
    if (height < 0) {
        long em = -height;
        inst->size_26_6 = static_cast<int>(em * 64);
        line = round_div(em * (asc + desc), upem);
        ascent = round_div(em * asc, upem);
        leading = line - em;
    } else {
        line = height;
        inst->size_26_6 = static_cast<int>(round_div(line * 64 * upem, asc + desc));
        ascent = round_div(line * asc, asc + desc);
        leading = line - round_div(inst->size_26_6, 64);
    }
    if (inst->size_26_6 < 64)
        inst->size_26_6 = 64;
    if (ascent > line)
        ascent = line;
    TEXTMETRIC &tm = inst->metrics;
    tm.tmHeight = static_cast<int16_t>(line);
    tm.tmAscent = static_cast<int16_t>(ascent);
    tm.tmDescent = static_cast<int16_t>(line - ascent);
    tm.tmInternalLeading = static_cast<int16_t>(leading < 0 ? 0 : leading);
    tm.tmWeight = static_cast<int16_t>(face && face->bold ? FW_BOLD : FW_NORMAL);
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x80;
    tm.tmBreakChar = 0x20;
    tm.tmPitchAndFamily = 0x20 | 0x06; /* FF_SWISS, variable pitch, TrueType */
    tm.tmCharSet = 0;                  /* ANSI_CHARSET */
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
}

/* A scalable instance's widths: the advance of 'x' and the widest one. */
static void measure_scalable_instance(int index)
{
    TEXTMETRIC &tm = font_instances[index].metrics;
    tm.tmAveCharWidth = static_cast<int16_t>(w16_font_advance(index, 'x'));
    int widest = 0;
    for (int c = 0x20; c <= 0xFF; c++) {
        int a = w16_font_advance(index, static_cast<unsigned char>(c));
        if (a > widest)
            widest = a;
    }
    tm.tmMaxCharWidth = static_cast<int16_t>(widest);
}

static bool same_instance(const W16FontInstance &a, const W16FontInstance &b)
{
    return a.face == b.face && a.embolden == b.embolden && a.size_26_6 == b.size_26_6 &&
           a.metrics.tmHeight == b.metrics.tmHeight && a.metrics.tmAscent == b.metrics.tmAscent;
}

/* An instance of the request in the run's code page, not yet in the table. */
static void make_instance(W16FontInstance &probe, int height, bool bold, const char *face_name)
{
    memset(static_cast<void *>(&probe), 0, sizeof probe);
    probe.request_height = height;
    probe.request_bold = bold;
    snprintf(probe.request_name, sizeof probe.request_name, "%s", face_name ? face_name : "");
    W16FaceChoice choice = w16_font_choose_face(face_name, height, bold);
    const W16FontFace *face = w16_font_face(choice.face);
    probe.face = choice.face;
    probe.embolden = choice.embolden;
    if (face && face->bitmap)
        size_bitmap_instance(&probe, *face);
    else
        size_scalable_instance(&probe, face, height);
}

static void free_glyphs(W16FontInstance &inst)
{
    for (W16Glyph &g : inst.glyphs)
        free(g.bits);
}

/* Makes every instance again when the run's code page has changed. */
static void follow_code_page(void)
{
    if (instances_generation == w16_codepage_generation())
        return;
    instances_generation = w16_codepage_generation();
    for (int i = 0; i < instances_made; i++) {
        W16FontInstance &inst = font_instances[i];
        if (!inst.used)
            continue;
        free_glyphs(inst);
        W16FontInstance again;
        make_instance(again, inst.request_height, inst.request_bold,
                      inst.request_name[0] ? inst.request_name : nullptr);
        inst = again;
        inst.used = true;
        const W16FontFace *face = w16_font_face(inst.face);
        if (!face || !face->bitmap)
            measure_scalable_instance(i);
    }
}

int w16_font_instance_for(int height, bool bold, const char *face_name)
{
    follow_code_page();
    if (height == 0)
        height = W16_DEFAULT_FONT_HEIGHT;
    if (height > W16_FONT_MAX_HEIGHT)
        height = W16_FONT_MAX_HEIGHT;
    if (height < -W16_FONT_MAX_HEIGHT)
        height = -W16_FONT_MAX_HEIGHT;
    W16FontInstance probe;
    make_instance(probe, height, bold, face_name);
    const W16FontFace *face = w16_font_face(probe.face);
    for (int i = 0; i < instances_made; i++)
        if (font_instances[i].used && same_instance(font_instances[i], probe))
            return i;
    for (int i = 0; i < W16_FONT_MAX_INSTANCES; i++) {
        if (!font_instances[i].used) {
            font_instances[i] = probe;
            font_instances[i].used = true;
            if (i >= instances_made)
                instances_made = i + 1;
            if (!face || !face->bitmap)
                measure_scalable_instance(i);
            return i;
        }
    }
    return -1;
}

int w16_system_font_instance(void)
{
    if (system_instance < 0)
        system_instance = w16_font_instance_for(W16_SYSTEM_FONT_HEIGHT, true, "System");
    return system_instance;
}

void w16_fonts_reset(void)
{
    for (W16FontInstance &inst : font_instances) {
        free_glyphs(inst);
        memset(static_cast<void *>(&inst), 0, sizeof inst);
    }
    instances_made = 0;
    system_instance = -1;
    w16_font_faces_reset();
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                 BYTE strike_out, BYTE char_set, BYTE out_precision, BYTE clip_precision, BYTE quality,
                 BYTE pitch_and_family, LPCSTR face)
{
    /* The face name, the height and the weight choose the font; it is
     * drawn upright, without underline or strike-out. */
    (void)width, (void)escapement, (void)orientation, (void)italic, (void)underline, (void)strike_out;
    (void)char_set, (void)out_precision, (void)clip_precision, (void)quality, (void)pitch_and_family;
    int instance = w16_font_instance_for(height, weight >= 600, face);
    if (instance < 0)
        return 0;
    HFONT handle = w16_gdi_alloc(W16_GDI_FONT);
    W16GdiObject *o = w16_gdi_get(handle, W16_GDI_FONT);
    if (!o)
        return 0;
    o->font.instance = instance;
    return handle;
}

/* Points at 96 dpi: the character height is -MulDiv(points, 96, 72). */
HFONT w16_font_for_dialog(LPCSTR face, int point_size)
{
    if (point_size <= 0)
        point_size = 8;
    int height = -((point_size * 96 + 36) / 72);
    return CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, face);
}
