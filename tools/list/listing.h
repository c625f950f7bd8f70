/*
 * listing.h: an installer printed in readable form, and its soundness test.
 *
 * What --test can prove, and all it can: the archive's layout holds, the
 * script reads to its end, and every member decodes completely from the
 * bytes within its bounds (a bitmap block also holds together). The archive
 * carries no checksum, so damage that still decodes (a changed byte in a
 * stored block, a literal overwritten with another) is not caught; only a
 * comparison of the decoded members' SHA-256 with a listing of a good copy
 * (--check) catches it.
 */
#ifndef I16_TOOLS_LISTING_H
#define I16_TOOLS_LISTING_H

#include <cstdio>
#include <string>
#include <vector>

#include "known_listing.h"
#include "tools/common/installer_reader.h"

/* Prints the archive summary, the header and every record; returns 0 when
 * everything printed is consistent, 1 when the script or a member's place in
 * the archive is damaged (the damage is printed as "error: ..."). */
int print_listing(const Installer &installer, FILE *out);

/* The layout's damage (errors: what the listing's exit code reflects) and
 * oddities (warnings), in the order the listing prints them. */
void layout_notes(const Installer &installer, std::vector<std::string> &errors, std::vector<std::string> &warnings);

/* One member decoded and judged. */
struct MemberTest {
    size_t record = 0;
    bool placed = false;           /* its bytes lie within the archive */
    int result = 0;                /* TOOL_DECODE_ code, when placed */
    std::vector<uint8_t> decoded;  /* dropped by run_test once judged */
    size_t size = 0;               /* bytes decoded */
    bool sound = false;            /* placed, decoded to its end, a bitmap block that holds together */
    std::string error;             /* why not sound */
    std::string sha256;            /* when asked for */
    int check = CHECK_NOT_ASKED;   /* against a known listing */
    std::string listed_sha256;
};

/* Decodes the member of record `index` (a record with a member). */
void test_member(const Installer &installer, size_t index, bool sha256, MemberTest &test);

struct TestOptions {
    bool sha256 = false;
    const KnownListing *known = nullptr;   /* --check */
};

/* Damage found outside the members: the script, the archive offset field. */
struct TestDamage {
    std::string item;
    std::string message;
};

/* Everything --test finds. */
struct TestReport {
    std::vector<MemberTest> members;       /* one per record with a member, in record order */
    std::vector<TestDamage> damage;        /* what is damaged besides the members */
    std::string script_sha256;
    int script_check = CHECK_NOT_ASKED;
    int damaged = 0;                       /* items counted as damaged, members included */
};

void run_test(const Installer &installer, const TestOptions &options, TestReport &report);

/* The note that --test ends with: what it cannot prove. */
extern const char *const NO_CHECKSUM_NOTE;

/* Decodes the script and every member to its end and names each damaged
 * one with its decoder result; returns 0 when the whole installer is sound. */
int test_installer(const Installer &installer, FILE *out, const TestOptions &options = TestOptions());

/* "1994-03-01" and "12:30:00" from DOS date and time. */
std::string dos_date_text(uint16_t date);
std::string dos_time_text(uint16_t time);

/* How a record's member is named in messages: its destination quoted, or
 * "bitmap". */
std::string member_label(const ScriptRecord &record);

/* The code page the listing reads the script's texts in, and where it came
 * from: "1251 (Cyrillic, as uchardet names it: WINDOWS-1251)". */
std::string code_page_text(void);

#endif
