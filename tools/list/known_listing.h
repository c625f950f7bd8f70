/*
 * known_listing.h: a JSON listing of a good copy (made with --json
 * --sha256), read back for --check, and the comparison of an installer's
 * decoded members with it.
 *
 * Members are paired by record number; a pair counts only when the record
 * kind and, for files, the destination as written are the same, so a
 * listing of another installer is not mistaken for this one's.
 */
#ifndef I16_TOOLS_KNOWN_LISTING_H
#define I16_TOOLS_KNOWN_LISTING_H

#include <cstddef>
#include <map>
#include <string>

#include "tools/common/script_parse.h"

#define CHECK_NOT_ASKED 0
#define CHECK_MATCH 1       /* the same SHA-256 */
#define CHECK_DIFFERS 2     /* another SHA-256: damage that still decodes, or another build */
#define CHECK_NOT_LISTED 3  /* the listing has no such member at that record */
#define CHECK_NO_SUM 4      /* the listing has the member but no SHA-256 for it */

struct KnownMember {
    int opcode = -1;
    std::string destination;   /* a file's destination as written, UTF-8 as the listing holds it */
    std::string sha256;        /* empty when the listing has none */
};

struct KnownListing {
    std::string path;
    std::string script_sha256;
    std::map<size_t, KnownMember> members;   /* by record number */
};

/* Reads a listing ('-': standard input); false with a message. */
bool load_known_listing(const std::string &path, KnownListing &known, std::string &error);

/* Compares the SHA-256 of record `index`'s decoded member; a CHECK_ code,
 * with the listed sum in `listed` when there is one. */
int check_member(const KnownListing &known, size_t index, const ScriptRecord &record, const std::string &sha256,
                 std::string &listed);

/* "match", "differs", "not_listed", "no_sha256". */
const char *check_name(int check);

#endif
