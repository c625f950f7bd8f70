/*
 * run_report.cpp: the run report (W16_REPORT=FILE), a JSON document of what
 * one run did, written when the run ends. Its schema is docs/run-report.schema.json,
 * described in docs/run-report.md; it is stable.
 *
 * The report is fed from the same places as the trace: every trace line
 * comes here as written (the trace's format is itself stable), and the few
 * facts the trace lacks come through calls of their own (the boxes the
 * program marked as error and outcome boxes, why the headless interface
 * ended a run, the files the run changed). At the end it reads what stands
 * on the host: the installer's and every written file's size, SHA-256 and
 * modification time.
 *
 * Texts are Windows ANSI in the run's code page in the program and UTF-8
 * in the trace and the report. What comes from the trace is UTF-8 but for
 * its \xHH escapes (control bytes, bytes the page leaves undefined), and
 * host paths are UTF-8 but where a name was left in other bytes: every
 * byte that is not UTF-8 is taken through the page's table.
 */
#include "../kernel/kernel_internal.h"
#include "../codepage.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/* One trace line taken apart: the event and its fields. A value written as
 * a bare null or NULL (a null text) has no value. */
struct Fields {
    std::string event;
    std::map<std::string, std::optional<std::string>> values;

    std::optional<std::string> text(const char *key) const
    {
        auto it = values.find(key);
        return it == values.end() ? std::nullopt : it->second;
    }
    std::string str(const char *key) const { return text(key).value_or(""); }
    long number(const char *key) const { return strtol(str(key).c_str(), nullptr, 10); }
};

/* Reads a quoted value starting at line[i] (the opening quote); the trace's
 * escapes are \" \\ \n \r \t and \xHH. */
std::string unquote(const std::string &line, size_t &i)
{
    std::string out;
    i++;
    while (i < line.size() && line[i] != '"') {
        char c = line[i++];
        if (c != '\\' || i >= line.size()) {
            out += c;
            continue;
        }
        char e = line[i++];
        if (e == 'n')
            out += '\n';
        else if (e == 'r')
            out += '\r';
        else if (e == 't')
            out += '\t';
        else if (e == 'x' && i + 1 < line.size() && w16_hex_digit(line[i]) >= 0 && w16_hex_digit(line[i + 1]) >= 0) {
            out += (char)(w16_hex_digit(line[i]) * 16 + w16_hex_digit(line[i + 1]));
            i += 2;
        } else
            out += e;
    }
    if (i < line.size())
        i++;
    return out;
}

Fields parse_line(const std::string &line)
{
    Fields f;
    size_t i = line.find(' ');
    f.event = line.substr(0, i);
    while (i != std::string::npos && i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            i++;
        size_t eq = line.find('=', i);
        if (eq == std::string::npos)
            break;
        std::string key = line.substr(i, eq - i);
        i = eq + 1;
        if (i < line.size() && line[i] == '"') {
            f.values[key] = unquote(line, i);
        } else {
            size_t end = line.find(' ', i);
            std::string bare = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end;
            if (bare == "NULL" || bare == "null")
                f.values[key] = std::nullopt;
            else
                f.values[key] = bare;
        }
    }
    return f;
}

/* ---- What the run did ---- */

struct Prompt {
    int dialog;
    std::string caption;
    std::optional<std::string> macro;
    std::vector<std::pair<long, std::string>> texts;   /* control id, text, as set */
    std::optional<std::string> value;
    long result;
};

struct State {
    bool checked;                /* W16_REPORT looked at */
    std::string path;            /* host path of the report; empty: none asked for */
    std::string command_line;
    std::vector<Fields> boxes, profiles, registry, progman, programs, libraries, unused;
    std::vector<Prompt> prompts;
    std::vector<std::pair<std::string, Fields>> dll_calls;    /* library path, calldll line */
    std::map<std::string, Prompt> open_dialogs;               /* by template number */
    std::set<std::string> modeless;                           /* templates of modeless dialogs */
    std::map<long, std::string> library_paths;                /* by handle */
    long last_library;
    std::optional<std::string> pending_macro;
    std::vector<std::string> errors;
    std::optional<std::string> outcome_box;
    std::optional<std::string> stop_reason;
    std::optional<Fields> installer;                          /* where the program found its archive */
};

State state;

/* The state of the dialog of template `number`, made when first seen. */
Prompt &dialog_state(const std::string &number)
{
    auto it = state.open_dialogs.find(number);
    if (it == state.open_dialogs.end()) {
        Prompt p = Prompt();
        p.dialog = atoi(number.c_str());
        it = state.open_dialogs.emplace(number, p).first;
    }
    return it->second;
}

