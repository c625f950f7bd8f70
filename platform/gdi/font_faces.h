/*
 * font_faces.h: the faces that text is drawn with, shared by font.cpp (font
 * instances and glyphs) and font_faces.cpp (finding, loading and choosing
 * faces). Nothing else includes it: it brings in FreeType.
 *
 * A face is either one size of a Windows bitmap font (a strike of a .fon
 * file: fixed pixels, its metrics from the font's header) or a scalable
 * DejaVu face, which stands in for every size and name the bitmap fonts do
 * not have.
 */
#ifndef W16_FONT_FACES_H
#define W16_FONT_FACES_H

#include <ft2build.h>
#include FT_FREETYPE_H

struct W16FontFace {
    FT_Face ft;                  /* NULL: the file was missing */
    bool bitmap;                 /* one strike of a Windows bitmap font */
    bool bold;                   /* the face is bold of its own */
    int current_size;            /* scalable faces: the 26.6 size set now, 0 = none */
    /* Bitmap strikes: what the font's header says. */
    int pixel_height;            /* the cell: ascent + descent */
    int ascent, internal_leading, external_leading;
    int avg_width, max_width, weight;
    int first_char, last_char;   /* the characters the strike has */
    int default_char;            /* drawn for characters it does not have */
    int break_char;
    int pitch_and_family, char_set;
    int resolution_x, resolution_y;
};

/* What a font request resolves to: a face and, for bitmap faces, whether
 * bold is made by overstriking a face that is not bold of its own. */
struct W16FaceChoice {
    int face;                    /* index for w16_font_face */
    bool embolden;
};

/* The face a request is drawn with: the named Windows bitmap font when one
 * of its strikes has the size asked for (a negative height is the character
 * height, a positive one the cell height, as CreateFont takes them), else
 * DejaVu Sans (Bold from weight 600). */
W16FaceChoice w16_font_choose_face(const char *name, int height, bool bold);
/* A face by index; NULL for an index that names none. */
W16FontFace *w16_font_face(int index);
/* The FreeType library the faces belong to (NULL when it could not start). */
FT_Library w16_font_library(void);
/* Closes every face and the library, so that the next request looks for
 * the font files again. */
void w16_font_faces_reset(void);

#endif
