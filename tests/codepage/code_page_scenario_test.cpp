/*
 * code_page_scenario_test.cpp: installers of the six code pages, packed by
 * the test suite's packer from UTF-8 manifests (install16-pack --codepage)
 * and run headless with UTF-8 input that types a directory in the
 * installer's language: the host tree, INSTALL.LOG in the page's bytes,
 * the trace, the run report, the menu entries, the prompt's caption in the
 * page's System font; W16_CODEPAGE=auto finding each page; every byte of
 * every page as a DOS name, installed and extracted under the same UTF-8
 * name and found again in every case; and a name left in the page's own
 * bytes replaced where it is.
 *
 * The expected bytes and case forms come from glibc's iconv and towupper,
 * not from the program's own tables, and the expected glyphs from
 * fonts-wine's files read with FreeType.
 */
#include "scenario.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <nlohmann/json.hpp>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cwctype>
#include <dirent.h>
#include <iconv.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using json = nlohmann::json;

/* ---- The oracle: glibc's code pages ---------------------------------------- */

bool convert(const char *to, const char *from, const std::string &in, std::string &out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1)
        return false;
    std::string source = in;
    char *inp = source.data();
    size_t left = source.size();
    std::string buffer(in.size() * 4 + 8, '\0');
    char *outp = buffer.data();
    size_t room = buffer.size();
    bool ok = iconv(cd, &inp, &left, &outp, &room) != (size_t)-1 && left == 0;
    iconv_close(cd);
    if (ok)
        out.assign(buffer.data(), buffer.size() - room);
    return ok;
}

std::string charset(int page) { return "CP" + std::to_string(page); }

/* UTF-8 text in the page's bytes. */
std::string in_page(int page, const std::string &utf8)
{
    std::string out;
    EXPECT_TRUE(convert(charset(page).c_str(), "UTF-8", utf8, out)) << page << " " << utf8;
    return out;
}

/* The character of one byte of the page, U+F700 + byte where the page
 * leaves it undefined (the private form the installer documents). */
uint32_t character_of(int page, unsigned char byte)
{
    std::string utf32;
    if (!convert("UTF-32LE", charset(page).c_str(), std::string(1, (char)byte), utf32) || utf32.size() != 4)
        return 0xF700u + byte;
    return (uint8_t)utf32[0] | (uint8_t)utf32[1] << 8 | (uint8_t)utf32[2] << 16;
}

std::string utf8_of(uint32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xC0 | c >> 6);
        out += (char)(0x80 | (c & 0x3F));
    } else {
        out += (char)(0xE0 | c >> 12);
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
    return out;
}

/* The byte of a character in the page, -1 when it has none. */
int byte_of(int page, uint32_t c)
{
    std::string out;
    if (!convert(charset(page).c_str(), "UTF-8", utf8_of(c), out) || out.size() != 1)
        return -1;
    return (unsigned char)out[0];
}

/* ---- Host helpers ------------------------------------------------------------- */

std::vector<std::string> entries_of(const std::string &dir, const std::string &left_out = "")
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != ".." && e->d_name != left_out)
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string shell_output(const std::string &command, int &status)
{
    std::string out;
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    status = pclose(p);
    return out;
}

std::string key_of(const std::string &content, const std::string &name)
{
    size_t at = content.find("\n" + name + "=");
    if (at == std::string::npos)
        return "";
    at += name.size() + 2;
    return content.substr(at, content.find('\n', at) - at);
}

/* ---- The glyph test ------------------------------------------------------------ */

/* A glyph of a Windows bitmap font file as FreeType draws it: rows of
 * ink (1) and paper (0). */
struct Glyph {
    int width = 0, rows = 0;
    std::vector<uint8_t> ink;
};

