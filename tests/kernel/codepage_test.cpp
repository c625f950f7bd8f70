/*
 * codepage_test.cpp: the six code pages, their letters' case, UTF-8 both
 * ways, host names, the setting and the guess from a script's texts.
 */
#include "platform/codepage.h"
#include "platform/trace.h"
#include "platform/windows.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

/* Every test leaves the run's page as it found it: 1252. */
class CodePageTest : public ::testing::Test {
protected:
    void TearDown() override { w16_codepage_choose(W16_CODEPAGE_DEFAULT, "default", ""); }
    static void use(int page) { w16_codepage_choose(page, "setting", ""); }
};

}  // namespace

TEST_F(CodePageTest, BytesAreTheChartsCharacters)
{
    struct Case {
        int page;
        unsigned char byte;
        uint32_t character;
    } cases[] = {
        {1252, 0x41, 0x41},   {1252, 0x0A, 0x0A},   {1252, 0x80, 0x20AC}, {1252, 0x85, 0x2026},
        {1252, 0x8A, 0x0160}, {1252, 0x92, 0x2019}, {1252, 0x9F, 0x0178}, {1252, 0xA0, 0xA0},
        {1252, 0xE9, 0xE9},   {1252, 0xFF, 0xFF},   {1250, 0x8A, 0x0160}, {1250, 0xA3, 0x0141},
        {1250, 0xB9, 0x0105}, {1250, 0xEC, 0x011B}, {1250, 0xF8, 0x0159}, {1250, 0xF9, 0x016F},
        {1251, 0x80, 0x0402}, {1251, 0xA8, 0x0401}, {1251, 0xB9, 0x2116}, {1251, 0xC0, 0x0410},
        {1251, 0xFF, 0x044F}, {1253, 0xA2, 0x0386}, {1253, 0xC1, 0x0391}, {1253, 0xF2, 0x03C2},
        {1253, 0xFE, 0x03CE}, {1254, 0xD0, 0x011E}, {1254, 0xDD, 0x0130}, {1254, 0xFD, 0x0131},
        {1254, 0xFE, 0x015F}, {1257, 0xC0, 0x0104}, {1257, 0xD0, 0x0160}, {1257, 0xEB, 0x0117},
        {1257, 0xFB, 0x016B}, {1257, 0xA8, 0x00D8},
    };
    for (const Case &c : cases) {
        use(c.page);
        EXPECT_EQ(w16_cp_to_unicode(c.byte), c.character) << c.page << " " << int(c.byte);
        EXPECT_EQ(w16_cp_from_unicode(c.character), c.byte) << c.page << " " << int(c.byte);
    }
    /* The bytes a chart leaves empty are the private characters U+F700 +
     * byte, of that page only. */
    struct Undefined {
        int page;
        unsigned char byte;
    } undefined[] = {{1252, 0x81}, {1252, 0x9D}, {1250, 0x98}, {1251, 0x98}, {1253, 0xAA},
                     {1253, 0xD2}, {1253, 0xFF}, {1254, 0x8E}, {1257, 0xA1}, {1257, 0xA5}};
    for (const Undefined &u : undefined) {
        use(u.page);
        EXPECT_FALSE(w16_cp_defined(u.byte)) << u.page << " " << int(u.byte);
        EXPECT_EQ(w16_cp_to_unicode(u.byte), 0xF700u + u.byte);
        EXPECT_EQ(w16_cp_from_unicode(0xF700u + u.byte), u.byte);
    }
    use(1252);
    EXPECT_EQ(w16_cp_from_unicode(0xF7E9), -1);    /* 0xE9 is defined: é */
    EXPECT_EQ(w16_cp_from_unicode(0x0081), -1);    /* no C1 control stands for a byte */
    EXPECT_EQ(w16_cp_from_unicode(0x0416), -1);
}

TEST_F(CodePageTest, EveryTextComesBackFromItsUtf8)
{
    std::string all;
    for (int b = 1; b < 256; b++)
        all += (char)b;
    for (int page : w16_codepage_numbers) {
        use(page);
        std::string utf8 = w16_cp_to_utf8(all);
        ASSERT_TRUE(w16_is_utf8(utf8.data(), utf8.size())) << page;
        std::string back, bad;
        ASSERT_TRUE(w16_utf8_to_cp(utf8.data(), utf8.size(), back, &bad)) << page << " " << bad;
        EXPECT_EQ(back, all) << page;
        /* 256 bytes, 256 different characters */
        for (int b = 0; b < 256; b++)
            EXPECT_EQ(w16_cp_from_unicode(w16_cp_to_unicode((unsigned char)b)), b) << page << " " << b;
    }
}