void take_line(const Fields &f)
{
    const std::string &e = f.event;
    if (e == "msgbox") {
        state.boxes.push_back(f);
    } else if (e == "prompt") {
        state.pending_macro = f.text("macro");
    } else if (e == "dlgitem-text") {
        /* The texts a dialog shows come before its dialog-open line; a
         * modeless one (the progress dialog) is no prompt and keeps none. */
        std::string window = f.str("window");
        if (window.rfind("dialog:", 0) == 0 && !state.modeless.count(window.substr(7)))
            dialog_state(window.substr(7)).texts.emplace_back(f.number("id"), f.str("text"));
    } else if (e == "dialog-open") {
        if (f.str("modal") == "1") {
            Prompt &p = dialog_state(f.str("template"));
            p.caption = f.str("caption");
            p.macro = state.pending_macro;
            state.pending_macro.reset();
        } else {
            state.modeless.insert(f.str("template"));
            state.open_dialogs.erase(f.str("template"));
        }
    } else if (e == "dialog-end") {
        Prompt p = dialog_state(f.str("template"));
        state.open_dialogs.erase(f.str("template"));
        p.value = f.text("value");
        p.result = f.number("result");
        state.prompts.push_back(p);
    } else if (e == "profile") {
        state.profiles.push_back(f);
    } else if (e == "regsetvalue") {
        state.registry.push_back(f);
    } else if (e == "progman") {
        state.progman.push_back(f);
    } else if (e == "winexec") {
        state.programs.push_back(f);
    } else if (e == "loadlibrary") {
        state.libraries.push_back(f);
        if (f.number("result") >= 32)
            state.library_paths[f.number("result")] = f.str("path");
    } else if (e == "getprocaddress") {
        state.last_library = f.number("library");
    } else if (e == "calldll") {
        auto it = state.library_paths.find(state.last_library);
        state.dll_calls.emplace_back(it == state.library_paths.end() ? "" : it->second, f);
    } else if (e == "installer") {
        state.installer = f;
    } else if (e == "input-unused") {
        state.unused.push_back(f);
    }
}

/* ---- JSON ---- */

/* Whether bytes from text[i] form one valid UTF-8 sequence; its length. */
size_t utf8_sequence(const std::string &text, size_t i)
{
    unsigned char c = (unsigned char)text[i];
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || (n == 2 && c < 0xC2) || i + n > text.size())
        return 0;
    for (size_t k = 1; k < n; k++)
        if (((unsigned char)text[i + k] & 0xC0) != 0x80)
            return 0;
    return n;
}

std::string json_escape_utf8(const std::string &utf8)
{
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        } else
            out += (char)c;
    }
    return out + "\"";
}

/* A text of the program (in the run's code page). */
std::string page_text(const std::string &text) { return json_escape_utf8(w16_cp_to_utf8(text)); }

/* UTF-8 text that may hold other bytes (a trace's \xHH escapes, a host
 * name left in the page's bytes): each such byte as the page's character. */
std::string json_text(const std::string &raw)
{
    std::string utf8;
    for (size_t i = 0; i < raw.size();) {
        size_t n = utf8_sequence(raw, i);
        if (n) {
            utf8.append(raw, i, n);
            i += n;
        } else {
            utf8 += w16_cp_to_utf8(raw.data() + i, 1);
            i++;
        }
    }
    return json_escape_utf8(utf8);
}

std::string json_text(const std::optional<std::string> &raw) { return raw ? json_text(*raw) : "null"; }

/* A host path with the links of its directory resolved (the prefix's drive
 * links lead to drive_c and so on), so that it names the file as the host
 * shows it; the file itself may be gone. */
std::string resolved(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return path;
    char dir[PATH_MAX];
    if (!realpath(slash == 0 ? "/" : path.substr(0, slash).c_str(), dir))
        return path;
    std::string out = dir;
    if (out.back() != '/')
        out += '/';
    return out + path.substr(slash + 1);
}

/* A host path, its links resolved. */
std::string host(const std::string &raw) { return json_text(resolved(raw)); }

/* Builds the document with one member per line at the top level and one
 * object per line in arrays, so that it also reads well as text. */
struct Json {
    std::string out;
    bool first_member = true;

    void member(const char *name, const std::string &value)
    {
        out += first_member ? "\n  " : ",\n  ";
        first_member = false;
        out += std::string("\"") + name + "\": " + value;
    }
};