bool glyph_of(const std::string &font_file, unsigned char byte, Glyph &g)
{
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face;
    bool ok = FT_New_Face(library, font_file.c_str(), 0, &face) == 0;
    if (ok) {
        ok = face->num_charmaps > 0 && FT_Set_Charmap(face, face->charmaps[0]) == 0 && FT_Select_Size(face, 0) == 0 &&
             FT_Load_Glyph(face, FT_Get_Char_Index(face, byte), FT_LOAD_TARGET_MONO) == 0 &&
             FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0;
        const FT_Bitmap &bm = face->glyph->bitmap;
        if (ok) {
            g.width = (int)bm.width;
            g.rows = (int)bm.rows;
            g.ink.assign((size_t)g.width * g.rows, 0);
            for (int y = 0; y < g.rows; y++)
                for (int x = 0; x < g.width; x++)
                    g.ink[(size_t)y * g.width + x] = (bm.buffer[y * bm.pitch + (x >> 3)] >> (7 - (x & 7))) & 1;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return ok && g.width > 0;
}

/* Whether the picture shows the glyph as an active caption draws text: its
 * ink white, its paper not. */
bool shows_glyph(const Picture &p, const Glyph &g)
{
    const uint32_t WHITE = 0xFFFFFF;
    for (int y0 = 0; y0 + g.rows <= p.height; y0++)
        for (int x0 = 0; x0 + g.width <= p.width; x0++) {
            bool all = true;
            for (int y = 0; y < g.rows && all; y++)
                for (int x = 0; x < g.width && all; x++)
                    all = g.ink[(size_t)y * g.width + x] == (p.at(x0 + x, y0 + y) == WHITE ? 1 : 0);
            if (all)
                return true;
        }
    return false;
}

/* ---- The six installers ------------------------------------------------------------ */

struct Language {
    int page;
    const char *name;
    const char *system_font;     /* fonts-wine's System font of the page */
    const char *title;
    const char *welcome;         /* a few sentences */
    const char *description;
    const char *label;
    const char *directory;       /* typed at the prompt, below C:\ */
    const char *file;
    const char *group, *item;
    const char *glyph;           /* a character of the title that the page's font draws as its own */
};

const Language LANGUAGES[] = {
    {1252, "French", "vgasys.fon", "Installation de Café Résumé",
     "Bienvenue dans l'installation de Café Résumé. Ce programme va installer les fichiers sur votre "
     "ordinateur. Voulez-vous continuer ?",
     "Choisissez le répertoire où les fichiers seront copiés.", "Répertoire :", "CAFÉ", "RÉSUMÉ.TXT",
     "Café Résumé", "Lisez-moi d'abord", "é"},
    {1250, "Czech", "vgasyse.fon", "Instalace programu Účetnictví",
     "Vítejte v instalaci programu Účetnictví. Tento program nainstaluje soubory do vašeho počítače. "
     "Chcete pokračovat?",
     "Zvolte adresář, kam budou soubory zkopírovány.", "Adresář:", "ÚČETNICTVÍ", "PŘEČTĚTE.TXT", "Účetnictví",
     "Přečtěte si", "č"},
    {1251, "Russian", "vgasysr.fon", "Установка программы Редактор",
     "Добро пожаловать в программу установки. Эта программа установит файлы на ваш компьютер. "
     "Продолжить установку?",
     "Выберите каталог, в который будут скопированы файлы.", "Каталог:", "РЕДАКТОР", "ПРОЧТИ.TXT", "Редактор",
     "Прочти меня", "У"},
    {1253, "Greek", "vgasysg.fon", "Εγκατάσταση προγράμματος",
     "Καλώς ήρθατε στο πρόγραμμα εγκατάστασης. Αυτό το πρόγραμμα θα εγκαταστήσει τα αρχεία στον υπολογιστή "
     "σας. Θέλετε να συνεχίσετε;",
     "Επιλέξτε τον κατάλογο όπου θα αντιγραφούν τα αρχεία.", "Κατάλογος:", "ΠΡΟΓΡΑΜΜΑ", "ΔΙΑΒΑΣΤΕ.TXT",
     "Πρόγραμμα", "Διαβάστε με", "γ"},
    {1254, "Turkish", "vgasyst.fon", "Yazılım kurulumu",
     "Kurulum programına hoş geldiniz. Bu program dosyaları bilgisayarınıza yükleyecek. Devam etmek istiyor "
     "musunuz?",
     "Dosyaların kopyalanacağı dizini seçin.", "Dizin:", "ÇALIŞMA", "BENİOKU.TXT", "Yazılım", "Beni oku", "ı"},
    {1257, "Lithuanian", "vgas1257.fon", "Programos įdiegimas",
     "Sveiki atvykę į diegimo programą. Ši programa įdiegs failus į jūsų kompiuterį. Ar norite tęsti?",
     "Pasirinkite katalogą, į kurį bus nukopijuoti failai.", "Katalogas:", "PROGRAMĖLĖ", "ŽINYNAS.TXT",
     "Programėlė", "Žinynas", "į"},
};

std::string manifest_of(const Language &l)
{
    std::string t = l.title;
    return "title \"" + t + "\"\nstatus \"" + t + "\"\npacing off\n"
           "message type=OK caption=\"" + t + "\" text=\"" + l.welcome + "\"\n"
           "prompt flags=DIRECTORY macro=%APPDIR% default=C:\\APP label=\"" + l.label + "\" title=\"" + t +
           "\" description=\"" + l.description + "\"\n"
           "file source=readme.txt dest=%APPDIR%\\" + l.file + "\n"
           "progman-open\n"
           "progman-command command=\"[CreateGroup(" + l.group + ")]\"\n"
           "progman-command command=\"[AddItem(NOTEPAD.EXE %APPDIR%\\\\" + l.file + "," + l.item + ")]\"\n"
           "progman-close\n";
}

std::string input_of(const Language &l)
{
    return std::string("box OK\nsnapshot prompt\ntype \"C:\\\\") + l.directory + "\"\nbutton OK\ndefaults\n";
}

std::string pack(Scenario &s, const Language &l)
{
    s.write_file("readme.txt", std::string("readme ") + l.name + "\r\n");
    std::string installer = s.pack(manifest_of(l), "SETUP.EXE", {"--codepage", std::to_string(l.page)});
    EXPECT_FALSE(installer.empty()) << s.pack_error();
    return installer;
}

RunResult run(Scenario &s, const std::string &installer, const Language &l, const std::string &codepage)
{
    RunOptions o;
    o.input = input_of(l);
    o.environment = {{"W16_CODEPAGE", codepage},
                     {"W16_REPORT", s.root() + "/report.json"},
                     {"W16_DESKTOP_ENTRIES", "1"},
                     {"XDG_DATA_HOME", s.root() + "/data"},
                     {"XDG_CONFIG_HOME", s.root() + "/config"}};
    return s.run(installer, o);
}

json report(Scenario &s) { return json::parse(read_host_file(s.root() + "/report.json")); }

std::string drive_c(Scenario &s) { return s.prefix() + "/drive_c"; }

}  // namespace

TEST(CodePageScenario, EachPageInstallsInItsLanguageAndShowsItInItsFonts)
{
    setlocale(LC_CTYPE, "C.UTF-8");
    for (const Language &l : LANGUAGES) {
        SCOPED_TRACE(l.name);
        Scenario s;   /* a new machine for each language */
        std::string installer = pack(s, l);
        RunResult r = run(s, installer, l, std::to_string(l.page));
        ASSERT_EQ(r.exit_code, STATUS_FINISHED) << r.err << r.trace_text();

        /* The host tree: UTF-8 names. */
        std::string dir = drive_c(s) + "/" + l.directory;
        EXPECT_EQ(read_host_file(dir + "/" + l.file), std::string("readme ") + l.name + "\r\n");
        std::vector<std::string> expected = {"INSTALL.LOG", l.file};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries_of(dir), expected);

        /* INSTALL.LOG in the page's bytes, as Windows writes it. */
        std::string log = read_host_file(dir + "/INSTALL.LOG");
        std::string dos_file = in_page(l.page, std::string("C:\\") + l.directory + "\\" + l.file);
        EXPECT_NE(log.find("File Copy: " + dos_file + "\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Add Icon:  " + in_page(l.page, l.item) + "\r\n"), std::string::npos) << log;

        /* The trace: UTF-8 texts, and the page. */
        EXPECT_EQ(r.events_where("window-text", "window", "class:MIRDInstall").at(0).get("text"), l.title);
        EXPECT_EQ(r.events("msgbox").at(0).get("text"), l.welcome);
        EXPECT_EQ(r.events("codepage").back().get("page"), std::to_string(l.page));
        EXPECT_EQ(r.events("dialog-end").at(0).get("value"), std::string("C:\\") + l.directory);

        /* The report. */
        json rep = report(s);
        EXPECT_EQ(rep["code_page"]["page"], l.page);
        EXPECT_EQ(rep["code_page"]["source"], "setting");
        EXPECT_EQ(rep["boxes"][0]["caption"], l.title);
        EXPECT_EQ(rep["prompts"][0]["value"], std::string("C:\\") + l.directory);
        bool listed = false;
        for (const json &f : rep["files"])
            listed = listed || (f["dos_path"] == std::string("C:\\") + l.directory + "\\" + l.file &&
                                f["host_path"].get<std::string>().find(std::string("/drive_c/") + l.directory + "/" +
                                                                       l.file) != std::string::npos);
        EXPECT_TRUE(listed) << rep["files"].dump();

        /* The menu entries: names and the command line in UTF-8, the page
         * for the launcher. */
        std::string group_name, item_name, exec;
        for (const std::string &d : entries_of(s.root() + "/data/desktop-directories"))
            group_name = key_of(read_host_file(s.root() + "/data/desktop-directories/" + d), "Name");
        std::string items = s.root() + "/data/applications/install16";
        for (const std::string &g : entries_of(items))
            for (const std::string &e : entries_of(items + "/" + g)) {
                std::string entry = read_host_file(items + "/" + g + "/" + e);
                item_name = key_of(entry, "Name");
                exec = key_of(entry, "Exec");
            }
        EXPECT_EQ(group_name, l.group);
        EXPECT_EQ(item_name, l.item);
        EXPECT_EQ(exec.find("--codepage " + std::to_string(l.page)) != std::string::npos, l.page != 1252) << exec;
        EXPECT_NE(exec.find(std::string("NOTEPAD.EXE C:\\\\\\\\") + l.directory + "\\\\\\\\" + l.file),
                  std::string::npos)
            << exec;

        /* The prompt's caption: the title in the page's System font. */
        Picture shot;
        ASSERT_TRUE(read_png(s.snapshots() + "/prompt.png", shot));
        unsigned char byte = (unsigned char)in_page(l.page, l.glyph)[0];
        Glyph own, western;
        std::string fonts = "/usr/share/wine/fonts/";
        if (!glyph_of(fonts + l.system_font, byte, own) || !glyph_of(fonts + "vgasys.fon", byte, western))
            GTEST_SKIP() << "no fonts-wine";
        EXPECT_TRUE(shows_glyph(shot, own)) << l.glyph << " in " << l.system_font;
        if (l.page != 1252) {
            EXPECT_FALSE(shows_glyph(shot, western)) << "the byte as 1252's System font draws it";
        }
    }
}

