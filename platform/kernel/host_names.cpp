/*
 * host_names.cpp: the host name of a DOS name, and which of a directory's
 * entries a DOS name finds.
 *
 * A DOS name is text of the run's code page; the host keeps names in
 * UTF-8. Every name the program creates is the UTF-8 form of its DOS name
 * (ASCII as it is), and every host name is read in the page: an entry
 * whose UTF-8 the page holds is that text, any other entry (not UTF-8, as
 * an older install16 or another program may have left it, or of characters
 * the page has not) is its own bytes. A DOS name finds the entries whose
 * name so read folds as it does (w16_cp_fold); of several, the one spelt
 * exactly as the program would create it, else the one whose bytes are
 * the DOS name's own (an entry left in the page's bytes, replaced in
 * place rather than joined by a second spelling), else the smallest in
 * byte order, so that the answer does not depend on the order the host
 * lists them in.
 *
 * A file is replaced by deleting it and renaming the new one to its name.
 * So that an entry whose name is not UTF-8 keeps its name through that, a
 * deletion of one is remembered (the last W16_GIVEN_BACK of them): a name
 * the DOS name's fold then no longer finds in that directory gets the
 * deleted entry's host name back instead of its UTF-8.
 */
#include "kernel_internal.h"
#include "kernel_private.h"
#include "../codepage.h"
#include "../trace.h"

#include <climits>
#include <cstdio>
#include <cstring>

#define W16_GIVEN_BACK 8   /* deletions remembered: an installation replaces one file at a time */

struct GivenBack {
    std::string dir, key, name;   /* the directory's host path, the DOS name's key, the deleted entry */
};
static GivenBack given_back[W16_GIVEN_BACK];
static unsigned given_back_next;

static bool has_high_bytes(const std::string &name)
{
    for (char c : name)
        if ((unsigned char)c >= 0x80)
            return true;
    return false;
}

std::string w16_host_name(const std::string &dos_name) { return w16_cp_to_utf8(dos_name); }

size_t w16_host_name_length(const char *dos_name, size_t length)
{
    size_t n = length;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)dos_name[i];
        if (c >= 0x80)
            n += w16_cp_to_unicode(c) < 0x800 ? 1 : 2;
    }
    return n;
}

void w16_host_name_too_long(const char *dos_name, size_t length)
{
    static bool told;   /* stderr has had its note */
    std::string name(dos_name, length);
    size_t bytes = w16_host_name_length(dos_name, length);
    w16_trace("name-too-long name=%s bytes=%u", w16_quote(name.c_str()).c_str(), (unsigned)bytes);
    if (!told) {
        told = true;
        fprintf(stderr,
                "install16: the name %s cannot be made on the host: it is %u bytes long in UTF-8, and a host name "
                "holds at most %d\n",
                w16_cp_to_utf8(name).c_str(), (unsigned)bytes, NAME_MAX);
        fflush(stderr);
    }
}

void w16_name_match_start(W16NameMatch &match, const std::string &dos_name)
{
    match.dos = dos_name;
    match.host = has_high_bytes(dos_name) ? w16_host_name(dos_name) : dos_name;
    w16_cp_name_key(dos_name.data(), dos_name.size(), match.key);
    match.best.clear();
    match.rank = -1;
}

int w16_name_match_rank(const W16NameMatch &match, const std::string &entry)
{
    if (entry == match.host)
        return W16_MATCH_EXACT;
    if (entry == match.dos)
        return W16_MATCH_BYTES;
    return W16_MATCH_CASE;
}

void w16_name_match_offer(W16NameMatch &match, const char *entry)
{
    size_t length = strlen(entry);
    if (length == match.host.size() && memcmp(entry, match.host.data(), length) == 0) {
        match.best.assign(entry, length);
        match.rank = W16_MATCH_EXACT;
        return;
    }
    if (match.rank == W16_MATCH_EXACT)
        return;
    static std::string key;   /* kept, so that a directory read allocates nothing a name */
    w16_host_name_key(entry, length, key);
    if (key != match.key)
        return;
    int rank = length == match.dos.size() && memcmp(entry, match.dos.data(), length) == 0 ? W16_MATCH_BYTES
                                                                                         : W16_MATCH_CASE;
    if (match.rank < 0 || rank < match.rank || (rank == match.rank && strcmp(entry, match.best.c_str()) < 0)) {
        match.best.assign(entry, length);
        match.rank = rank;
    }
}

void w16_host_name_deleted(const std::string &host_path, const std::string &dos_name)
{
    size_t slash = host_path.find_last_of('/');
    if (slash == std::string::npos)
        return;
    std::string name = host_path.substr(slash + 1), ignored;
    if (w16_utf8_to_cp(name.data(), name.size(), ignored))
        return;   /* a UTF-8 name: the new file takes the UTF-8 of its DOS name, as every new file */
    GivenBack &g = given_back[given_back_next++ % W16_GIVEN_BACK];
    g.dir = host_path.substr(0, slash);
    w16_cp_name_key(dos_name.data(), dos_name.size(), g.key);
    g.name = name;
}

bool w16_host_name_given_back(const std::string &host_dir, const std::string &dos_name, std::string &name)
{
    if (given_back_next == 0)
        return false;
    std::string key;
    w16_cp_name_key(dos_name.data(), dos_name.size(), key);
    for (const GivenBack &g : given_back)
        if (!g.name.empty() && g.dir == host_dir && g.key == key) {
            name = g.name;
            return true;
        }
    return false;
}
