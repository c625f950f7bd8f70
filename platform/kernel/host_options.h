/*
 * host_options.h: the two words a Linux user may type to a DOS-style
 * installer before it starts, --help and --version.
 */
#ifndef W16_HOST_OPTIONS_H
#define W16_HOST_OPTIONS_H

/* When the first host argument is exactly "--help" or "--version", prints
 * the help or the version on standard output and returns the exit code (0);
 * otherwise returns -1 and the program starts with its command line as it
 * is. runs_files: the program is the bare one, which runs installer files
 * (its help shows that usage). */
int w16_host_options(int argc, char **argv, bool runs_files);

#endif
