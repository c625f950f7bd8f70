/*
 * version_reader_test.cpp: the version-resource reader on NE and PE files,
 * on files without a version resource and on damaged files.
 */
#include "platform/ver/version_internal.h"
#include "version_image_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

static int read_bytes(const Bytes &b, W16VersionInfo *info)
{
    return w16_ver_read_memory(b.data(), (DWORD)b.size(), info);
}

struct ReaderCase {
    const char *name;
    bool pe;
    bool pe32_plus;
    unsigned align_shift;
    VersionWanted wanted;
};

static VersionWanted spec_of(uint32_t ms, uint32_t ls, uint32_t type, bool translation, uint16_t language,
                           uint16_t code_page)
{
    VersionWanted s;
    s.version_ms = ms;
    s.version_ls = ls;
    s.file_type = type;
    s.translation = translation;
    s.language = language;
    s.code_page = code_page;
    return s;
}

TEST(VersionReader, ReadsWhatTheResourceSays)
{
    const ReaderCase cases[] = {
        {"NE DLL", false, false, 4, spec_of(version_hi(3, 10), version_lo(0, 103), VFT_DLL, true, 0x0409, 1252)},
        {"NE driver, German", false, false, 9, spec_of(version_hi(1, 2), version_lo(3, 4), VFT_DRV, true, 0x0407, 850)},
        {"NE unit-aligned", false, false, 0, spec_of(version_hi(2, 0), 0, VFT_APP, true, 0x040C, 1252)},
        {"NE without translation", false, false, 4, spec_of(version_hi(5, 1), 7, VFT_FONT, false, 0, 0)},
        {"PE32 DLL", true, false, 0, spec_of(version_hi(4, 0), version_lo(1381, 1), VFT_DLL, true, 0x0409, 1200)},
        {"PE32 app, neutral", true, false, 0, spec_of(version_hi(1, 0), version_lo(0, 0), VFT_APP, true, 0, 1252)},
        {"PE32+ DLL", true, true, 0, spec_of(0xFFFFFFFF, 0xFFFFFFFE, VFT_DLL, true, 0x0411, 932)},
        {"PE without translation", true, false, 0, spec_of(version_hi(6, 1), 2, VFT_APP, false, 0, 0)},
    };
    for (const ReaderCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = c.pe ? pe_image(&c.wanted, c.pe32_plus) : ne_image(&c.wanted, c.align_shift);
        W16VersionInfo info;
        memset(&info, 0x5A, sizeof info);
        ASSERT_EQ(read_bytes(file, &info), W16_VER_OK);
        EXPECT_EQ(info.file_version_ms, c.wanted.version_ms);
        EXPECT_EQ(info.file_version_ls, c.wanted.version_ls);
        EXPECT_EQ(info.file_type, c.wanted.file_type);
        EXPECT_EQ(info.file_os, c.wanted.file_os);
        EXPECT_EQ(info.has_translation, c.wanted.translation);
        if (c.wanted.translation) {
            EXPECT_EQ(info.language, c.wanted.language);
            EXPECT_EQ(info.code_page, c.wanted.code_page);
        }
    }
}

TEST(VersionReader, KeysMatchWithoutRegardToCase)
{
    VersionWanted wanted = spec_of(version_hi(2, 5), 0, VFT_DLL, true, 0x0409, 1252);
    Bytes block = version_block16(wanted);
    /* Rewrite "VarFileInfo" and "Translation" in lower case, as some tools do. */
    for (const char *key : {"VarFileInfo", "Translation"}) {
        size_t length = strlen(key);
        for (size_t i = 0; i + length <= block.size(); i++) {
            if (memcmp(&block[i], key, length) == 0) {
                for (size_t j = 0; j < length; j++)
                    block[i + j] = (uint8_t)tolower(block[i + j]);
            }
        }
    }
    W16VersionInfo info;
    ASSERT_EQ(w16_ver_parse_block16(block.data(), (DWORD)block.size(), &info), W16_VER_OK);
    EXPECT_TRUE(info.has_translation);
    EXPECT_EQ(info.language, 0x0409);
}

