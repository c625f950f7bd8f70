/*
 * code_page_guess.h: the installation script's texts for the code page
 * guess (W16_CODEPAGE=auto).
 */
#ifndef I16_PROGRAM_CODE_PAGE_GUESS_H
#define I16_PROGRAM_CODE_PAGE_GUESS_H

#include "../platform/windows.h"

/* When the platform asks for it, reads the script file from its start and
 * hands its strings over; the file is at its start again afterwards. */
void guess_code_page(HFILE script);

#endif
