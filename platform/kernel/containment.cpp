/*
 * containment.cpp: what an installer file given to the bare program may
 * not do on the host, and what of its files no later run takes for host
 * code.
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
 *
 * What such a run writes stays in the prefix, where a later run, an
 * installer of install16-pack's included, would find it: a Linux library
 * planted as C:\WINDOWS\SYSTEM\CTL3D.DLL, or a stand-in whose bytes a
 * backup copied over (a file written in place keeps its execute bit). So
 * every file whose bytes a contained run writes is marked: a user extended
 * attribute (W16_MARK_ATTRIBUTE) set on it as it is opened for writing,
 * holding the installer that wrote it. The mark goes with the file through
 * a rename and stays as long as the file does, and with its copy in an
 * install record's undo store, and back; a file installed anew over it (a
 * new file renamed into place) has none. In every run, a host
 * program or library that bears the mark is refused as above unless the
 * setting allows it, the stand-ins included. A file system that keeps no
 * such attributes cannot be marked: the first file that cannot be marked
 * leaves W16_UNMARKED_NOTE in the prefix, and while it is there every host
 * program and library on a file system without marks is refused alike.
 */
#include "kernel_internal.h"
#include "kernel_private.h"
#include "../codepage.h"
#include "../trace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#define W16_MARK_ATTRIBUTE "user.install16.installer-file"
#define W16_MARK_VALUE_MAX 1024         /* longer installer paths are cut */
#define W16_UNMARKED_NOTE "unmarked-files"   /* in the prefix, beside drive_c */

/* One kind of host code an installer asks for. */
struct HostCode {
    const char *variable;     /* the setting that allows it */
    const char *event;        /* its trace line */
    const char *what;         /* "program", "library" */
    const char *key;          /* the trace line's field for the DOS path */
    const char *refusal;      /* what stderr says is not done, after the DOS path */
    const char *rule;         /* and why, for a contained run */
    bool told;                /* stderr has had its note */
};

static HostCode host_programs = {"W16_HOST_PROGRAMS", "program-refused", "program", "program", "not started",
                                 "an installer run as a file starts only Windows programs (through Wine) and the "
                                 "stand-ins of Windows' own", false};
static HostCode host_libraries = {"W16_HOST_LIBRARIES", "library-refused", "library", "path", "not loaded",
                                  "an installer run as a file loads none", false};

static bool unmarked_told;      /* stderr has said that a file could not be marked */

/* ---- Marks ---------------------------------------------------------------- */

/* What a mark holds: the installer file of this run. */
static std::string mark_value()
{
    std::string value = w16_module_host_path();
    if (value.empty())
        value = w16_cp_to_utf8(w16_module_dos_path());
    return value.substr(0, W16_MARK_VALUE_MAX);
}

static std::string unmarked_note_path() { return w16_prefix() + "/" W16_UNMARKED_NOTE; }

/* A file this run wrote could not be marked: the note in the prefix says so
 * to later runs, and stderr once to the user. */
static void note_unmarked(int error)
{
    std::string note = unmarked_note_path();
    int fd = open(note.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
        static const char text[] =
            "An installer run as a file (install16 FILE) wrote files in this prefix that could not be\n"
            "marked as its own: the file system keeps no user extended attributes. While this file is\n"
            "here, install16 starts no host program and loads no host library that lies on such a file\n"
            "system unless W16_HOST_PROGRAMS=1 or W16_HOST_LIBRARIES=1 allows it.\n";
        bool whole = write(fd, text, sizeof text - 1) == (ssize_t)(sizeof text - 1);
        close(fd);
        if (!whole)
            unlink(note.c_str());
    }
    if (!unmarked_told) {
        unmarked_told = true;
        fprintf(stderr, "install16: the files this installer writes cannot be marked as its own (%s), so "
                        "host programs and libraries on such file systems are refused in this prefix from now "
                        "on, unless allowed (%s says more)\n",
                strerror(error), note.c_str());
        fflush(stderr);
    }
}

