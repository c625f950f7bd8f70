/*
 * font.cpp: fonts. Every logical font maps to DejaVu Sans (DejaVu Sans Bold
 * from weight 600) at a pixel size; each face-and-size pair is a font
 * instance that renders its glyphs monochrome with FreeType once and keeps
 * them. The system font is DejaVu Sans Bold sized to a 16-pixel line.
 *
 * Sizes, as CreateFont takes them: a negative height is the character
 * height (the em size in pixels), a positive one the cell height (ascent +
 * descent). Metrics come from the face's ascender and descender scaled to
 * the size, rounded to whole pixels; for a cell height the line is exactly
 * that height. Glyph advances are FreeType's hinted advances, whole pixels.
 */
#include "gdi_private.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <cstring>

#ifndef W16_FONT_DIR
#define W16_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

/* The program uses a handful of sizes (system font, dialog font, perhaps a
 * caption font); each instance holds up to 256 glyphs. */
#define W16_FONT_MAX_INSTANCES 32
#define W16_SYSTEM_FONT_HEIGHT 16   /* the system font's line, in pixels */
#define W16_DEFAULT_FONT_HEIGHT 16  /* CreateFont with height 0 */
#define W16_FONT_MAX_HEIGHT 512     /* larger requests are cut to this */

static FT_Library ft_library;
static bool ft_tried;
static FT_Face ft_faces[2];        /* [0] regular, [1] bold; NULL when missing */
static int ft_face_size[2];        /* the size (1/64 px) the face is set to now */
static W16FontInstance font_instances[W16_FONT_MAX_INSTANCES];
static int system_instance = -1;

static void load_faces(void)
{
    if (ft_tried)
        return;
    ft_tried = true;
    if (FT_Init_FreeType(&ft_library) != 0) {
        ft_library = NULL;
        return;
    }
    static const char *const names[2] = {W16_FONT_DIR "/DejaVuSans.ttf", W16_FONT_DIR "/DejaVuSans-Bold.ttf"};
    for (int i = 0; i < 2; i++) {
        if (FT_New_Face(ft_library, names[i], 0, &ft_faces[i]) != 0 || !FT_IS_SCALABLE(ft_faces[i]))
            ft_faces[i] = NULL;
        ft_face_size[i] = 0;
    }
}

/* Which face draws an instance: the bold face stands in for itself, the
 * regular one for bold when the bold file is missing. */
static int face_index(bool bold)
{
    load_faces();
    return bold && ft_faces[1] ? 1 : 0;
}

static FT_Face face_at_size(const W16FontInstance *inst)
{
    int which = face_index(inst->bold);
    FT_Face face = ft_faces[which];
    if (!face)
        return NULL;
    if (ft_face_size[which] != inst->size_26_6) {
        if (FT_Set_Char_Size(face, 0, inst->size_26_6, 72, 72) != 0)
            return NULL;
        ft_face_size[which] = inst->size_26_6;
    }
    return face;
}

static long round_div(long a, long b)
{
    return (a * 2 + b) / (b * 2);
}

/* Loads one glyph at the instance's size, hinted for monochrome output;
 * false (with a stand-in advance) when there is no face or glyph. */