TEST_F(CodePageTest, Utf8ThePageCannotHoldIsRefusedWithTheCharacter)
{
    struct Case {
        int page;
        std::string utf8, bad;
    } cases[] = {
        {1252, "Установка", "'\xD0\xA3' (U+0423)"},
        {1251, "Caf\xC3\xA9", "'\xC3\xA9' (U+00E9)"},
        {1250, "\xC3\xA0 la", "'\xC3\xA0' (U+00E0)"},
        {1252, "Caf\xE9", "the byte 0xE9, which is not UTF-8"},
        {1252, "\xC0\xAF", "the byte 0xC0, which is not UTF-8"},      /* an overlong '/' */
        {1252, "\xED\xA0\x80", "the byte 0xED, which is not UTF-8"},  /* a surrogate */
        {1252, "\xC2\x81", "U+0081"},                                 /* a C1 control, shown by number */
    };
    for (const Case &c : cases) {
        use(c.page);
        std::string out, bad;
        EXPECT_FALSE(w16_utf8_to_cp(c.utf8.data(), c.utf8.size(), out, &bad)) << c.utf8;
        EXPECT_EQ(bad, c.bad) << c.utf8;
    }
    use(1251);
    std::string out, text = "Уст C:\\";
    ASSERT_TRUE(w16_utf8_to_cp(text.data(), text.size(), out));
    EXPECT_EQ(out, "\xD3\xF1\xF2 C:\\");
}

/* Each page folds its own letters: every case form of a letter folds to
 * the same byte, and AnsiUpper, AnsiLower and lstrcmpi follow the page. */
TEST_F(CodePageTest, LettersFoldAsTheirPageHasThem)
{
    for (int page : w16_codepage_numbers) {
        use(page);
        for (int b = 0; b < 256; b++) {
            unsigned char c = (unsigned char)b;
            EXPECT_EQ(w16_cp_fold(w16_cp_upper(c)), w16_cp_fold(c)) << page << " " << b;
            EXPECT_EQ(w16_cp_fold(w16_cp_lower(c)), w16_cp_fold(c)) << page << " " << b;
            if (b < 0x80) {
                EXPECT_EQ(w16_cp_fold(c), (b >= 'a' && b <= 'z') ? b - 32 : b) << page << " " << b;
            }
        }
    }
    struct Pair {
        int page;
        const char *small, *capital;
    } pairs[] = {
        {1252, "caf\xE9 \xFF\x9A", "CAF\xC9 \x9F\x8A"},     /* café ÿš */
        {1250, "\xF8\xB3\xB9\xEC\xF9", "\xD8\xA3\xA5\xCC\xD9"}, /* řłąěů */
        {1251, "\xFF\xB8\x83\xE0", "\xDF\xA8\x81\xC0"},     /* яёѓа */
        {1253, "\xDC\xE1\xF3", "\xA2\xC1\xD3"},             /* άασ */
        {1254, "\xFE\xF0\xE7", "\xDE\xD0\xC7"},             /* şğç */
        {1257, "\xE0\xEB\xFB", "\xC0\xCB\xDB"},             /* ąėū */
    };
    for (const Pair &p : pairs) {
        use(p.page);
        char upper[32], lower[32];
        strcpy(upper, p.small);
        strcpy(lower, p.capital);
        EXPECT_STREQ(AnsiUpper(upper), p.capital) << p.page;
        EXPECT_STREQ(AnsiLower(lower), p.small) << p.page;
        EXPECT_EQ(lstrcmpi(p.small, p.capital), 0) << p.page;
    }
    /* One character in the low byte of a "pointer" with no selector; a DLL
     * finds both under their Windows names. */
    use(1251);
    EXPECT_EQ((uintptr_t)AnsiUpper((LPSTR)(uintptr_t)0xE0), 0xC0u);
    typedef char *(*CaseFunction)(char *);
    CaseFunction exported = reinterpret_cast<CaseFunction>(dlsym(RTLD_DEFAULT, "AnsiLower"));
    ASSERT_NE(exported, nullptr);
    char word[] = "\xC6\xD3\xCA";
    EXPECT_STREQ(exported(word), "\xE6\xF3\xEA");
    /* Greek: both small sigmas; Turkish: the four i. 1252 keeps é apart
     * from e, and µ (which has no capital in 1252) as it is. */
    use(1253);
    EXPECT_EQ(lstrcmpi("\xF2", "\xD3"), 0);
    EXPECT_EQ(lstrcmpi("\xF2", "\xF3"), 0);
    EXPECT_EQ(lstrcmpi("\xB5", "\xCC"), 0);             /* micro sign and mu */
    use(1254);
    EXPECT_EQ(lstrcmpi("i\xFD", "\xDDI"), 0);
    EXPECT_EQ(w16_cp_upper('i'), 'I');
    EXPECT_EQ(w16_cp_lower(0xDD), 'i');
    use(1252);
    EXPECT_NE(lstrcmpi("\xE9", "e"), 0);
    EXPECT_EQ(w16_cp_upper(0xB5), 0xB5);
    EXPECT_NE(lstrcmpi("\xB5", "\xCC"), 0);
}

