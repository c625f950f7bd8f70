/*
 * test_child.cpp: a tiny host program for the WinExec tests. It writes its
 * arguments, one per line, and its working directory into the file named
 * by its first argument (through a temporary name renamed into place, so
 * the file appears whole).
 */
#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 1;
    std::string part = std::string(argv[1]) + ".part";
    FILE *out = fopen(part.c_str(), "w");
    if (!out)
        return 1;
    for (int i = 2; i < argc; i++)
        fprintf(out, "%s\n", argv[i]);
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd))
        fprintf(out, "cwd=%s\n", cwd);
    fclose(out);
    return rename(part.c_str(), argv[1]) == 0 ? 0 : 1;
}