static bool load_glyph(W16FontInstance *inst, unsigned char c, FT_Face *face_out)
{
    W16Glyph *g = &inst->glyphs[c];
    g->measured = true;
    FT_Face face = face_at_size(inst);
    if (face) {
        FT_UInt index = FT_Get_Char_Index(face, w16_ansi_to_unicode(c));
        if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) == 0) {
            g->advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
            *face_out = face;
            return true;
        }
    }
    /* No font file or no glyph: text still measures, at half the line per
     * character, and draws nothing. */
    g->advance = inst->height / 2;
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
    g->width = static_cast<int>(bm.width);
    g->rows = static_cast<int>(bm.rows);
    g->bits = static_cast<uint8_t *>(malloc(static_cast<size_t>(g->width) * g->rows));
    if (!g->bits) {
        g->width = g->rows = 0;
        return;
    }
    for (int y = 0; y < g->rows; y++) {
        const unsigned char *src = bm.buffer + static_cast<long>(y) * bm.pitch;
        for (int x = 0; x < g->width; x++)
            g->bits[y * g->width + x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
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
    if (index < 0 || index >= W16_FONT_MAX_INSTANCES || !font_instances[index].used)
        return NULL;
    return &font_instances[index];
}

/* Fills in the size and metrics of a new instance. */
static void size_instance(W16FontInstance *inst, int height)
{
    FT_Face face = ft_faces[face_index(inst->bold)];
    /* Without the font file, a face of DejaVu's proportions is assumed. */
    long upem = face ? face->units_per_EM : 2048;
    long asc = face ? face->ascender : 1901;
    long desc = face ? -face->descender : 483;
    if (upem <= 0 || asc <= 0 || desc < 0 || asc + desc <= 0) {
        upem = 2048;
        asc = 1901;
        desc = 483;
    }
    if (height < 0) {
        long em = -height;
        inst->size_26_6 = static_cast<int>(em * 64);
        inst->height = static_cast<int>(round_div(em * (asc + desc), upem));
        inst->ascent = static_cast<int>(round_div(em * asc, upem));
        inst->internal_leading = static_cast<int>(inst->height - em);
    } else {
        long cell = height;
        inst->size_26_6 = static_cast<int>(round_div(cell * 64 * upem, asc + desc));
        inst->height = static_cast<int>(cell);
        inst->ascent = static_cast<int>(round_div(cell * asc, asc + desc));
        inst->internal_leading = static_cast<int>(cell - round_div(inst->size_26_6, 64));
    }
    if (inst->size_26_6 < 64)
        inst->size_26_6 = 64;
    if (inst->ascent > inst->height)
        inst->ascent = inst->height;
    inst->descent = inst->height - inst->ascent;
    if (inst->internal_leading < 0)
        inst->internal_leading = 0;
}

static void measure_instance(int index)
{
    W16FontInstance *inst = &font_instances[index];
    inst->ave_char_width = w16_font_advance(index, 'x');
    inst->max_char_width = 0;
    for (int c = 0x20; c <= 0xFF; c++) {
        int a = w16_font_advance(index, static_cast<unsigned char>(c));
        if (a > inst->max_char_width)
            inst->max_char_width = a;
    }
}

int w16_font_instance_for(int height, bool bold)
{
    if (height == 0)
        height = W16_DEFAULT_FONT_HEIGHT;
    if (height > W16_FONT_MAX_HEIGHT)
        height = W16_FONT_MAX_HEIGHT;
    if (height < -W16_FONT_MAX_HEIGHT)
        height = -W16_FONT_MAX_HEIGHT;
    W16FontInstance probe;
    memset(static_cast<void *>(&probe), 0, sizeof probe);
    probe.bold = bold;
    size_instance(&probe, height);
    for (int i = 0; i < W16_FONT_MAX_INSTANCES; i++) {
        const W16FontInstance &f = font_instances[i];
        if (f.used && f.bold == bold && f.size_26_6 == probe.size_26_6 && f.height == probe.height &&
            f.ascent == probe.ascent)
            return i;
    }
    for (int i = 0; i < W16_FONT_MAX_INSTANCES; i++) {
        if (!font_instances[i].used) {
            font_instances[i] = probe;
            font_instances[i].used = true;
            measure_instance(i);
            return i;
        }
    }
    return -1;
}

int w16_system_font_instance(void)
{
    if (system_instance < 0)
        system_instance = w16_font_instance_for(W16_SYSTEM_FONT_HEIGHT, true);
    return system_instance;
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                 BYTE strike_out, BYTE char_set, BYTE out_precision, BYTE clip_precision, BYTE quality,
                 BYTE pitch_and_family, LPCSTR face)
{
    /* Only the height and the weight choose the font: every face name is
     * DejaVu Sans, upright, without underline or strike-out. */
    (void)width, (void)escapement, (void)orientation, (void)italic, (void)underline, (void)strike_out;
    (void)char_set, (void)out_precision, (void)clip_precision, (void)quality, (void)pitch_and_family, (void)face;
    int instance = w16_font_instance_for(height, weight >= 600);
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
