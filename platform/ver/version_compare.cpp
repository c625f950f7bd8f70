/*
 * version_compare.cpp: decides whether a new copy of a file may replace the
 * copy in use, from their version resources.
 *
 * The new file is refused when it is older than the copy in use (equal
 * versions are installed), when the two are meant for different languages
 * or code pages, or when they are different kinds of file (an application
 * against a DLL, a driver against a font). Every refusal carries VIF_MISMATCH
 * as well, so a caller that asks its user "install anyway?" on VIF_MISMATCH
 * and then calls again with VIFF_FORCEINSTALL sees every refusal.
 */
#include "version_internal.h"

/* A language-neutral resource (language 0) suits every language. */
#define LANGUAGE_NEUTRAL 0

DWORD w16_ver_compare(const W16VersionInfo *new_file, const W16VersionInfo *in_use)
{
    DWORD refused = 0;
    uint64_t new_version = ((uint64_t)new_file->file_version_ms << 32) | new_file->file_version_ls;
    uint64_t old_version = ((uint64_t)in_use->file_version_ms << 32) | in_use->file_version_ls;
    if (new_version < old_version)
        refused |= VIF_SRCOLD;
    if (new_file->has_translation && in_use->has_translation) {
        if (new_file->language != in_use->language && new_file->language != LANGUAGE_NEUTRAL &&
            in_use->language != LANGUAGE_NEUTRAL)
            refused |= VIF_DIFFLANG;
        if (new_file->code_page != in_use->code_page)
            refused |= VIF_DIFFCODEPG;
    }
    if (new_file->file_type != in_use->file_type)
        refused |= VIF_DIFFTYPE;
    if (refused)
        refused |= VIF_MISMATCH;
    return refused;
}
