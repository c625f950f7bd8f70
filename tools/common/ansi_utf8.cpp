/*
 * ansi_utf8.cpp: code page 1252 to UTF-8, through the platform's own table
 * of the code page (the same characters the installer draws).
 */
#include "ansi_utf8.h"

#include "platform/codepage.h"

std::string ansi_to_utf8(const std::string &ansi) { return w16_cp_to_utf8(ansi); }
