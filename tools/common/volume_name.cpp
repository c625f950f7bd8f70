/*
 * volume_name.cpp: volume file names from the program file's name.
 */
#include "volume_name.h"

#include <cstdio>

#include "core/script_format.h"

std::string volume_file_path(const std::string &program_path, int number)
{
    size_t slash = program_path.find_last_of('/');
    size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    if (program_path.size() - name_start < 3)
        return std::string();
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, VOLUME_NAME_FORMAT, number);
    return program_path.substr(0, program_path.size() - 3) + suffix;
}
