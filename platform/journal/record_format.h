/*
 * record_format.h: the install record as it lies in the prefix, shared by
 * the platform, which writes one for every run that changes the machine,
 * and install16-uninstall, which reads them and undoes what they name.
 *
 *   PREFIX/install16/lock                  installers hold it shared while
 *                                          they record, install16-uninstall
 *                                          exclusive while it works
 *   PREFIX/install16/installs/last         the highest number handed out, so
 *                                          that a forgotten number never
 *                                          comes back
 *   PREFIX/install16/installs/N/record.jsonl   the record of install N
 *   PREFIX/install16/installs/N/undo/M.MODE.PATH   the old content of the
 *                                          path that line M of the record
 *                                          names (its "store" member), the
 *                                          entry's name saying what it keeps
 *                                          (store_name.cpp); undo/M in
 *                                          records of version 1, and where
 *                                          that name would be too long
 *
 * Format notes. A record is JSON Lines: one JSON object per line, each
 * ended by a line feed, appended as the run goes and never rewritten. The
 * first line is the header ({"record": "install16 install record",
 * "version": 2, ...}); every later line has "n", its line number, and
 * "kind". Every line ends with the member "check": the SHA-256 (hex) of
 * the previous line's check (empty for the first line) followed by the
 * line's own bytes up to the comma in front of "check". A record changed
 * after it was written, or cut anywhere but in its last line, no longer
 * checks. Every string holds bytes (Windows ANSI texts, host path names)
 * read as code page 1252: each byte is one character, its five unassigned
 * bytes the C1 controls of the same value, so the bytes come back exactly.
 * docs/install-record.schema.json describes each kind of line.
 */
#ifndef W16_RECORD_FORMAT_H
#define W16_RECORD_FORMAT_H

#include <cstdint>
#include <ctime>
#include <string>

#define W16_RECORD_NAME "install16 install record"
#define W16_RECORD_VERSION 2
#define W16_RECORD_DIR "install16"                 /* below the prefix */
#define W16_RECORD_INSTALLS "install16/installs"
#define W16_RECORD_LOCK "install16/lock"
#define W16_RECORD_LAST "last"
#define W16_RECORD_FILE "record.jsonl"
#define W16_RECORD_UNDO "undo"
#define W16_RECORD_CHECK_MEMBER ",\"check\":\""

/* The formats of the files the platform rewrites whole (a path line's
 * "managed"), so that undoing one change in such a file keeps the others. */
#define W16_MANAGED_INI "ini"
#define W16_MANAGED_REGISTRY "registry"
#define W16_MANAGED_PROGMAN "progman"     /* PROGMAN.INI */
#define W16_MANAGED_GROUP "group"         /* a group file */

/* A JSON string literal (with its quotes) of bytes read as code page 1252. */
std::string w16_record_text(const std::string &bytes);
/* The bytes of a string written by w16_record_text (the UTF-8 of the JSON
 * value, quotes and escapes already taken off); false when it holds a
 * character outside code page 1252. */
bool w16_record_bytes(const std::string &utf8, std::string &bytes);

/* The check of a line: SHA-256 of the previous check and the line's bytes
 * up to its check member, as 64 hex digits. */
std::string w16_record_check(const std::string &previous, const std::string &body);

/* A moment as the record writes it: local time with its offset,
 * "2024-05-01T10:35:20+02:00". */
std::string w16_record_time(time_t moment);

/* The name in undo/ of what line n keeps of `path` (as the record names
 * it), whose mode was `mode`: "N.MODE.PATH"; empty when that is longer than
 * a file name may be. And back: false for a name of another form. */
std::string w16_store_name(long n, int mode, const std::string &path);
bool w16_store_name_parse(const std::string &name, long &n, int &mode, std::string &path);

/* Copies the first `length` bytes (all: -1) of the file open as fd, else
 * of host, to a new file `store`, on the disk before it returns (a clone of
 * the blocks where the file system shares them), with the file's
 * modification time; false with the reason.
 * Undo stores are filled, and emptied again, this way (keep.cpp). */
bool w16_keep_copy(const std::string &host, int fd, int64_t length, const std::string &store, std::string &why);

/* Builds one line: members are added in order, then finish() closes it
 * with its check and the line feed. Values are JSON already, or bytes
 * through text(). */
struct W16RecordLine {
    std::string body = "{";

    void raw(const char *name, const std::string &json);
    void text(const char *name, const std::string &bytes) { raw(name, w16_record_text(bytes)); }
    void number(const char *name, long long value) { raw(name, std::to_string(value)); }
    void word(const char *name, const char *value) { raw(name, std::string("\"") + value + "\""); }
    void flag(const char *name, bool value) { raw(name, value ? "true" : "false"); }
    void null(const char *name) { raw(name, "null"); }
    /* The whole line with its check, and the check itself. */
    std::string finish(const std::string &previous_check, std::string &check) const;
};

#endif
