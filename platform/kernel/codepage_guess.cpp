/*
 * codepage_guess.cpp: which of the six code pages a script's texts were
 * written in (W16_CODEPAGE=auto, install16-list --codepage auto).
 *
 * Two judges. uchardet, the detector of Debian's desktop applications, is
 * opened with dlopen when it is installed (libuchardet0): it knows the
 * languages of these pages and their other encodings, and its answer is
 * taken as the page of its script (ISO-8859-2 as 1250, KOI8-R as 1251, and
 * so on). Our own check weighs the letters: for every page and each
 * language written in it, how likely the texts' letters are under that
 * language's letter frequencies (accented letters and ASCII alike, a
 * capital less likely than its small letter, a symbol less likely than a
 * letter, a byte the page leaves undefined all but impossible). The most
 * likely page wins.
 *
 * uchardet's page is taken unless our check finds another page far more
 * likely (W16_GUESS_MARGIN): on a few words either judge can be wrong, and
 * uchardet is the more often right, but it takes a short French text for
 * Central European now and then, where the letters tell clearly. Without
 * uchardet, or when it names no character set of these pages, our check
 * decides. Texts of ASCII alone are 1252.
 *
 * Format notes: uchardet's interface is five C functions (new, handle_data,
 * data_end, get_charset, delete); the character set comes back as an
 * upper-case name such as "WINDOWS-1251" or "ISO-8859-7", "ASCII" for
 * plain text, "" when it cannot tell.
 */
#include "kernel_private.h"
#include "../windows.h"

#include <cmath>
#include <cstring>
#include <dlfcn.h>

#include "../codepage.h"

/* How many times as likely (as a natural logarithm) our check must find
 * another page before uchardet's answer is overruled: about 55 times. */
#define W16_GUESS_MARGIN 4.0
/* What uchardet is given at most: far more than any script's texts. */
#define W16_GUESS_UCHARDET_BYTES (1u << 20)

/* ---- uchardet ---------------------------------------------------------- */

typedef void *(*UchardetNew)(void);
typedef int (*UchardetHandleData)(void *, const char *, size_t);
typedef void (*UchardetDataEnd)(void *);
typedef const char *(*UchardetGetCharset)(void *);
typedef void (*UchardetDelete)(void *);

struct Uchardet {
    bool tried;
    bool present;
    UchardetNew create;
    UchardetHandleData handle_data;
    UchardetDataEnd data_end;
    UchardetGetCharset get_charset;
    UchardetDelete destroy;
};

static Uchardet uchardet;