/* The trace is UTF-8: the program's text through its page, what the page
 * leaves undefined and the control bytes escaped; host text as it is
 * where it is UTF-8, each other byte escaped. */
TEST_F(CodePageTest, TheTraceQuotesTextAsUtf8)
{
    EXPECT_EQ(w16_quote("Caf\xE9 \x81\x80\n\"x\"\\"), "\"Café \\x81€\\n\\\"x\\\"\\\\\"");
    use(1251);
    EXPECT_EQ(w16_quote("C:\\\xCF\xF3\xF2\x98"), "\"C:\\\\Пут\\x98\"");
    EXPECT_EQ(w16_quote_host("/tmp/Жук/\xE9\xC2\x85\t"), "\"/tmp/Жук/\\xE9\\xC2\\x85\\t\"");
    EXPECT_EQ(w16_quote_host(nullptr), "NULL");
}

TEST_F(CodePageTest, HostNamesInThePageOrByteForByte)
{
    struct Case {
        int page;
        std::string host, in_page, key;
    } cases[] = {
        {1252, "README.TXT", "README.TXT", "README.TXT"},
        {1252, "caf\xC3\xA9", "caf\xE9", "CAF\xC9"},                 /* UTF-8 é */
        {1252, "CAF\xC9", "CAF\xC9", "CAF\xC9"},                      /* left by an older program */
        {1252, "\xD0\x96", "\xD0\x96", "\xD0\x96"},                   /* 'Ж': no 1252 form, byte for byte */
        {1251, "\xD0\xB6\xD1\x83\xD0\xBA", "\xE6\xF3\xEA", "\xC6\xD3\xCA"},  /* жук */
        {1252, "\xEF\x9E\x81", "\x81", "\x81"},                       /* U+F781: the undefined 0x81 */
    };
    for (const Case &c : cases) {
        use(c.page);
        std::string in_page, key, dos_key;
        w16_host_name_to_cp(c.host.data(), c.host.size(), in_page);
        w16_host_name_key(c.host.data(), c.host.size(), key);
        w16_cp_name_key(c.in_page.data(), c.in_page.size(), dos_key);
        EXPECT_EQ(in_page, c.in_page) << c.host;
        EXPECT_EQ(key, c.key) << c.host;
        EXPECT_EQ(dos_key, c.key) << c.host;
    }
}

TEST_F(CodePageTest, SettingNamesAPageOrSaysWhyNot)
{
    struct Case {
        const char *value;
        int page;
        const char *problem;
    } cases[] = {
        {"1251", 1251, ""},      {"cp1257", 1257, ""},  {"CP1250", 1250, ""}, {"windows-1253", 1253, ""},
        {"WINDOWS-1254", 1254, ""}, {"auto", W16_CODEPAGE_AUTO, ""}, {"windows-932", -1, "two bytes"},
        {"cp", -1, "no code page"},
        {"932", -1, "two bytes"}, {"950", -1, "two bytes"}, {"437", -1, "no code page"},
        {"1252x", -1, "no code page"}, {"", -1, "no code page"},
    };
    for (const Case &c : cases) {
        std::string problem;
        EXPECT_EQ(w16_codepage_parse(c.value, problem), c.page) << c.value;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.value << ": " << problem;
    }
    unsigned before = w16_codepage_generation();
    use(1252);
    EXPECT_EQ(w16_codepage_generation(), before);   /* the same page again changes nothing */
    use(1253);
    EXPECT_NE(w16_codepage_generation(), before);
    EXPECT_EQ(w16_codepage(), 1253);
    EXPECT_STREQ(w16_codepage_source(), "setting");
}

