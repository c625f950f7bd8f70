/*
 * listing_json.h: the listing, and with --test the test, as one JSON
 * document (schema: docs/install16-list.schema.json).
 *
 * The document always decodes every member, so it carries each member's
 * decoder result and decoded size; with --sha256 also the SHA-256 of the
 * script and of every member that decodes. Script strings are Windows ANSI
 * and appear as UTF-8 (code page 1252, each byte one character). The layout
 * of the document is kept stable: fields may be added in later versions,
 * none is renamed or removed while "format_version" stays 1.
 */
#ifndef I16_TOOLS_LISTING_JSON_H
#define I16_TOOLS_LISTING_JSON_H

#include <cstdio>

#include "listing.h"

struct JsonOptions {
    bool test = false;                     /* "mode": "test", and the exit code of --test */
    TestOptions test_options;
};

/* Prints the document; returns the exit code that the listing (or, with
 * test set, the test) would have. */
int print_json(const Installer &installer, FILE *out, const JsonOptions &options);

#endif
