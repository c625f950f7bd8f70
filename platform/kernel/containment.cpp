/*
 * containment.cpp: what an installer file given to the bare program may
 * not do on the host.
 *
 * An installer built by install16-pack is a native program: running it
 * trusts it as any program, so it may start host programs and load host
 * libraries as its script says. An installer file given to install16
 * (install16 SETUP.EXE) is data from elsewhere, and through host code it
 * could do all that a program of the user may: a run record's TOUCH Z:\...
 * finds the host's touch on PATH, a call-out loads a Linux library the
 * installer has just copied into C: (loading needs no execute bit), a host
 * ln makes a link through which a later file leaves the prefix. So such a
 * run starts no host program but the stand-ins of Windows' own programs
 * (Windows programs go to Wine, which runs them as Wine always does) and
 * loads no host library, unless the user allows it: W16_HOST_PROGRAMS=1,
 * W16_HOST_LIBRARIES=1. Each refusal leaves a trace line naming the
 * setting; the first of each kind in a run is also told on stderr.
 */
#include "kernel_internal.h"
#include "../codepage.h"
#include "../trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

/* One kind of host code an installer run as a file asks for. */
struct HostCode {
    const char *variable;     /* the setting that allows it */
    const char *event;        /* its trace line */
    const char *what;         /* "program", "library" */
    const char *key;          /* the trace line's field for the DOS path */
    const char *refusal;      /* what stderr says is not done, after the DOS path */
    const char *rule;         /* and why */
    bool told;                /* stderr has had its note */
};

static HostCode host_programs = {"W16_HOST_PROGRAMS", "program-refused", "program", "program", "not started",
                                 "an installer run as a file starts only Windows programs (through Wine) and the "
                                 "stand-ins of Windows' own", false};
static HostCode host_libraries = {"W16_HOST_LIBRARIES", "library-refused", "library", "path", "not loaded",
                                  "an installer run as a file loads none", false};

static bool refused(HostCode &code, const std::string &dos_path, const std::string &host_path)
{
    if (!w16_program_file_given())
        return false;
    const char *value = getenv(code.variable);
    if (value && strcmp(value, "1") == 0)
        return false;
    std::string setting = std::string(code.variable) + "=1";
    w16_trace("%s %s=%s host=%s allow=%s", code.event, code.key, w16_quote(dos_path.c_str()).c_str(),
              w16_quote_host(host_path).c_str(), w16_quote_host(setting).c_str());
    if (!code.told) {
        code.told = true;
        fprintf(stderr, "install16: %s %s: it is a host %s (%s), and %s; set %s to allow it\n",
                w16_cp_to_utf8(dos_path).c_str(), code.refusal, code.what, host_path.c_str(), code.rule,
                setting.c_str());
        fflush(stderr);
    }
    return true;
}

bool w16_host_program_refused(const std::string &dos_path, const std::string &host_path)
{
    return refused(host_programs, dos_path, host_path);
}

bool w16_host_library_refused(const std::string &dos_path, const std::string &host_path)
{
    return refused(host_libraries, dos_path, host_path);
}
