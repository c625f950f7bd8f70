/*
 * name_patterns.cpp: wildcard matching of DOS paths (text of the
 * installer's code page).
 */
#include "name_patterns.h"

#include "platform/codepage.h"

/* Letters fold as the code page folds them; '/' stands for '\\'. */
static char fold(char c)
{
    if (c == '/')
        return '\\';
    return (char)w16_cp_fold((unsigned char)c);
}

/* Glob matching with one backtracking point: the last '*' seen. */
static bool glob(const std::string &p, const std::string &s)
{
    size_t pi = 0, si = 0, star = std::string::npos, resume = 0;
    while (si < s.size()) {
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            resume = si;
        } else if (pi < p.size() && (p[pi] == '?' || fold(p[pi]) == fold(s[si]))) {
            pi++;
            si++;
        } else if (star != std::string::npos) {
            pi = star + 1;
            si = ++resume;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*')
        pi++;
    return pi == p.size();
}

bool pattern_matches(const std::string &pattern, const std::string &dos_path)
{
    if (glob(pattern, dos_path))
        return true;
    if (pattern.find_first_of("\\/") != std::string::npos)
        return false;
    size_t slash = dos_path.find_last_of('\\');
    return slash != std::string::npos && glob(pattern, dos_path.substr(slash + 1));
}
