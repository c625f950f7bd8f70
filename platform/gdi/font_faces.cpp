/*
 * font_faces.cpp: which face draws a font. The Windows 3.1 bitmap fonts
 * (System, MS Sans Serif and the others of fonts-wine, read with FreeType
 * from their .fon files) draw the names and sizes they have, pixel for
 * pixel as Windows 3.1 draws them; DejaVu Sans draws every other name and
 * size, scaled.
 *
 * The bitmap fonts are looked for in W16_FONTS, else in the directory
 * fonts-wine installs them to; file names match without regard to case, so
 * a directory holding the fonts of a Windows 3.1 installation serves too
 * (the exact spelling is tried first: the directory is read only when it
 * is not there). Every face is opened when a font first asks for it: a run
 * whose texts all have their bitmap sizes never opens DejaVu Sans.
 * Each family has a file for each code page (fonts-wine's vgasysr.fon is
 * the System font of 1251, and so on); the run's page chooses it. A
 * family whose file is missing is drawn with DejaVu Sans, and the first
 * such family is named once on standard error; one that has no file for
 * the page at all (Fixedsys beyond 1252) is DejaVu without a word.
 *
 * Format notes: a .fon file is a resource-only executable holding one FNT
 * font per size; FreeType opens each as a face of the file with one fixed
 * strike, its glyphs already bitmaps of the full cell height, and a
 * character map of the raw byte codes (here: Windows ANSI of its code
 * page) from the font's first to its last character.
 */
#include "font_faces.h"

#include "../codepage.h"

#include FT_WINFONTS_H
#include FT_MODULE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef W16_FONT_DIR
#define W16_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif
#ifndef W16_BITMAP_FONT_DIR
#define W16_BITMAP_FONT_DIR "/usr/share/wine/fonts"
#endif

/* Two scalable faces, then the strikes of the bitmap families as they are
 * loaded: five families of at most a few sizes each, in one code page or
 * two (the default before W16_CODEPAGE=auto has chosen). */
#define W16_MAX_FACES 64
#define W16_FACE_SANS 0
#define W16_FACE_SANS_BOLD 1
#define W16_MAX_FAMILY_NAMES 2

/* A Windows bitmap font family: its file in each code page (in the order
 * of w16_codepage_numbers: 1250, 1251, 1252, 1253, 1254, 1257; NULL where
 * there is none) and the face names that ask for it (Windows 3.1 maps the
 * older name "Helv" to MS Sans Serif). */
struct BitmapFamily {
    const char *files[W16_CODEPAGE_COUNT];
    const char *names[W16_MAX_FAMILY_NAMES];
};

static const BitmapFamily bitmap_families[] = {
    {{"vgasyse.fon", "vgasysr.fon", "vgasys.fon", "vgasysg.fon", "vgasyst.fon", "vgas1257.fon"}, {"System", NULL}},
    {{"sserifee.fon", "sserifer.fon", "sserife.fon", "sserifeg.fon", "sserifet.fon", "ssee1257.fon"},
     {"MS Sans Serif", "Helv"}},
    {{NULL, NULL, "vgafix.fon", NULL, NULL, NULL}, {"Fixedsys", NULL}},
    {{"couree.fon", "courer.fon", "coure.fon", "coureg.fon", "couret.fon", "coue1257.fon"}, {"Courier", NULL}},
    {{"smallee.fon", "smaller.fon", "smalle.fon", "smalleg.fon", "smallet.fon", "smae1257.fon"},
     {"Small Fonts", NULL}},
};
#define W16_FAMILY_COUNT (int)(sizeof bitmap_families / sizeof bitmap_families[0])

struct FamilyState {
    bool tried;                  /* its file was looked for */
    int first, count;            /* its strikes in the face table */
};

/* The run's code page as an index into a family's files. */
static int page_index(void)
{
    for (int i = 0; i < W16_CODEPAGE_COUNT; i++)
        if (w16_codepage_numbers[i] == w16_codepage())
            return i;
    return 0;
}

static FT_Library ft_library;
static bool library_tried;
static bool scalable_tried[2];   /* DejaVu Sans and Sans Bold were opened (or missed) */
static W16FontFace faces[W16_MAX_FACES];
static int face_count;
static FamilyState families[W16_FAMILY_COUNT][W16_CODEPAGE_COUNT];
static bool fallback_reported;

static void load_scalable(int index, const char *path)
{
    scalable_tried[index] = true;
    W16FontFace &f = faces[index];
    f = W16FontFace();
    f.bold = index == W16_FACE_SANS_BOLD;
    if (ft_library && (FT_New_Face(ft_library, path, 0, &f.ft) != 0 || !FT_IS_SCALABLE(f.ft))) {
        if (f.ft)
            FT_Done_Face(f.ft);
        f.ft = NULL;
    }
}