/* W16_CODEPAGE=auto: the few sentences of each installer tell its page. */
TEST(CodePageScenario, AutoFindsThePageOfEachLanguage)
{
    for (const Language &l : LANGUAGES) {
        SCOPED_TRACE(l.name);
        Scenario s;
        std::string installer = pack(s, l);
        RunResult r = run(s, installer, l, "auto");
        ASSERT_EQ(r.exit_code, STATUS_FINISHED) << r.err;
        json rep = report(s);
        EXPECT_EQ(rep["code_page"]["page"], l.page) << rep["code_page"].dump();
        std::string source = rep["code_page"]["source"];
        EXPECT_TRUE(source == "uchardet" || source == "letters") << source;
        std::vector<TraceLine> pages = r.events("codepage");
        ASSERT_EQ(pages.size(), 2u) << r.trace_text();
        EXPECT_EQ(pages[0].get("page"), "1252") << "until the script is read";
        EXPECT_EQ(pages[1].get("page"), std::to_string(l.page));
        EXPECT_EQ(r.events_where("window-text", "window", "class:MIRDInstall").at(0).get("text"), l.title);
        EXPECT_EQ(read_host_file(drive_c(s) + "/" + l.directory + "/" + l.file),
                  std::string("readme ") + l.name + "\r\n");
    }
    /* A script of ASCII alone is 1252. */
    Scenario s;
    std::string installer = s.pack("title \"Plain Setup\"\npacing off\nmessage type=OK caption=Setup text=\"Welcome.\"\n");
    RunOptions o;
    o.environment = {{"W16_CODEPAGE", "auto"}, {"W16_REPORT", s.root() + "/report.json"}};
    RunResult r = s.run(installer, o);
    EXPECT_EQ(r.exit_code, STATUS_FINISHED) << r.err;
    EXPECT_EQ(report(s)["code_page"], json({{"page", 1252}, {"source", "ascii"}, {"detail", "no byte above 0x7F"}}));
}