static bool open_uchardet(void)
{
    if (uchardet.tried)
        return uchardet.present;
    uchardet.tried = true;
    void *library = dlopen("libuchardet.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        library = dlopen("libuchardet.so", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    uchardet.create = reinterpret_cast<UchardetNew>(dlsym(library, "uchardet_new"));
    uchardet.handle_data = reinterpret_cast<UchardetHandleData>(dlsym(library, "uchardet_handle_data"));
    uchardet.data_end = reinterpret_cast<UchardetDataEnd>(dlsym(library, "uchardet_data_end"));
    uchardet.get_charset = reinterpret_cast<UchardetGetCharset>(dlsym(library, "uchardet_get_charset"));
    uchardet.destroy = reinterpret_cast<UchardetDelete>(dlsym(library, "uchardet_delete"));
    uchardet.present = uchardet.create && uchardet.handle_data && uchardet.data_end && uchardet.get_charset &&
                       uchardet.destroy;
    if (!uchardet.present)
        dlclose(library);
    return uchardet.present;
}

/* The character set uchardet names for the texts; empty when it is not
 * installed or cannot tell. */
static std::string ask_uchardet(const char *texts, size_t length)
{
    if (!open_uchardet())
        return "";
    void *detector = uchardet.create();
    if (!detector)
        return "";
    uchardet.handle_data(detector, texts, length < W16_GUESS_UCHARDET_BYTES ? length : W16_GUESS_UCHARDET_BYTES);
    uchardet.data_end(detector);
    const char *charset = uchardet.get_charset(detector);
    std::string answer = charset ? charset : "";
    uchardet.destroy(detector);
    return answer;
}

/* The character sets uchardet names, by the page of their script. */
static const struct {
    const char *charset;
    int page;
} CHARSET_PAGES[] = {
    {"WINDOWS-1252", 1252}, {"ISO-8859-1", 1252},      {"ISO-8859-15", 1252},       {"WINDOWS-1250", 1250},
    {"ISO-8859-2", 1250},   {"IBM852", 1250},          {"MAC-CENTRALEUROPE", 1250}, {"WINDOWS-1251", 1251},
    {"ISO-8859-5", 1251},   {"KOI8-R", 1251},          {"KOI8-U", 1251},            {"IBM855", 1251},
    {"IBM866", 1251},       {"MAC-CYRILLIC", 1251},    {"WINDOWS-1253", 1253},      {"ISO-8859-7", 1253},
    {"WINDOWS-1254", 1254}, {"ISO-8859-9", 1254},      {"WINDOWS-1257", 1257},      {"ISO-8859-13", 1257},
    {"ISO-8859-4", 1257},   {"ISO-8859-10", 1257},
};

static int page_of_charset(const std::string &charset)
{
    for (const auto &c : CHARSET_PAGES)
        if (charset == c.charset)
            return c.page;
    return 0;
}

/* ---- The letters --------------------------------------------------------- */

/* A letter of a language and how often it comes, in percent of letters. */
struct LetterShare {
    uint32_t letter;
    float percent;
};

/* A language of one of the pages: its letters beyond ASCII. A language of
 * its own script (Cyrillic, Greek) gives all but W16_GUESS_LATIN_IN_SCRIPT
 * of its letters to them; a Latin one gives its ASCII letters what its
 * other letters leave. */
struct Language {
    int page;
    const char *name;
    bool own_script;
    const LetterShare *letters;
};

#define W16_GUESS_LATIN_IN_SCRIPT 5.0  /* percent of ASCII letters in Cyrillic or Greek texts: names, paths */
#define W16_GUESS_CAPITAL 0.15         /* a capital, against its small letter */
#define W16_GUESS_OTHER_LETTER 1e-4    /* a letter of the page the language does not use */
#define W16_GUESS_SYMBOL 5e-4          /* a character of the page that is no letter */
#define W16_GUESS_UNDEFINED 1e-6       /* a byte the page leaves undefined */

/* English letter frequencies, for the ASCII letters of every language. */
static const float ASCII_PERCENT[26] = {
    8.2f, 1.5f, 2.8f, 4.3f, 12.7f, 2.2f, 2.0f, 6.1f, 7.0f, 0.2f, 0.8f, 4.0f, 2.4f,   /* a-m */
    6.7f, 7.5f, 1.9f, 0.1f, 6.0f,  6.3f, 9.1f, 2.8f, 1.0f, 2.4f, 0.2f, 2.0f, 0.07f,  /* n-z */
};

static const LetterShare FRENCH[] = {{0xE9, 1.94f}, {0xE8, 0.31f}, {0xEA, 0.22f}, {0xE0, 0.49f}, {0xE7, 0.09f},
                                     {0xF9, 0.06f}, {0xE2, 0.05f}, {0xEE, 0.05f}, {0xF4, 0.02f}, {0xFB, 0.06f},
                                     {0xEB, 0.01f}, {0xEF, 0.01f}, {0x153, 0.02f}, {0, 0}};
static const LetterShare GERMAN[] = {{0xE4, 0.58f}, {0xF6, 0.44f}, {0xFC, 0.99f}, {0xDF, 0.31f}, {0, 0}};
static const LetterShare SPANISH[] = {{0xE1, 0.5f}, {0xE9, 0.43f}, {0xED, 0.72f}, {0xF3, 0.83f}, {0xFA, 0.17f},
                                      {0xF1, 0.31f}, {0xFC, 0.02f}, {0xBF, 0.1f}, {0xA1, 0.05f}, {0, 0}};
static const LetterShare ITALIAN[] = {{0xE0, 0.64f}, {0xE8, 0.26f}, {0xE9, 0.05f}, {0xEC, 0.03f},
                                      {0xF2, 0.1f},  {0xF9, 0.17f}, {0, 0}};
static const LetterShare PORTUGUESE[] = {{0xE1, 0.12f}, {0xE2, 0.56f}, {0xE3, 0.73f}, {0xE0, 0.07f}, {0xE7, 0.53f},
                                         {0xE9, 0.34f}, {0xEA, 0.45f}, {0xED, 0.13f}, {0xF3, 0.3f},  {0xF4, 0.64f},
                                         {0xF5, 0.04f}, {0xFA, 0.2f},  {0, 0}};
static const LetterShare DANISH[] = {{0xE6, 0.9f}, {0xF8, 0.9f}, {0xE5, 1.2f}, {0, 0}};
static const LetterShare SWEDISH[] = {{0xE5, 1.3f}, {0xE4, 1.8f}, {0xF6, 1.3f}, {0, 0}};
static const LetterShare FINNISH[] = {{0xE4, 3.6f}, {0xF6, 0.4f}, {0, 0}};
static const LetterShare ICELANDIC[] = {{0xE1, 1.8f}, {0xF0, 4.4f}, {0xE9, 0.6f}, {0xED, 1.5f}, {0xF3, 1.0f},
                                        {0xFA, 0.6f}, {0xFD, 0.2f}, {0xFE, 1.5f}, {0xE6, 0.9f}, {0xF6, 0.8f},
                                        {0, 0}};
static const LetterShare CATALAN[] = {{0xE0, 0.5f}, {0xE8, 0.3f}, {0xE9, 0.3f}, {0xED, 0.2f}, {0xEF, 0.05f},
                                      {0xF2, 0.3f}, {0xF3, 0.2f}, {0xFA, 0.1f}, {0xFC, 0.02f}, {0xE7, 0.2f},
                                      {0, 0}};

static const LetterShare CZECH[] = {{0xE1, 0.87f},  {0x10D, 0.46f}, {0x10F, 0.02f}, {0xE9, 0.63f}, {0x11B, 1.22f},
                                    {0xED, 1.64f},  {0x148, 0.08f}, {0xF3, 0.02f},  {0x159, 0.38f}, {0x161, 0.69f},
                                    {0x165, 0.04f}, {0xFA, 0.05f},  {0x16F, 0.2f},  {0xFD, 1.0f},  {0x17E, 0.72f},
                                    {0, 0}};
static const LetterShare SLOVAK[] = {{0xE1, 2.1f},  {0xE4, 0.1f},  {0x10D, 0.9f},  {0x10F, 0.1f}, {0xE9, 0.8f},
                                     {0xED, 1.5f},  {0x13A, 0.01f}, {0x13E, 0.3f}, {0x148, 0.2f}, {0xF3, 0.2f},
                                     {0xF4, 0.2f},  {0x155, 0.01f}, {0x161, 0.7f}, {0x165, 0.4f}, {0xFA, 0.7f},
                                     {0xFD, 1.1f},  {0x17E, 0.7f},  {0, 0}};
static const LetterShare POLISH[] = {{0x105, 0.99f}, {0x107, 0.4f},  {0x119, 1.11f}, {0x142, 1.82f}, {0x144, 0.2f},
                                     {0xF3, 0.85f},  {0x15B, 0.66f}, {0x17A, 0.06f}, {0x17C, 0.83f}, {0, 0}};
static const LetterShare HUNGARIAN[] = {{0xE1, 3.4f}, {0xE9, 4.2f}, {0xED, 0.6f},  {0xF3, 0.9f}, {0xF6, 0.9f},
                                        {0x151, 0.8f}, {0xFA, 0.3f}, {0xFC, 0.5f}, {0x171, 0.1f}, {0, 0}};
static const LetterShare CROATIAN[] = {{0x10D, 1.1f}, {0x107, 0.6f}, {0x111, 0.2f}, {0x161, 0.9f}, {0x17E, 0.8f},
                                       {0, 0}};
static const LetterShare ROMANIAN[] = {{0x103, 2.6f}, {0xE2, 0.6f}, {0xEE, 1.0f}, {0x15F, 1.3f}, {0x163, 1.0f},
                                       {0, 0}};

static const LetterShare RUSSIAN[] = {
    {0x43E, 10.97f}, {0x435, 8.45f}, {0x430, 8.01f}, {0x438, 7.35f}, {0x43D, 6.7f},  {0x442, 6.26f}, {0x441, 5.47f},
    {0x440, 4.73f},  {0x432, 4.54f}, {0x43B, 4.4f},  {0x43A, 3.49f}, {0x43C, 3.21f}, {0x434, 2.98f}, {0x43F, 2.81f},
    {0x443, 2.62f},  {0x44F, 2.01f}, {0x44B, 1.9f},  {0x44C, 1.74f}, {0x433, 1.7f},  {0x437, 1.65f}, {0x431, 1.59f},
    {0x447, 1.44f},  {0x439, 1.21f}, {0x445, 0.97f}, {0x436, 0.94f}, {0x448, 0.73f}, {0x44E, 0.64f}, {0x446, 0.48f},
    {0x449, 0.36f},  {0x44D, 0.32f}, {0x444, 0.26f}, {0x44A, 0.04f}, {0x451, 0.04f}, {0, 0}};
static const LetterShare UKRAINIAN[] = {
    {0x43E, 9.4f}, {0x430, 8.4f}, {0x43D, 7.0f}, {0x456, 5.5f}, {0x438, 6.1f}, {0x432, 5.4f},  {0x442, 5.2f},
    {0x435, 4.8f}, {0x440, 4.7f}, {0x441, 4.3f}, {0x43A, 3.6f}, {0x43B, 3.6f}, {0x443, 3.3f},  {0x434, 3.1f},
    {0x43C, 3.0f}, {0x43F, 2.8f}, {0x437, 2.2f}, {0x44F, 2.2f}, {0x44C, 1.7f}, {0x433, 1.6f},  {0x431, 1.6f},
    {0x447, 1.2f}, {0x445, 1.1f}, {0x439, 1.0f}, {0x436, 0.9f}, {0x446, 0.9f}, {0x44E, 0.8f},  {0x457, 0.8f},
    {0x454, 0.8f}, {0x448, 0.8f}, {0x444, 0.2f}, {0x449, 0.5f}, {0x491, 0.01f}, {0, 0}};
static const LetterShare BULGARIAN[] = {
    {0x430, 9.8f}, {0x43E, 8.8f}, {0x435, 8.0f}, {0x438, 7.8f}, {0x43D, 7.4f}, {0x442, 7.3f}, {0x440, 5.1f},
    {0x441, 4.9f}, {0x432, 4.6f}, {0x43B, 3.7f}, {0x43A, 3.6f}, {0x434, 3.3f}, {0x43F, 3.2f}, {0x43C, 2.9f},
    {0x44A, 2.6f}, {0x437, 2.1f}, {0x443, 1.9f}, {0x44F, 1.9f}, {0x433, 1.7f}, {0x431, 1.4f}, {0x447, 1.4f},
    {0x439, 0.9f}, {0x445, 0.8f}, {0x436, 0.8f}, {0x448, 0.6f}, {0x446, 0.6f}, {0x449, 0.4f}, {0x444, 0.3f},
    {0x44E, 0.2f}, {0x44C, 0.04f}, {0, 0}};
static const LetterShare SERBIAN[] = {
    {0x430, 11.0f}, {0x438, 9.5f}, {0x43E, 9.0f}, {0x435, 8.8f}, {0x43D, 6.0f}, {0x441, 5.0f}, {0x440, 4.8f},
    {0x442, 4.5f},  {0x458, 4.4f}, {0x432, 3.6f}, {0x434, 3.4f}, {0x43A, 3.4f}, {0x443, 3.3f}, {0x43B, 3.0f},
    {0x43F, 2.9f},  {0x43C, 2.9f}, {0x437, 1.8f}, {0x433, 1.6f}, {0x431, 1.5f}, {0x447, 1.2f}, {0x45B, 1.0f},
    {0x448, 0.9f},  {0x45A, 0.5f}, {0x446, 0.8f}, {0x436, 0.7f}, {0x445, 0.6f}, {0x459, 0.4f}, {0x452, 0.1f},
    {0x45F, 0.1f},  {0x444, 0.2f}, {0, 0}};

static const LetterShare GREEK[] = {
    {0x3B1, 11.0f}, {0x3BF, 9.5f}, {0x3B9, 7.6f}, {0x3B5, 7.8f}, {0x3C4, 7.8f}, {0x3BD, 6.5f},  {0x3C3, 4.0f},
    {0x3C2, 2.4f},  {0x3B7, 4.3f}, {0x3C1, 4.6f}, {0x3BA, 4.3f}, {0x3C0, 4.0f}, {0x3C5, 4.0f},  {0x3BC, 3.2f},
    {0x3BB, 2.8f},  {0x3C9, 1.8f}, {0x3B3, 1.9f}, {0x3B4, 1.7f}, {0x3B8, 1.2f}, {0x3C7, 1.1f},  {0x3C6, 0.8f},
    {0x3B2, 0.6f},  {0x3BE, 0.4f}, {0x3C8, 0.1f}, {0x3B6, 0.4f}, {0x3AC, 2.0f}, {0x3AD, 1.6f},  {0x3AE, 1.2f},
    {0x3AF, 1.9f},  {0x3CC, 2.0f}, {0x3CD, 1.0f}, {0x3CE, 0.6f}, {0x3CA, 0.1f}, {0x3CB, 0.05f}, {0x390, 0.02f},
    {0x3B0, 0.01f}, {0, 0}};

static const LetterShare TURKISH[] = {{0x131, 5.1f}, {0x15F, 1.78f}, {0x11F, 1.1f}, {0xE7, 1.15f},
                                      {0xF6, 0.78f}, {0xFC, 1.85f},  {0xE2, 0.05f}, {0, 0}};

static const LetterShare LITHUANIAN[] = {{0x105, 0.6f}, {0x10D, 0.5f}, {0x119, 0.2f}, {0x117, 1.5f}, {0x12F, 1.0f},
                                         {0x161, 1.2f}, {0x173, 1.2f}, {0x16B, 0.5f}, {0x17E, 0.8f}, {0, 0}};
static const LetterShare LATVIAN[] = {{0x101, 4.5f}, {0x10D, 0.3f}, {0x113, 1.7f}, {0x123, 0.1f}, {0x12B, 1.4f},
                                      {0x137, 0.2f}, {0x13C, 0.5f}, {0x146, 0.4f}, {0x161, 1.4f}, {0x16B, 0.5f},
                                      {0x17E, 0.2f}, {0, 0}};
static const LetterShare ESTONIAN[] = {{0xE4, 1.0f}, {0xF5, 0.8f},   {0xF6, 0.1f},
                                       {0xFC, 0.6f}, {0x161, 0.01f}, {0x17E, 0.01f}, {0, 0}};

static const Language LANGUAGES[] = {
    {1252, "French", false, FRENCH},        {1252, "German", false, GERMAN},
    {1252, "Spanish", false, SPANISH},      {1252, "Italian", false, ITALIAN},
    {1252, "Portuguese", false, PORTUGUESE}, {1252, "Danish", false, DANISH},
    {1252, "Swedish", false, SWEDISH},      {1252, "Finnish", false, FINNISH},
    {1252, "Icelandic", false, ICELANDIC},  {1252, "Catalan", false, CATALAN},
    {1250, "Czech", false, CZECH},          {1250, "Slovak", false, SLOVAK},
    {1250, "Polish", false, POLISH},        {1250, "Hungarian", false, HUNGARIAN},
    {1250, "Croatian", false, CROATIAN},    {1250, "Romanian", false, ROMANIAN},
    {1251, "Russian", true, RUSSIAN},       {1251, "Ukrainian", true, UKRAINIAN},
    {1251, "Bulgarian", true, BULGARIAN},   {1251, "Serbian", true, SERBIAN},
    {1253, "Greek", true, GREEK},           {1254, "Turkish", false, TURKISH},
    {1257, "Lithuanian", false, LITHUANIAN}, {1257, "Latvian", false, LATVIAN},
    {1257, "Estonian", false, ESTONIAN},
};

static double share_of(const LetterShare *letters, uint32_t letter)
{
    for (const LetterShare *l = letters; l->letter; l++)
        if (l->letter == letter)
            return l->percent / 100.0;
    return 0;
}

/* Whether a character counts as a letter: it has a case, or is one of the
 * few small letters without a capital (sharp s, Greek iota and upsilon
 * with dialytika and tonos). */
static bool is_letter(uint32_t c)
{
    return w16_unicode_lower(c) != c || w16_unicode_upper(c) != c || c == 0xDF || c == 0x390 || c == 0x3B0;
}

/* The log-likelihood of the byte counts under one language of its page. */
static double language_score(const Language &language, const unsigned long counts[256])
{
    double own_total = 0;
    for (const LetterShare *l = language.letters; l->letter; l++)
        own_total += l->percent / 100.0;
    double latin = language.own_script ? W16_GUESS_LATIN_IN_SCRIPT / 100.0 : 1.0 - own_total;
    double ascii_total = 0;
    for (float f : ASCII_PERCENT)
        ascii_total += f;
    double score = 0;
    for (int b = 0; b < 256; b++) {
        if (counts[b] == 0)
            continue;
        uint32_t c = w16_cp_character_in(language.page, (unsigned char)b);
        uint32_t small = w16_unicode_lower(c);
        double share = share_of(language.letters, small);
        double p;
        if (c >= W16_CODEPAGE_PRIVATE_BASE)
            p = W16_GUESS_UNDEFINED;
        else if (small >= 'a' && small <= 'z')
            p = latin * ASCII_PERCENT[small - 'a'] / ascii_total;
        else if (share > 0)
            p = language.own_script ? share / own_total * (1.0 - latin) : share;
        else if (is_letter(c))
            p = W16_GUESS_OTHER_LETTER;
        else if (b < 0x80)
            continue;                    /* ASCII punctuation, digits, blanks: alike in every page */
        else
            p = W16_GUESS_SYMBOL;
        if (small != c)
            p *= W16_GUESS_CAPITAL;
        score += (double)counts[b] * std::log(p);
    }
    return score;
}

int w16_codepage_guess(const char *texts, size_t length, bool use_uchardet, std::string &source,
                       std::string &detail)
{
    unsigned long counts[256] = {};
    bool high = false;
    for (size_t i = 0; i < length; i++) {
        counts[(unsigned char)texts[i]]++;
        high = high || (unsigned char)texts[i] >= 0x80;
    }
    if (!high) {
        source = "ascii";
        detail = "no byte above 0x7F";
        return W16_CODEPAGE_DEFAULT;
    }
    /* Each page scores as its most likely language. */
    double page_scores[W16_CODEPAGE_COUNT];
    const char *page_languages[W16_CODEPAGE_COUNT] = {};
    int best = -1;
    for (int i = 0; i < W16_CODEPAGE_COUNT; i++) {
        for (const Language &l : LANGUAGES) {
            if (l.page != w16_codepage_numbers[i])
                continue;
            double s = language_score(l, counts);
            if (!page_languages[i] || s > page_scores[i]) {
                page_scores[i] = s;
                page_languages[i] = l.name;
            }
        }
        bool wins = best < 0 || page_scores[i] > page_scores[best] ||
                    (page_scores[i] == page_scores[best] && w16_codepage_numbers[i] == W16_CODEPAGE_DEFAULT);
        if (wins)
            best = i;
    }
    std::string charset = use_uchardet ? ask_uchardet(texts, length) : "";
    int said = page_of_charset(charset);
    if (said) {
        double said_score = 0;
        for (int i = 0; i < W16_CODEPAGE_COUNT; i++)
            if (w16_codepage_numbers[i] == said)
                said_score = page_scores[i];
        if (page_scores[best] - said_score <= W16_GUESS_MARGIN) {
            source = "uchardet";
            detail = charset;
            return said;
        }
    }
    source = "letters";
    detail = std::string("the letters of ") + page_languages[best];
    if (!charset.empty())
        detail += "; uchardet said " + charset;
    return w16_codepage_numbers[best];
}

BOOL w16_codepage_from_texts_wanted(void) { return w16_codepage_guess_pending() ? TRUE : FALSE; }

void w16_codepage_from_texts(LPCSTR texts, DWORD length)
{
    if (!w16_codepage_guess_pending())
        return;
    std::string source, detail;
    int page = w16_codepage_guess(texts ? texts : "", texts ? length : 0, true, source, detail);
    w16_codepage_choose(page, source.c_str(), detail);
}