static bool set_mark(int fd, const std::string &value)
{
    if (w16_fault_no_marks()) {
        errno = ENOTSUP;
        return false;
    }
    return fsetxattr(fd, W16_MARK_ATTRIBUTE, value.data(), value.size(), 0) == 0;
}

/* The mark of the file at host_path (the installer that wrote it) when it
 * bears one; false when it bears none. A file system that keeps no marks
 * answers as if each of its files bore one while the prefix's note is
 * there (`installer` then empty). */
static bool read_mark(const std::string &host_path, std::string &installer)
{
    installer.clear();
    char value[W16_MARK_VALUE_MAX];
    ssize_t n = -1;
    if (w16_fault_no_marks())
        errno = ENOTSUP;
    else
        n = getxattr(host_path.c_str(), W16_MARK_ATTRIBUTE, value, sizeof value);
    if (n >= 0) {
        installer.assign(value, (size_t)n);
        return true;
    }
    if (errno == ERANGE)
        return true;
    struct stat st;
    return errno == ENOTSUP && !w16_prefix().empty() && lstat(unmarked_note_path().c_str(), &st) == 0;
}

void w16_mark_written_file(int fd, const char *replaced_host_path)
{
    std::string value;
    if (w16_program_file_given()) {
        value = mark_value();
    } else {
        /* A whole file written anew in place of a marked one keeps its mark. */
        if (!replaced_host_path || !read_mark(replaced_host_path, value) || value.empty())
            return;
    }
    if (!set_mark(fd, value) && w16_program_file_given())
        note_unmarked(errno);
}

bool w16_host_file_marked(const std::string &host_path)
{
    std::string installer;
    return read_mark(host_path, installer);
}

void w16_copy_installer_mark(int from_fd, int to_fd)
{
    char value[W16_MARK_VALUE_MAX];
    ssize_t n = fgetxattr(from_fd, W16_MARK_ATTRIBUTE, value, sizeof value);
    if (n >= 0)
        fsetxattr(to_fd, W16_MARK_ATTRIBUTE, value, (size_t)n, 0);
}

/* ---- Refusals ------------------------------------------------------------- */

static bool refused(HostCode &code, const std::string &dos_path, const std::string &host_path, bool standin)
{
    const char *value = getenv(code.variable);
    if (value && strcmp(value, "1") == 0)
        return false;
    std::string installer;
    bool marked = read_mark(host_path, installer);
    if (!marked && (!w16_program_file_given() || standin))
        return false;
    std::string setting = std::string(code.variable) + "=1";
    if (marked)
        w16_trace("%s %s=%s host=%s allow=%s written_by=%s", code.event, code.key, w16_quote(dos_path.c_str()).c_str(),
                  w16_quote_host(host_path).c_str(), w16_quote_host(setting).c_str(),
                  w16_quote_host(installer).c_str());
    else
        w16_trace("%s %s=%s host=%s allow=%s", code.event, code.key, w16_quote(dos_path.c_str()).c_str(),
                  w16_quote_host(host_path).c_str(), w16_quote_host(setting).c_str());
    if (!code.told) {
        code.told = true;
        std::string why = !marked ? code.rule
                          : installer.empty()
                              ? std::string("it lies where files cannot be marked, and an installer run as a file "
                                            "has written to this prefix")
                              : "an installer run as a file wrote it (" + installer + ")";
        fprintf(stderr, "install16: %s %s: it is a host %s (%s), and %s; set %s to allow it\n",
                w16_cp_to_utf8(dos_path).c_str(), code.refusal, code.what, host_path.c_str(), why.c_str(),
                setting.c_str());
        fflush(stderr);
    }
    return true;
}

bool w16_host_program_refused(const std::string &dos_path, const std::string &host_path, bool standin)
{
    return refused(host_programs, dos_path, host_path, standin);
}

bool w16_host_program_was_refused(void) { return host_programs.told; }

bool w16_host_library_refused(const std::string &dos_path, const std::string &host_path)
{
    return refused(host_libraries, dos_path, host_path, false);
}