/* A character of the input that the page has not ends the run, naming the
 * line, before anything is installed. */
TEST(CodePageScenario, InputThePageCannotHoldIsRefusedNamingItsLine)
{
    Scenario s;
    const Language &russian = LANGUAGES[2];
    std::string installer = pack(s, russian);
    RunOptions o;
    o.input = "box OK\n# a comment may hold anything: Ωμέγα\ntype \"C:\\\\ΠΡΟΓΡΑΜΜΑ\"\nbutton OK\n";
    o.environment = {{"W16_CODEPAGE", "1251"}};
    RunResult r = s.run(installer, o);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("line 3: the character 'Π' (U+03A0) has no form in code page 1251"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.count("msgbox"), 0) << "stopped at the first wait";
}

/* Every byte 0x20-0xFF of every page as a DOS name: it installs to the
 * UTF-8 of the page's character (the private form U+F700 + byte where the
 * page leaves it undefined), install16-list -x writes the same name, and
 * each case form of it finds that file again. */
TEST(CodePageScenario, EveryByteOfEveryPageIsOneHostNameFoundInEveryCase)
{
    setlocale(LC_CTYPE, "C.UTF-8");
    /* What DOS names cannot hold, the separators, and what the packer
     * refuses in names as DOS's short names do. */
    const std::string REFUSED = "\"*+,/:;<=>?[\\]|";
    for (int page : {1250, 1251, 1252, 1253, 1254, 1257}) {
        SCOPED_TRACE(page);
        Scenario s;
        s.write_file("x", "x");
        s.write_file("y", "y");
        std::string first = "pacing off\n", again = "pacing off\n";
        std::vector<int> bytes;
        auto dest = [](int dir, int byte) {
            char text[64];
            snprintf(text, sizeof text, "\"C:\\\\T\\\\%02X\\\\A\\x%02XB\"", dir, byte);
            return std::string(text);
        };
        for (int b = 0x20; b <= 0xFF; b++) {
            if (REFUSED.find((char)b) != std::string::npos || b == 0x7F)
                continue;
            bytes.push_back(b);
            first += "file source=x dest=" + dest(b, b) + "\n";
            uint32_t c = character_of(page, (unsigned char)b);
            for (uint32_t other : {(uint32_t)towupper((wint_t)c), (uint32_t)towlower((wint_t)c)}) {
                int o = other == c ? -1 : byte_of(page, other);
                if (o >= 0 && REFUSED.find((char)o) == std::string::npos)
                    again += "file source=y flags=IF_ABSENT dest=" + dest(b, o) + "\n";
            }
        }
        std::string installer = s.pack(first, "SETUP.EXE", {"--codepage", std::to_string(page)});
        ASSERT_FALSE(installer.empty()) << s.pack_error();
        RunOptions o;
        o.environment = {{"W16_CODEPAGE", std::to_string(page)}};
        RunResult r = s.run(installer, o);
        ASSERT_EQ(r.exit_code, STATUS_FINISHED) << r.err;
        int status = 0;
        std::string out = s.root() + "/out";
        std::string said = shell_output(std::string(I16_LIST) + " --codepage " + std::to_string(page) + " -x -q -d '" +
                                             out + "' '" + installer + "'",
                                         status);
        ASSERT_EQ(status, 0) << said;
        for (int b : bytes) {
            char hex[4];
            snprintf(hex, sizeof hex, "%02X", b);
            std::string name = "A" + utf8_of(character_of(page, (unsigned char)b)) + "B";
            EXPECT_EQ(entries_of(drive_c(s) + "/T/" + hex, "INSTALL.LOG"), std::vector<std::string>{name}) << hex;
            EXPECT_EQ(entries_of(out + "/C/T/" + hex), std::vector<std::string>{name}) << hex;
        }
        /* Each other case of a name finds the file it names: the copies
         * marked IF_ABSENT are skipped, nothing new is made. */
        std::string second = s.pack(again, "AGAIN.EXE", {"--codepage", std::to_string(page)});
        ASSERT_FALSE(second.empty()) << s.pack_error();
        r = s.run(second, o);
        ASSERT_EQ(r.exit_code, STATUS_FINISHED) << r.err;
        for (int b : bytes) {
            char hex[4];
            snprintf(hex, sizeof hex, "%02X", b);
            std::vector<std::string> names = entries_of(drive_c(s) + "/T/" + hex, "INSTALL.LOG");
            ASSERT_EQ(names.size(), 1u) << hex;
            EXPECT_EQ(read_host_file(drive_c(s) + "/T/" + hex + "/" + names[0]), "x") << hex;
        }
    }
}

