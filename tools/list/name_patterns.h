/*
 * name_patterns.h: choosing members by their DOS path (--include,
 * --exclude).
 *
 * '*' matches any run of characters, backslashes included, '?' any one
 * character; letters A-Z match without regard to case, and '/' in a pattern
 * stands for '\'. A pattern without a backslash also matches a path whose
 * last name it matches, so "*.DLL" and "README.TXT" need no directory.
 */
#ifndef I16_TOOLS_NAME_PATTERNS_H
#define I16_TOOLS_NAME_PATTERNS_H

#include <string>

bool pattern_matches(const std::string &pattern, const std::string &dos_path);

#endif
