/*
 * program_file.cpp: the program file as the run knows it beyond its path:
 * whether it is an installer file the bare program was given, and where
 * the program found its archive in it.
 *
 * An installer built by install16-pack is a program of its own, run as any
 * program is. An installer file given to the bare program (install16 FILE)
 * is data from elsewhere, whose run is held to what such data may do
 * (containment.cpp). Where the archive lies the program tells once it has
 * opened the file; the trace has it as the installer line, from which the
 * run report takes the installer's archive.
 */
#include "kernel_internal.h"
#include "../trace.h"

static bool file_given;

void w16_set_program_file_given(bool given) { file_given = given; }

bool w16_program_file_given(void) { return file_given; }

void w16_program_archive(LPCSTR how, DWORD offset)
{
    w16_trace("installer path=%s run_as=%s archive=%s offset=%lu",
              w16_quote(w16_module_dos_path().c_str()).c_str(), file_given ? "file" : "program",
              how ? how : "", (unsigned long)offset);
}