/* An object from name/value pairs, the values already JSON. */
std::string object(const std::vector<std::pair<const char *, std::string>> &members)
{
    std::string out = "{";
    for (size_t i = 0; i < members.size(); i++) {
        if (i)
            out += ", ";
        out += std::string("\"") + members[i].first + "\": " + members[i].second;
    }
    return out + "}";
}

std::string array(const std::vector<std::string> &items)
{
    if (items.empty())
        return "[]";
    std::string out = "[";
    for (size_t i = 0; i < items.size(); i++)
        out += (i ? ",\n    " : "\n    ") + items[i];
    return out + "\n  ]";
}

std::string number(long long n) { return std::to_string(n); }

std::string boolean(bool b) { return b ? "true" : "false"; }

/* Size, SHA-256 and local date and time of a host file; false when it is no
 * regular file that can be read. */
bool describe_file(const std::string &host_path, std::vector<std::pair<const char *, std::string>> &members)
{
    struct stat st;
    std::string sha;
    if (stat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !w16_sha256_file(host_path, sha))
        return false;
    struct tm local;
    time_t t = st.st_mtime;
    localtime_r(&t, &local);
    char date[16], clock[16];
    strftime(date, sizeof date, "%Y-%m-%d", &local);
    strftime(clock, sizeof clock, "%H:%M:%S", &local);
    members.push_back({"size", number((long long)st.st_size)});
    members.push_back({"sha256", "\"" + sha + "\""});
    members.push_back({"date", std::string("\"") + date + "\""});
    members.push_back({"time", std::string("\"") + clock + "\""});
    return true;
}

std::string installer_object(void)
{
    const std::string &path = w16_module_host_path();
    /* A run that ended before the prefix was made (an installer file that
     * was refused) does not make it now: its file is named on drive Z:. */
    std::string dos;
    if (w16_prefix_prepared() || path.empty()) {
        dos = page_text(w16_module_dos_path());
    } else {
        std::string named = "Z:" + path;
        for (char &c : named)
            c = c == '/' ? '\\' : c;
        dos = json_text(named); /* host text */
    }
    std::vector<std::pair<const char *, std::string>> m = {
        {"host_path", host(path)},
        {"dos_path", dos},
        {"command_line", json_text(state.command_line)},
        {"run_as", w16_program_file_given() ? "\"file\"" : "\"program\""},
    };
    if (!describe_file(path, m))
        m.insert(m.end(), {{"size", "null"}, {"sha256", "null"}, {"date", "null"}, {"time", "null"}});
    if (state.installer)
        m.push_back({"archive", object({{"found_by", json_text(state.installer->str("archive"))},
                                        {"offset", number(state.installer->number("offset"))}})});
    else
        m.push_back({"archive", "null"});
    return object(m);
}

std::string outcome_object(int exit_code)
{
    const char *status = exit_code == W16_EXIT_FINISHED  ? "finished"
                         : exit_code == W16_EXIT_ABORTED ? "aborted"
                                                         : "stopped";
    std::optional<std::string> message;
    if (exit_code == W16_EXIT_ABORTED)
        message = !state.errors.empty() ? std::optional<std::string>(state.errors.front()) : state.outcome_box;
    else if (exit_code != W16_EXIT_FINISHED)
        message = state.stop_reason;
    std::string errors = "[";
    for (size_t i = 0; i < state.errors.size(); i++)
        errors += (i ? ", " : "") + json_text(state.errors[i]);
    errors += "]";
    int sig = w16_stop_signal();
    return object({
        {"status", std::string("\"") + status + "\""},
        {"exit_code", number(exit_code)},
        {"message", json_text(message)},
        {"errors", errors},
        {"signal", sig ? std::string("\"") + w16_signal_name(sig) + "\"" : "null"},
    });
}

std::vector<std::string> file_objects(void)
{
    std::vector<std::string> out;
    for (const W16FileChange &c : w16_file_changes()) {
        struct stat st;
        bool exists = lstat(c.host_path.c_str(), &st) == 0;
        std::vector<std::pair<const char *, std::string>> m = {
            {"change", ""},
            {"dos_path", page_text(w16_host_to_dos(c.host_path))},
            {"host_path", host(c.host_path)},
            {"existed", boolean(c.existed_before)},
        };
        if (exists && describe_file(c.host_path, m))
            m[0].second = "\"written\"";
        else if (!exists && c.existed_before)
            m[0].second = "\"deleted\"";
        else
            continue;   /* made and gone again (a temporary file), or no regular file */
        out.push_back(object(m));
    }
    return out;
}