/* A name an older install16 wrote in the page's bytes (not UTF-8) is found
 * and replaced where it is, never joined by a UTF-8 twin. */
TEST(CodePageScenario, ANameLeftInThePagesBytesIsReplacedInPlace)
{
    Scenario s;
    ASSERT_EQ(mkdir((drive_c(s) + "/CAF\xC9").c_str(), 0755), 0);
    FILE *f = fopen((drive_c(s) + "/CAF\xC9/R\xC9SUM\xC9.TXT").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("old", f);
    fclose(f);
    s.write_file("new.txt", "new");
    std::string installer = s.pack("pacing off\nfile source=new.txt dest=C:\\CAFÉ\\RÉSUMÉ.TXT\n");
    ASSERT_FALSE(installer.empty()) << s.pack_error();
    RunResult r = s.run(installer);
    ASSERT_EQ(r.exit_code, STATUS_FINISHED) << r.err;
    EXPECT_EQ(read_host_file(drive_c(s) + "/CAF\xC9/R\xC9SUM\xC9.TXT"), "new");
    EXPECT_EQ(entries_of(drive_c(s) + "/CAF\xC9"), (std::vector<std::string>{"INSTALL.LOG", "R\xC9SUM\xC9.TXT"}));
    EXPECT_FALSE(host_file_exists(drive_c(s) + "/CAFÉ"));
}

/* A host name holds 255 bytes; a Cyrillic letter takes two of UTF-8. A
 * name that fits installs, one byte over is refused with its reason and
 * never cut to fit, by the installer and by install16-list -x alike. */
TEST(CodePageScenario, ANameLongerThanAHostNameInUtf8IsRefusedNotCut)
{
    Scenario s;
    s.write_file("x", "x");
    std::string fits, over;
    for (int i = 0; i < 125; i++)
        fits += "Ж";
    over = fits + "Ж";
    fits += ".TXT";     /* 254 bytes */
    over += ".TXT";     /* 256 bytes */
    std::string installer = s.pack("pacing off\nfile source=x dest=C:\\LONG\\" + fits + "\nfile source=x dest=C:\\LONG\\" +
                                       over + "\n",
                                   "SETUP.EXE", {"--codepage", "1251"});
    ASSERT_FALSE(installer.empty()) << s.pack_error();
    RunOptions o;
    o.environment = {{"W16_CODEPAGE", "1251"}};
    RunResult r = s.run(installer, o);
    EXPECT_EQ(r.exit_code, STATUS_ABORTED) << r.err;
    EXPECT_NE(r.err.find("install16: the name " + over + " cannot be made on the host: it is 256 bytes long in "
                         "UTF-8, and a host name holds at most 255"),
              std::string::npos)
        << r.err;
    ASSERT_FALSE(r.events("name-too-long").empty()) << r.trace_text();
    EXPECT_EQ(r.events("name-too-long").at(0).get("name"), over);
    EXPECT_EQ(r.events("name-too-long").at(0).get("bytes"), "256");
    EXPECT_EQ(entries_of(drive_c(s) + "/LONG"), (std::vector<std::string>{"INSTALL.LOG", fits}));

    int status = 0;
    std::string out = s.root() + "/out";
    std::string said = shell_output(std::string(I16_LIST) + " --codepage 1251 -x -q -d '" + out + "' '" + installer + "'",
                                    status);
    EXPECT_NE(status, 0) << said;
    EXPECT_NE(said.find("is longer than 255 bytes in UTF-8"), std::string::npos) << said;
    EXPECT_EQ(entries_of(out + "/C/LONG"), std::vector<std::string>{fits});
}
