/*
 * codepage.h: the Windows ANSI code page of the run, and UTF-8, the
 * encoding of everything the run hands the host.
 *
 * The program's text is 8-bit Windows ANSI: one byte a character, in the
 * code page the installer was written for. A run has one such page
 * (W16_CODEPAGE: 1250, 1251, 1252, 1253, 1254 or 1257, 1252 when unset, or
 * "auto", guessed from the script's texts). Its table maps each of the 256
 * bytes to one Unicode character and back; the bytes a page leaves
 * undefined map to the private-use characters U+F700 + byte, so that every
 * string of bytes has exactly one UTF-8 form and comes back from it
 * unchanged. Bytes below 0x80 are ASCII in every page.
 *
 * Everything that turns the program's bytes into characters uses this
 * table: the fonts, typed characters, the case of letters (lstrcmpi,
 * AnsiUpper, the matching of DOS names), host file names, the trace, the
 * run report, messages on stderr, desktop entries and input files.
 *
 * Ownership: the tables are constant data of platform/kernel/codepage.cpp;
 * the run's page is set once at the start of a run (or by a tool) and, with
 * W16_CODEPAGE=auto, once more when the script's texts have been read.
 * Code that keeps text converted with the page (font faces, name indexes,
 * scripted input) compares w16_codepage_generation() with the value it saw
 * and converts again when the page has changed.
 */
#ifndef W16_CODEPAGE_H
#define W16_CODEPAGE_H

#include <cstddef>
#include <cstdint>
#include <string>

#define W16_CODEPAGE_DEFAULT 1252
#define W16_CODEPAGE_AUTO 0           /* w16_codepage_parse: "auto" */
#define W16_CODEPAGE_COUNT 6
/* A byte the page leaves undefined is the character U+F700 + byte. */
#define W16_CODEPAGE_PRIVATE_BASE 0xF700

/* The pages, in numeric order: 1250, 1251, 1252, 1253, 1254, 1257. */
extern const int w16_codepage_numbers[W16_CODEPAGE_COUNT];
bool w16_codepage_known(int page);
/* The scripts a page is for, as a phrase: "Central European", "Cyrillic"... */
const char *w16_codepage_script(int page);

/* Reads a setting of the page (W16_CODEPAGE, --codepage): a known page, or
 * W16_CODEPAGE_AUTO for "auto"; -1 with a sentence for the user in problem
 * for anything else (a page of more than one byte a character, such as
 * 932, is named as such). */
int w16_codepage_parse(const char *value, std::string &problem);

/* ---- The run's page ------------------------------------------------------ */

int w16_codepage(void);
/* Changes whenever the run's page changes. */
unsigned w16_codepage_generation(void);
/* Makes page the run's page, with where it came from for the trace and the
 * run report ("default", "setting", "option", "uchardet", "letters",
 * "ascii") and what the choice saw (the character set uchardet named, say;
 * may be empty). Writes a codepage trace line. An unknown page is ignored. */
void w16_codepage_choose(int page, const char *source, const std::string &detail);
const char *w16_codepage_source(void);
const std::string &w16_codepage_detail(void);
/* The start of a run: W16_CODEPAGE chooses the page; "auto" keeps 1252
 * until w16_codepage_guess_pending() is answered by a guess. False with
 * the reason when the setting cannot be used. */
bool w16_codepage_from_setting(std::string &problem);
/* W16_CODEPAGE=auto asked for a guess that has not been made yet. */
bool w16_codepage_guess_pending(void);

/* Guesses the page of texts (the strings of a script, one after the
 * other): uchardet's answer where it names a character set of one of the
 * pages and our check of the letters does not find another page far more
 * likely, else the page our check finds most likely; 1252 for ASCII.
 * source receives "uchardet", "letters" or "ascii", detail what was seen.
 * use_uchardet false leaves uchardet out (for tests). */
int w16_codepage_guess(const char *texts, size_t length, bool use_uchardet, std::string &source,
                       std::string &detail);

/* ---- Characters of the run's page ---------------------------------------- */

/* The Unicode character of a byte (U+F700 + byte where undefined). */
uint32_t w16_cp_to_unicode(unsigned char byte);
/* The byte of a Unicode character, -1 when the page has none. */
int w16_cp_from_unicode(uint32_t code);
/* Whether the page defines the byte (every byte below 0x80 counts). */
bool w16_cp_defined(unsigned char byte);
/* The capital and the small letter of a byte, as Windows' AnsiUpper and
 * AnsiLower give them for the page (the byte itself when it has none). */
unsigned char w16_cp_upper(unsigned char byte);
unsigned char w16_cp_lower(unsigned char byte);
/* The byte names are compared by without regard to case: the capital of
 * the byte's small letter, so that every case form of a letter (the four
 * i of Turkish, the two small sigmas of Greek) folds alike. ASCII folds to
 * A-Z in every page. */
unsigned char w16_cp_fold(unsigned char byte);

/* ---- Text of the run's page and UTF-8 -------------------------------------- */

/* Appends the UTF-8 form of a Unicode character. */
void w16_utf8_append(std::string &out, uint32_t code);
/* The length of the valid UTF-8 sequence at text (at most `length` bytes
 * are looked at) with its character in code; 0 when the bytes there are
 * no UTF-8 (a stray byte, an overlong form, a surrogate, beyond U+10FFFF). */
size_t w16_utf8_next(const char *text, size_t length, uint32_t &code);
bool w16_is_utf8(const char *text, size_t length);

/* Text of the page as UTF-8: every byte one character. ASCII stays as it
 * is, without a copy character by character. */
std::string w16_cp_to_utf8(const char *text, size_t length);
std::string w16_cp_to_utf8(const std::string &text);
/* UTF-8 text in the page. False at the first character the page cannot
 * hold or at bytes that are not UTF-8; `bad`, when given, then describes
 * it ("'Ж' (U+0416)", "the byte 0xC3, which is not UTF-8"). */
bool w16_utf8_to_cp(const char *utf8, size_t length, std::string &out, std::string *bad = nullptr);
/* How a character is named in messages: 'Ж' (U+0416). */
std::string w16_describe_character(uint32_t code);

/* ---- Text for a terminal ----------------------------------------------------- */

/* Whether the host's locale (LC_ALL, else LC_CTYPE, else LANG, as the
 * environment names it) writes UTF-8. */
bool w16_locale_is_utf8(void);
/* Text of the page as a terminal shows it: UTF-8 in a UTF-8 locale, else
 * ASCII with '?' for every other character. Control characters other than
 * the line feed (C1 controls included) and the page's undefined bytes
 * become '?', so that no text of an installer can move the cursor or
 * change the terminal's settings. */
std::string w16_cp_to_terminal(const char *text, size_t length);

/* ---- Host names ------------------------------------------------------------ */

/* A host file name in the page: the page's bytes of a name that is UTF-8
 * and holds only characters of the page, else the name's own bytes (a
 * name an older program left in another encoding is still found, byte for
 * byte). */
void w16_host_name_to_cp(const char *name, size_t length, std::string &out);
/* The key a host name is matched by without regard to case: the fold of
 * its name in the page (w16_cp_fold byte by byte). */
void w16_host_name_key(const char *name, size_t length, std::string &out);
/* The same key for a name of the page (a DOS name). */
void w16_cp_name_key(const char *name, size_t length, std::string &out);

#endif
