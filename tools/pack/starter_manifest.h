/*
 * starter_manifest.h: the manifest that install16-pack --init writes for a
 * directory, for the packager to edit.
 *
 * It holds what most installers do: a title, a welcome box, a prompt for
 * the directory to install into (%APPDIR%), a tree record with every file
 * below the directory, and a Program Manager group with an item for each
 * program (.EXE) among them. Names come from the directory's own name
 * ("myapp": "Myapp Setup", C:\MYAPP). The directory is read as the tree
 * record reads it, so a directory the tree refuses gets the same message
 * here, and the manifest written packs as it is.
 */
#ifndef I16_TOOLS_STARTER_MANIFEST_H
#define I16_TOOLS_STARTER_MANIFEST_H

#include <string>

struct StarterManifest {
    std::string text;
    size_t files = 0;
    size_t programs = 0;
};

/* The starter manifest for the host directory `dir`, whose tree record
 * names it as `source` (the path from where the manifest will lie), and
 * whose comment names the manifest `manifest_name` ("" when it has none:
 * standard output). False with a message when the directory cannot be
 * read as a tree. */
bool starter_manifest(const std::string &dir, const std::string &source, const std::string &manifest_name,
                      StarterManifest &out, std::string &error);

/* A value as the manifest reads it back: a bare word when it can be one,
 * else a quoted string with C escapes (\\ for each backslash). */
std::string manifest_value(const std::string &text);

/* How a manifest that lies at `manifest` names the directory `dir`: the
 * path from the manifest's directory ("../src"), or dir itself when it is
 * absolute or the manifest goes to standard output ("-"). */
std::string source_from_manifest(const std::string &dir, const std::string &manifest);

#endif