TEST(VersionReader, FilesWithoutVersionResource)
{
    Bytes plain_dos(0x200, 0);
    plain_dos[0] = 'M';
    plain_dos[1] = 'Z';
    put32(plain_dos, 0x3C, 0);
    Bytes text(300, 'x');
    Bytes pe_no_resources = pe_image(nullptr);
    put32(pe_no_resources, 0x40 + 24 + 96 + 16, 0); /* resource directory entry emptied */
    put32(pe_no_resources, 0x40 + 24 + 96 + 20, 0);
    Bytes ne_no_resources = ne_image(nullptr);
    put16(ne_no_resources, 0x40 + 0x24, 0x40); /* resource table == resident names: none */
    put16(ne_no_resources, 0x40 + 0x26, 0x40);
    Bytes le = ne_image(nullptr);
    le[0x40] = 'L';

    struct {
        const char *name;
        Bytes file;
    } cases[] = {
        {"empty", Bytes()},
        {"text", text},
        {"plain DOS program", plain_dos},
        {"NE with an icon only", ne_image(nullptr)},
        {"NE without resources", ne_no_resources},
        {"PE with an icon only", pe_image(nullptr)},
        {"PE without resource directory", pe_no_resources},
        {"LE executable", le},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        W16VersionInfo info;
        EXPECT_EQ(read_bytes(c.file, &info), W16_VER_NONE);
    }
}

/* Offsets of fields in the files the builder writes. */
static size_t find_bytes(const Bytes &b, const void *what, size_t length)
{
    for (size_t i = 0; i + length <= b.size(); i++)
        if (memcmp(&b[i], what, length) == 0)
            return i;
    return (size_t)-1;
}

static size_t signature_at(const Bytes &b)
{
    const uint8_t signature[4] = {0xBD, 0x04, 0xEF, 0xFE};
    return find_bytes(b, signature, 4);
}

TEST(VersionReader, DamagedFilesHaveNoVersion)
{
    VersionWanted wanted;
    Bytes ne = ne_image(&wanted);
    Bytes pe = pe_image(&wanted);
    size_t ne_table = 0x80, pe_opt = 0x40 + 24, pe_sections = pe_opt + 0xE0;

    struct Damage {
        const char *name;
        bool pe;
        void (*apply)(Bytes &, size_t table);
    };
    const Damage damages[] = {
        {"new header beyond the file", false, [](Bytes &b, size_t) { put32(b, 0x3C, 0x7FFFFFF0); }},
        {"new header inside the MZ header", false, [](Bytes &b, size_t) { put32(b, 0x3C, 4); }},
        {"NE: signature of the fixed info", false, [](Bytes &b, size_t) { b[signature_at(b)] ^= 1; }},
        {"NE: alignment shift 31", false, [](Bytes &b, size_t t) { put16(b, t, 31); }},
        {"NE: version offset beyond the file", false, [](Bytes &b, size_t t) { put16(b, t + 2 + 20 + 8, 0xFFFF); }},
        {"NE: resource count beyond the table", false, [](Bytes &b, size_t t) { put16(b, t + 2 + 2, 0x7FFF); }},
        {"NE: root block longer than the resource", false,
         [](Bytes &b, size_t) { put16(b, signature_at(b) - 20, 0xFFF0); }},
        {"NE: root block shorter than its header", false, [](Bytes &b, size_t) { put16(b, signature_at(b) - 20, 2); }},
        {"PE: signature of the fixed info", true, [](Bytes &b, size_t) { b[signature_at(b)] ^= 0x80; }},
        {"PE: no data directories", true, [](Bytes &b, size_t t) { put32(b, t + 92, 0); }},
        {"PE: optional header too short", true, [](Bytes &b, size_t) { put16(b, 0x40 + 20, 64); }},
        {"PE: unknown optional header", true, [](Bytes &b, size_t t) { put16(b, t, 0x107); }},
        {"PE: section count beyond the file", true, [](Bytes &b, size_t) { put16(b, 0x40 + 6, 0xFFFF); }},
        {"PE: resource section raw data beyond the file", true,
         [](Bytes &b, size_t t) { put32(b, t + 0xE0 + 40 + 20, 0x7FFFFF00); }},
        {"PE: resource section without raw data", true, [](Bytes &b, size_t t) { put32(b, t + 0xE0 + 40 + 16, 0); }},
        {"PE: resource RVA in no section", true, [](Bytes &b, size_t t) { put32(b, t + 96 + 16, 0x9000); }},
        {"PE: version data RVA beyond its section", true,
         [](Bytes &b, size_t) { put32(b, 0x400 + 16 + 16 + 2 * 48 + 16, 0x2000 + 0x1F0); }},
        {"PE: version data size huge", true, [](Bytes &b, size_t) { put32(b, 0x400 + 16 + 16 + 2 * 48 + 16 + 4, 0xFFFFFFFF); }},
        {"PE: type directory points to itself", true,
         [](Bytes &b, size_t) { put32(b, 0x400 + 16 + 8 + 4, 0x80000000u); }},
    };
    (void)pe_sections;
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.name);
        Bytes file = d.pe ? pe : ne;
        d.apply(file, d.pe ? pe_opt : ne_table);
        W16VersionInfo info;
        EXPECT_EQ(read_bytes(file, &info), W16_VER_NONE);
    }
}