std::string build(int exit_code)
{
    Json j;
    j.out = "{";
    j.member("report", "\"install16 run report\"");
    j.member("version", "1");
    j.member("installer", installer_object());
    j.member("code_page", object({{"page", number(w16_codepage())},
                                  {"source", json_escape_utf8(w16_codepage_source())},
                                  {"detail", json_text(w16_codepage_detail())}}));
    j.member("outcome", outcome_object(exit_code));

    std::vector<std::string> items;
    for (const Fields &f : state.boxes)
        items.push_back(object({{"owner", json_text(f.str("owner"))}, {"caption", json_text(f.text("caption"))},
                                {"text", json_text(f.text("text"))}, {"buttons", json_text(f.str("buttons"))},
                                {"answer", json_text(f.str("answer"))}}));
    j.member("boxes", array(items));

    items.clear();
    for (const Prompt &p : state.prompts) {
        std::string texts = "[";
        for (size_t i = 0; i < p.texts.size(); i++)
            texts += (i ? ", " : "") + object({{"id", number(p.texts[i].first)}, {"text", json_text(p.texts[i].second)}});
        texts += "]";
        items.push_back(object({{"dialog", number(p.dialog)}, {"caption", json_text(p.caption)}, {"macro", json_text(p.macro)},
                                {"texts", texts}, {"value", json_text(p.value)}, {"result", number(p.result)}}));
    }
    j.member("prompts", array(items));

    j.member("files", array(file_objects()));

    items.clear();
    for (const Fields &f : state.profiles)
        items.push_back(object({{"file", json_text(f.text("file"))}, {"section", json_text(f.text("section"))},
                                {"key", json_text(f.text("key"))}, {"value", json_text(f.text("value"))}}));
    j.member("profiles", array(items));

    items.clear();
    for (const Fields &f : state.registry)
        items.push_back(object({{"key", json_text(f.text("key"))}, {"value", json_text(f.text("value"))},
                                {"result", number(f.number("result"))}}));
    j.member("registry", array(items));

    items.clear();
    for (const Fields &f : state.progman)
        items.push_back(object({{"command", json_text(f.str("command"))}, {"arguments", json_text(f.text("args"))},
                                {"ok", boolean(f.str("result") == "ok")}}));
    j.member("program_manager", array(items));

    items.clear();
    for (const Fields &f : state.programs)
        items.push_back(object({{"command_line", json_text(f.text("cmd"))}, {"show", number(f.number("show"))},
                                {"result", number(f.number("result"))}}));
    j.member("programs", array(items));

    items.clear();
    for (const Fields &f : state.libraries)
        items.push_back(object({{"path", json_text(f.text("path"))}, {"result", number(f.number("result"))}}));
    j.member("libraries", array(items));

    items.clear();
    for (const auto &[library, f] : state.dll_calls)
        items.push_back(object({{"library", json_text(library)}, {"function", json_text(f.text("function"))},
                                {"result", number(f.number("result"))}}));
    j.member("dll_calls", array(items));

    items.clear();
    for (const Fields &f : state.unused)
        items.push_back(object({{"line", number(f.number("line"))}, {"action", json_text(f.text("action"))}}));
    j.member("unused_input", array(items));

    return j.out + "\n}\n";
}

void check_setting(void)
{
    if (state.checked)
        return;
    state.checked = true;
    const char *path = getenv("W16_REPORT");
    if (path && *path)
        state.path = path;
}

} // namespace

bool w16_report_enabled(void)
{
    check_setting();
    return !state.path.empty();
}

bool w16_report_start(const char *command_line, std::string &problem)
{
    if (!w16_report_enabled())
        return true;
    state.command_line = command_line ? command_line : "";
    int fd = open(state.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        problem = "cannot write the run report " + state.path;
        state.path.clear();
        return false;
    }
    close(fd);
    return true;
}

void w16_report_trace_line(const std::string &line)
{
    if (w16_report_enabled())
        take_line(parse_line(line));
}

void w16_report_box(int kind, const char *box_text)
{
    std::string utf8 = w16_cp_to_utf8(box_text ? box_text : "");
    if (kind == W16_BOX_ERROR)
        state.errors.push_back(utf8);
    else if (kind == W16_BOX_OUTCOME)
        state.outcome_box = utf8;
}

void w16_report_stop_reason(const char *reason)
{
    if (reason)
        state.stop_reason = reason;
}

bool w16_report_write(int exit_code)
{
    if (!w16_report_enabled())
        return true;
    if (w16_write_file_atomic(state.path, build(exit_code)))
        return true;
    fprintf(stderr, "install16: cannot write the run report %s\n", state.path.c_str());
    return false;
}