#if W16_FREETYPE_STATIC
/* FreeType's own modules, by the names its sources give them: they are
 * not in its public headers, and only a static FreeType lets them be named. */
extern "C" const FT_Module_Class sfnt_module_class, tt_driver_class, winfnt_driver_class, ft_raster1_renderer_class;

static void *freetype_alloc(FT_Memory, long size) { return malloc((size_t)size); }
static void freetype_free(FT_Memory, void *block) { free(block); }
static void *freetype_realloc(FT_Memory, long, long size, void *block) { return realloc(block, (size_t)size); }
static FT_MemoryRec_ freetype_memory = {nullptr, freetype_alloc, freetype_free, freetype_realloc};

/* A library with the four modules the faces need: TrueType with the SFNT
 * tables it reads (DejaVu), the Windows FNT driver (the .fon files) and
 * the monochrome rasterizer. FT_Init_FreeType would add every module
 * FreeType was built with, and link them all into the program (450 KB
 * more of the stub). Without FT_Set_Default_Properties, the host's
 * FREETYPE_PROPERTIES cannot change how glyphs are hinted: text is drawn
 * the same on every machine. */
static FT_Library new_library(void)
{
    FT_Library library;
    if (FT_New_Library(&freetype_memory, &library) != 0)
        return NULL;
    const FT_Module_Class *modules[] = {&sfnt_module_class, &tt_driver_class, &winfnt_driver_class,
                                        &ft_raster1_renderer_class};
    for (const FT_Module_Class *m : modules) {
        if (FT_Add_Module(library, m) != 0) {
            FT_Done_Library(library);
            return NULL;
        }
    }
    return library;
}

static void done_library(FT_Library library) { FT_Done_Library(library); }
#else
/* A shared FreeType: every module it was built with. */
static FT_Library new_library(void)
{
    FT_Library library;
    return FT_Init_FreeType(&library) == 0 ? library : NULL;
}

static void done_library(FT_Library library) { FT_Done_FreeType(library); }
#endif

static void start_library(void)
{
    if (library_tried)
        return;
    library_tried = true;
    ft_library = new_library();
    faces[W16_FACE_SANS] = W16FontFace();
    faces[W16_FACE_SANS_BOLD] = W16FontFace();
    face_count = 2;
}

/* Face `index` of the table, the scalable ones opened when first asked for. */
static W16FontFace &face_at(int index)
{
    if (index == W16_FACE_SANS && !scalable_tried[index])
        load_scalable(W16_FACE_SANS, W16_FONT_DIR "/DejaVuSans.ttf");
    else if (index == W16_FACE_SANS_BOLD && !scalable_tried[index])
        load_scalable(W16_FACE_SANS_BOLD, W16_FONT_DIR "/DejaVuSans-Bold.ttf");
    return faces[index];
}

FT_Library w16_font_library(void)
{
    start_library();
    return ft_library;
}

W16FontFace *w16_font_face(int index)
{
    start_library();
    return index >= 0 && index < face_count ? &face_at(index) : NULL;
}

static std::string bitmap_font_dir(void)
{
    const char *dir = getenv("W16_FONTS");
    return dir && *dir ? dir : W16_BITMAP_FONT_DIR;
}

/* The path of `file` in `dir`, its name matched without regard to case;
 * empty when there is none. */
static std::string find_file(const std::string &dir, const char *file)
{
    std::string exact = dir + "/" + file;
    struct stat st;
    if (stat(exact.c_str(), &st) == 0)
        return exact; /* the exact spelling wins */
    DIR *d = opendir(dir.c_str());
    if (!d)
        return "";
    std::string found;
    while (struct dirent *e = readdir(d)) {
        if (strcasecmp(e->d_name, file) == 0) {
            found = dir + "/" + e->d_name;
            if (strcmp(e->d_name, file) == 0)
                break; /* the exact spelling wins */
        }
    }
    closedir(d);
    return found;
}

/* A .fon file mapped whole: every strike of it is a face of the same
 * bytes, so the file is opened and mapped once, not once a strike. The
 * mappings stay until the faces are closed. */
struct FontFile {
    void *data;
    size_t size;
};
static FontFile font_files[W16_FAMILY_COUNT * W16_CODEPAGE_COUNT];
static int font_file_count;

/* The file at `path` mapped; NULL when it cannot be read (or is empty). */
static const FontFile *map_font_file(const std::string &path)
{
    if (font_file_count >= (int)(sizeof font_files / sizeof font_files[0]))
        return NULL;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return NULL;
    struct stat st;
    void *data = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        data = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (data == MAP_FAILED)
        return NULL;
    font_files[font_file_count] = FontFile{data, (size_t)st.st_size};
    return &font_files[font_file_count++];
}