TEST(VersionReader, EveryTruncationIsReadSafely)
{
    VersionWanted wanted;
    for (bool is_pe : {false, true}) {
        Bytes file = is_pe ? pe_image(&wanted) : ne_image(&wanted);
        size_t end = signature_at(file) + 52; /* the fixed info must be whole */
        for (size_t length = 0; length < file.size(); length++) {
            Bytes cut(file.begin(), file.begin() + length);
            W16VersionInfo info;
            int result = read_bytes(cut, &info);
            if (length < end) {
                EXPECT_EQ(result, W16_VER_NONE) << (is_pe ? "PE" : "NE") << " cut at " << length;
            }
        }
    }
}

TEST(VersionReader, RandomMutationsNeverReadOutOfBounds)
{
    /* Each mutated file is read from a buffer of exactly its size, so the
     * sanitizer build catches any read past it. */
    std::mt19937 random(12345);
    VersionWanted wanted;
    const Bytes originals[] = {ne_image(&wanted), ne_image(&wanted, 0), pe_image(&wanted), pe_image(&wanted, true)};
    int read_ok = 0;
    for (const Bytes &original : originals) {
        for (int round = 0; round < 1500; round++) {
            Bytes file = original;
            int changes = 1 + (int)(random() % 8);
            for (int i = 0; i < changes; i++) {
                size_t at = random() % file.size();
                switch (random() % 4) {
                case 0: file[at] = (uint8_t)random(); break;
                case 1: file[at] ^= (uint8_t)(1u << (random() % 8)); break;
                case 2: file[at] = (random() % 2) ? 0xFF : 0x00; break;
                case 3: file.resize(at + 1); break;
                }
            }
            uint8_t *exact = new uint8_t[file.size()];
            memcpy(exact, file.data(), file.size());
            W16VersionInfo info;
            int result = w16_ver_read_memory(exact, (DWORD)file.size(), &info);
            delete[] exact;
            EXPECT_TRUE(result == W16_VER_OK || result == W16_VER_NONE);
            read_ok += result == W16_VER_OK;
        }
    }
    /* Most single-byte damage misses the parts that matter. */
    EXPECT_GT(read_ok, 0);
}

TEST(VersionReader, RandomBlocksParseSafely)
{
    std::mt19937 random(777);
    VersionWanted wanted;
    const Bytes blocks[2] = {version_block16(wanted), version_block32(wanted)};
    for (int layout = 0; layout < 2; layout++) {
        for (int round = 0; round < 3000; round++) {
            Bytes block = blocks[layout];
            for (int i = 0; i < 4; i++)
                block[random() % block.size()] = (uint8_t)random();
            block.resize(random() % (block.size() + 1));
            uint8_t *exact = new uint8_t[block.size() + 1];
            memcpy(exact, block.data(), block.size());
            W16VersionInfo info;
            int result = layout == 0 ? w16_ver_parse_block16(exact, (DWORD)block.size(), &info)
                                     : w16_ver_parse_block32(exact, (DWORD)block.size(), &info);
            delete[] exact;
            EXPECT_TRUE(result == W16_VER_OK || result == W16_VER_NONE);
        }
    }
}