/* A few sentences of each language, as an installer's title, messages
 * and prompts hold them, in its page. */
struct Sample {
    int page;
    const char *utf8;
};

static const Sample SAMPLES[] = {
    {1252, "Bienvenue dans l'installation de Café Résumé. Ce programme va installer les fichiers sur votre "
           "ordinateur. Choisissez le répertoire où les fichiers seront copiés."},
    {1250, "Vítejte v instalaci programu Účetnictví. Tento program nainstaluje soubory do vašeho počítače. "
           "Zvolte adresář, kam budou soubory zkopírovány."},
    {1251, "Добро пожаловать в программу установки. Эта программа установит файлы на ваш компьютер. "
           "Выберите каталог."},
    {1253, "Καλώς ήρθατε στο πρόγραμμα εγκατάστασης. Επιλέξτε τον κατάλογο όπου θα αντιγραφούν τα αρχεία."},
    {1254, "Kurulum programına hoş geldiniz. Bu program dosyaları bilgisayarınıza yükleyecek. Dosyaların "
           "kopyalanacağı dizini seçin."},
    {1257, "Sveiki atvykę į diegimo programą. Ši programa įdiegs failus į jūsų kompiuterį. Pasirinkite "
           "katalogą, į kurį bus nukopijuoti failai."},
};

TEST_F(CodePageTest, TheLettersOfAFewSentencesNameTheirPage)
{
    for (bool with_uchardet : {false, true}) {
        for (const Sample &s : SAMPLES) {
            use(s.page);
            std::string texts;
            ASSERT_TRUE(w16_utf8_to_cp(s.utf8, strlen(s.utf8), texts)) << s.page;
            texts += '\0';
            texts += "C:\\APP";
            use(1252);
            std::string source, detail;
            EXPECT_EQ(w16_codepage_guess(texts.data(), texts.size(), with_uchardet, source, detail), s.page)
                << s.page << " " << source << " " << detail;
            if (!with_uchardet) {
                EXPECT_EQ(source, "letters");
            }
        }
    }
    std::string source, detail;
    const char ascii[] = "Demo Setup\0Welcome to Demo.\0C:\\DEMO";
    EXPECT_EQ(w16_codepage_guess(ascii, sizeof ascii, true, source, detail), 1252);
    EXPECT_EQ(source, "ascii");
}

/* Text for the terminal: UTF-8 or ASCII, as the locale says, with no
 * control character that could steer the terminal and no undefined byte. */
TEST_F(CodePageTest, TextForATerminalIsItsEncodingWithNothingThatSteersIt)
{
    const char *text = "Caf\xE9 \x80 \x1B[2J\x07\x9B\x81\ttab\r\nnext";
    struct {
        int page;
        const char *lang;
        const char *shown;
    } cases[] = {
        {1252, "C.UTF-8", "Caf\xC3\xA9 \xE2\x82\xAC ?[2J?\xE2\x80\xBA??tab?\nnext"},
        {1252, "en_US.utf8", "Caf\xC3\xA9 \xE2\x82\xAC ?[2J?\xE2\x80\xBA??tab?\nnext"},
        {1252, "C", "Caf? ? ?[2J????tab?\nnext"},
        {1252, "", "Caf? ? ?[2J????tab?\nnext"},
        {1251, "C.UTF-8", "Caf\xD0\xB9 \xD0\x82 ?[2J?\xE2\x80\xBA\xD0\x83?tab?\nnext"},
    };
    for (const auto &c : cases) {
        use(c.page);
        setenv("LANG", c.lang, 1);
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        EXPECT_EQ(c.shown, w16_cp_to_terminal(text, strlen(text))) << c.page << " " << c.lang;
    }
    setenv("LANG", "C", 1);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_TRUE(w16_locale_is_utf8()) << "LC_ALL comes first";
    unsetenv("LC_ALL");
    setenv("LC_CTYPE", "POSIX", 1);
    setenv("LANG", "C.UTF-8", 1);
    EXPECT_FALSE(w16_locale_is_utf8()) << "then LC_CTYPE";
    unsetenv("LC_CTYPE");
}