/* Takes face `index` of a .fon file into the table when it is a bitmap
 * font FreeType can size; false when it is not (or the table is full). */
static bool add_strike(const FontFile &file, int index, FT_Long *count)
{
    if (face_count >= W16_MAX_FACES)
        return false;
    FT_Face ft;
    if (FT_New_Memory_Face(ft_library, static_cast<const FT_Byte *>(file.data), (FT_Long)file.size, index, &ft) != 0)
        return false;
    *count = ft->num_faces;
    FT_WinFNT_HeaderRec h;
    if (FT_Get_WinFNT_Header(ft, &h) != 0 || ft->num_fixed_sizes < 1 || ft->num_charmaps < 1 ||
        FT_Select_Size(ft, 0) != 0 || FT_Set_Charmap(ft, ft->charmaps[0]) != 0 || h.pixel_height == 0 ||
        h.ascent > h.pixel_height || h.internal_leading > h.pixel_height || h.last_char < h.first_char) {
        FT_Done_Face(ft);
        return false;
    }
    W16FontFace &f = faces[face_count++];
    f = W16FontFace();
    f.ft = ft;
    f.bitmap = true;
    f.weight = h.weight;
    f.bold = h.weight >= 600;
    f.pixel_height = h.pixel_height;
    f.ascent = h.ascent;
    f.internal_leading = h.internal_leading;
    f.external_leading = h.external_leading;
    f.avg_width = h.avg_width;
    f.max_width = h.max_width;
    f.first_char = h.first_char;
    f.last_char = h.last_char;
    /* The header gives these two as offsets from the first character. */
    f.default_char = (h.first_char + h.default_char) & 0xFF;
    f.break_char = (h.first_char + h.break_char) & 0xFF;
    f.pitch_and_family = h.pitch_and_family;
    f.char_set = h.charset;
    f.resolution_x = h.horizontal_resolution;
    f.resolution_y = h.vertical_resolution;
    return true;
}

/* Loads the strikes of a family in the run's code page once; false when
 * it has none. */
static bool load_family(int family)
{
    int page = page_index();
    FamilyState &s = families[family][page];
    const char *file = bitmap_families[family].files[page];
    if (!s.tried) {
        s.tried = true;
        s.first = face_count;
        std::string dir = bitmap_font_dir();
        std::string path = ft_library && file ? find_file(dir, file) : "";
        const FontFile *mapped = path.empty() ? NULL : map_font_file(path);
        FT_Long count = 1;
        for (FT_Long i = 0; mapped && i < count; i++)
            add_strike(*mapped, (int)i, &count);
        s.count = face_count - s.first;
        if (s.count == 0 && file && !fallback_reported) {
            fallback_reported = true;
            fprintf(stderr,
                    "install16: no Windows 3.1 font %s in %s (package fonts-wine, or set W16_FONTS); "
                    "\"%s\" is drawn with DejaVu Sans\n",
                    file, dir.c_str(), bitmap_families[family].names[0]);
        }
    }
    return s.count > 0;
}

static int family_of(const char *name)
{
    if (!name)
        return -1;
    for (int i = 0; i < W16_FAMILY_COUNT; i++)
        for (const char *n : bitmap_families[i].names)
            if (n && strcasecmp(n, name) == 0)
                return i;
    return -1;
}

W16FaceChoice w16_font_choose_face(const char *name, int height, bool bold)
{
    start_library();
    int family = family_of(name);
    if (family >= 0 && load_family(family)) {
        const FamilyState &s = families[family][page_index()];
        for (int i = s.first; i < s.first + s.count; i++) {
            const W16FontFace &f = faces[i];
            int size = height < 0 ? f.pixel_height - f.internal_leading : f.pixel_height;
            if (size == abs(height))
                return W16FaceChoice{i, bold && !f.bold};
        }
    }
    bool use_bold = bold && face_at(W16_FACE_SANS_BOLD).ft;
    return W16FaceChoice{use_bold ? W16_FACE_SANS_BOLD : W16_FACE_SANS, false};
}

void w16_font_faces_reset(void)
{
    for (int i = 0; i < face_count; i++)
        if (faces[i].ft)
            FT_Done_Face(faces[i].ft);
    if (ft_library)
        done_library(ft_library);
    ft_library = NULL;
    for (int i = 0; i < font_file_count; i++)
        munmap(font_files[i].data, font_files[i].size);
    font_file_count = 0;
    library_tried = false;
    scalable_tried[0] = scalable_tried[1] = false;
    face_count = 0;
    memset(static_cast<void *>(families), 0, sizeof families);
    fallback_reported = false;
}
