/*
 * scenario.cpp: temporary machines, packing, headless runs and what they
 * leave behind (see scenario.h).
 */
#include "scenario.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

#ifndef I16_PACKER
#define I16_PACKER "install16-pack"
#endif
#ifndef I16_STUB
#define I16_STUB "install16.stub"
#endif

std::string packer_path(void) { return I16_PACKER; }
std::string stub_path(void) { return I16_STUB; }

/* ---- Trace lines ---- */

bool TraceLine::has(const std::string &key) const
{
    for (const auto &f : fields)
        if (f.first == key)
            return true;
    return false;
}

std::string TraceLine::get(const std::string &key) const
{
    for (const auto &f : fields)
        if (f.first == key)
            return f.second;
    return "";
}

static int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/* Reads a quoted value at line[i] (the opening quote), unescaping it. */
static std::string read_quoted(const std::string &line, size_t &i)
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
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x':
            if (i + 1 < line.size() && hex_value(line[i]) >= 0 && hex_value(line[i + 1]) >= 0) {
                out += (char)(hex_value(line[i]) * 16 + hex_value(line[i + 1]));
                i += 2;
            }
            break;
        default: out += e; break;
        }
    }
    if (i < line.size())
        i++;
    return out;
}

TraceLine parse_trace_line(const std::string &line)
{
    TraceLine t;
    t.raw = line;
    size_t i = 0;
    while (i < line.size() && line[i] != ' ')
        t.event += line[i++];
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            i++;
        std::string key;
        while (i < line.size() && line[i] != '=' && line[i] != ' ')
            key += line[i++];
        if (key.empty())
            break;
        std::string value;
        if (i < line.size() && line[i] == '=') {
            i++;
            if (i < line.size() && line[i] == '"') {
                value = read_quoted(line, i);
            } else {
                while (i < line.size() && line[i] != ' ')
                    value += line[i++];
            }
        }
        t.fields.emplace_back(key, value);
    }
    return t;
}

std::vector<TraceLine> RunResult::events(const std::string &event) const
{
    std::vector<TraceLine> out;
    for (const TraceLine &t : trace)
        if (t.event == event)
            out.push_back(t);
    return out;
}

int RunResult::count(const std::string &event) const { return (int)events(event).size(); }

std::vector<TraceLine> RunResult::events_where(const std::string &event, const std::string &key,
                                               const std::string &value) const
{
    std::vector<TraceLine> out;
    for (const TraceLine &t : trace)
        if (t.event == event && t.get(key) == value)
            out.push_back(t);
    return out;
}

std::vector<std::string> RunResult::boxes() const
{
    std::vector<std::string> out;
    for (const TraceLine &t : events("msgbox"))
        out.push_back(t.get("caption") + ": " + t.get("text"));
    return out;
}

int RunResult::status_shown() const
{
    for (const std::string &box : boxes())
        if (box == "Install: Installation Aborted!")
            return STATUS_ABORTED;
    return STATUS_FINISHED;
}

std::string RunResult::trace_text() const
{
    std::string out;
    for (const TraceLine &t : trace)
        out += t.raw + "\n";
    if (!err.empty())
        out += "stderr:\n" + err;
    return out;
}

/* ---- Host helpers ---- */

std::string read_host_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool host_file_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

static std::string lower(std::string s)
{
    for (char &c : s)
        c = (char)std::tolower((unsigned char)c);
    return s;
}

/* In a child: becomes the program of argv, or ends. */
[[noreturn]] static void exec_program(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

/* Starts argv with the given environment additions, stdout and stderr into
 * files; the child's pid, or -1. */
static pid_t spawn_process(const std::vector<std::string> &argv,
                           const std::vector<std::pair<std::string, std::string>> &environment,
                           const std::string &out_path, const std::string &err_path)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    for (const auto &e : environment)
        setenv(e.first.c_str(), e.second.c_str(), 1);
    FILE *out = freopen(out_path.c_str(), "w", stdout);
    FILE *err = freopen(err_path.c_str(), "w", stderr);
    (void)out;
    (void)err;
    exec_program(argv);
}

/* Starts argv on a new pseudo-terminal of 80 x 24 with the given
 * environment additions and no display server; the child's pid (or -1),
 * the terminal's master in *master. */
static pid_t spawn_on_terminal(const std::vector<std::string> &argv,
                               const std::vector<std::pair<std::string, std::string>> &environment, bool nohup,
                               int *master)
{
    struct winsize size = {};
    size.ws_row = 24;
    size.ws_col = 80;
    pid_t pid = forkpty(master, nullptr, nullptr, &size);
    if (pid != 0)
        return pid;
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "LC_ALL", "LC_CTYPE", "W16_QUIET"})
        unsetenv(name);
    if (nohup)
        signal(SIGHUP, SIG_IGN);
    for (const auto &e : environment)
        setenv(e.first.c_str(), e.second.c_str(), 1);
    exec_program(argv);
}

bool terminal_wait_for(RunningInstaller &running, const std::string &text, int timeout_ms)
{
    for (int waited = 0;;) {
        size_t at = running.screen.find(text, running.seen);
        if (at != std::string::npos) {
            running.seen = at + text.size();
            return true;
        }
        if (running.terminal < 0 || waited >= timeout_ms)
            return false;
        struct pollfd p = {running.terminal, POLLIN, 0};
        int r = poll(&p, 1, 20);
        waited += 20;
        if (r <= 0)
            continue;
        char buffer[4096];
        ssize_t n = read(running.terminal, buffer, sizeof buffer);
        if (n <= 0)
            return false;   /* the run has ended: its side of the terminal is closed */
        running.screen.append(buffer, (size_t)n);
    }
}

void terminal_hang_up(RunningInstaller &running)
{
    if (running.terminal >= 0)
        close(running.terminal);
    running.terminal = -1;
}

void terminal_type(RunningInstaller &running, const std::string &keys)
{
    if (running.terminal >= 0 && !keys.empty())
        (void)!write(running.terminal, keys.data(), keys.size());
}

/* Waits for a child; kills it after timeout_seconds. Returns the exit status. */
static int wait_process(pid_t pid, int timeout_seconds, bool &timed_out)
{
    timed_out = false;
    if (pid < 0)
        return -1;
    int status = 0;
    int waited_ms = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            return -1;
        if (waited_ms >= timeout_seconds * 1000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            timed_out = true;
            break;
        }
        usleep(2000);
        waited_ms += 2;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

static int run_process(const std::vector<std::string> &argv,
                       const std::vector<std::pair<std::string, std::string>> &environment,
                       const std::string &out_path, const std::string &err_path, int timeout_seconds,
                       bool &timed_out)
{
    return wait_process(spawn_process(argv, environment, out_path, err_path), timeout_seconds, timed_out);
}

static std::vector<TraceLine> read_trace(const std::string &path)
{
    std::vector<TraceLine> out;
    std::istringstream lines(read_host_file(path));
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            out.push_back(parse_trace_line(line));
    return out;
}

/* ---- Scenario ---- */

Scenario::Scenario()
{
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/install16-scenario-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data()))
        abort();
    root_ = buffer.data();
    prefix_ = root_ + "/prefix";
    work_ = prefix_ + "/drive_c/SETUP";
    fs::create_directories(prefix_ + "/dosdevices");
    fs::create_directories(prefix_ + "/drive_c/windows/system");
    fs::create_directories(prefix_ + "/drive_c/windows/temp");
    fs::create_directories(work_);
    /* The program refuses a prefix or drive directory that others may write,
     * whatever the umask made of them. */
    fs::permissions(prefix_, fs::perms::owner_all);
    fs::permissions(prefix_ + "/dosdevices", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                 fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(symlink("../drive_c", (prefix_ + "/dosdevices/c:").c_str()), 0);
    EXPECT_EQ(symlink("/", (prefix_ + "/dosdevices/z:").c_str()), 0);
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    test_name_ = test ? std::string(test->test_suite_name()) + "." + test->name() : "outside-a-test";
    for (char &c : test_name_)
        if (c == '/')
            c = '_'; /* parameterised names */
    /* A test that makes several Scenarios keeps the traces of each. */
    static std::map<std::string, int> made;
    int k = ++made[test_name_];
    if (k > 1)
        test_name_ += ".s" + std::to_string(k);
}

/* I16_KEEP_TRACES: each run's trace, with the temporary directory's name
 * (which differs from run to run) written as $ROOT, in host paths and in
 * the DOS paths of drive Z: alike. */
void Scenario::keep_traces() const
{
    const char *dir = getenv("I16_KEEP_TRACES");
    if (!dir || !*dir)
        return;
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (int n = 1; n <= runs_; n++) {
        std::string text = read_host_file(root_ + "/run" + std::to_string(n) + ".trace");
        const std::string name = fs::path(root_).filename().string();
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 5))
            text.replace(at, name.size(), "$ROOT");
        std::ofstream(std::string(dir) + "/" + test_name_ + ".run" + std::to_string(n) + ".trace",
                      std::ios::binary)
            << text;
    }
}

Scenario::~Scenario()
{
    keep_traces();
    if (!getenv("I16_KEEP_SCENARIOS")) {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
}

std::string Scenario::write_file(const std::string &relative, const std::string &content)
{
    std::string path = work_ + "/" + relative;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
    return path;
}

std::string Scenario::pack(const std::string &manifest, const std::string &name,
                           const std::vector<std::string> &extra)
{
    pack_error_.clear();
    std::string manifest_path = write_file(name + ".manifest", manifest);
    std::string output = work_ + "/" + name;
    std::vector<std::string> argv = {packer_path(), manifest_path, "-o", output, "--stub", stub_path(),
                                     "--quiet"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    bool timed_out;
    std::string out_path = root_ + "/pack.out", err_path = root_ + "/pack.err";
    int status = run_process(argv, {}, out_path, err_path, 60, timed_out);
    if (status != 0) {
        pack_error_ = "install16-pack exited with " + std::to_string(status) + ": " + read_host_file(err_path) +
                      read_host_file(out_path);
        return "";
    }
    chmod(output.c_str(), 0755);
    return output;
}

static std::string hex_of(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

static std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

std::string Scenario::pack_script(const ScriptBuilder &script, const std::string &name)
{
    const std::string &b = script.bytes;
    size_t title_end = b.find('\0', HDR_FIXED_LENGTH);
    size_t status_end = title_end == std::string::npos ? std::string::npos : b.find('\0', title_end + 1);
    if (b.size() < HDR_FIXED_LENGTH || status_end == std::string::npos) {
        pack_error_ = "the script has no complete header";
        return "";
    }
    const uint8_t *h = (const uint8_t *)b.data();
    std::string m;
    m += "title " + quoted(b.substr(HDR_FIXED_LENGTH, title_end - HDR_FIXED_LENGTH)) + "\n";
    m += "status " + quoted(b.substr(title_end + 1, status_end - title_end - 1)) + "\n";
    m += "header-flags " + std::to_string(h[HDR_FLAGS]) + "\n";
    m += "space-required " + std::to_string(get_u32(h + HDR_SPACE_REQUIRED)) + "\n";
    m += "progress-total " + std::to_string(get_u32(h + HDR_PROGRESS_TOTAL)) + "\n";
    m += "volume-size " + std::to_string(get_u32(h + HDR_VOLUME_SIZE)) + "\n";
    std::string records = b.substr(status_end + 1);
    if (!records.empty())
        m += "raw opcode=" + std::to_string((unsigned char)records[0]) +
             (records.size() > 1 ? " hex=" + hex_of(records.substr(1)) : "") + "\n";
    return pack(m, name);
}

RunResult Scenario::run(const std::string &installer, const std::string &input)
{
    RunOptions options;
    options.input = input;
    return run(installer, options);
}

RunResult Scenario::run(const std::string &installer, const RunOptions &options)
{
    RunningInstaller running = start(installer, options);
    return finish(running);
}

RunningInstaller Scenario::start(const std::string &installer, const RunOptions &options)
{
    RunningInstaller running;
    int n = ++runs_;
    running.base = root_ + "/run" + std::to_string(n);
    running.trace_path = running.base + ".trace";
    running.timeout_seconds = options.timeout_seconds;
    std::error_code ec;
    fs::remove_all(snapshots(), ec);
    fs::create_directories(snapshots());

    std::vector<std::pair<std::string, std::string>> env = {
        {"W16PREFIX", prefix_},  {"HOME", root_},          {"W16_DISPLAY", options.terminal ? "auto" : "headless"},
        {"W16_SCREEN", options.screen}, {"W16_TRACE", running.trace_path}, {"W16_SNAPSHOTS", snapshots()},
        /* whatever the shell running the tests has: no menu entries, Wine
         * only from PATH, unless a test asks */
        {"W16_DESKTOP_ENTRIES", ""}, {"W16_WINE", ""},
    };
    if (!options.input.empty()) {
        std::string input_path = running.base + ".input";
        std::ofstream(input_path, std::ios::binary) << options.input;
        env.emplace_back("W16_INPUT", input_path);
    }
    env.insert(env.end(), options.environment.begin(), options.environment.end());

    std::vector<std::string> argv = {installer};
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    if (options.terminal) {
        env.insert(env.begin(), {"LANG", "C.UTF-8"});
        running.pid = spawn_on_terminal(argv, env, options.nohup, &running.terminal);
        return running;
    }
    running.pid = spawn_process(argv, env, running.base + ".out", running.base + ".err");
    return running;
}

std::vector<TraceLine> Scenario::trace_so_far(const RunningInstaller &running) const
{
    return read_trace(running.trace_path);
}

RunResult Scenario::finish(RunningInstaller &running)
{
    RunResult result;
    if (running.terminal >= 0) {
        /* The terminal is read to its end, so that the run never waits to
         * write to it. */
        terminal_wait_for(running, std::string(1, '\0'), running.timeout_seconds * 1000);
        terminal_hang_up(running);
    }
    result.exit_code = wait_process(running.pid, running.timeout_seconds, result.timed_out);
    running.pid = -1;
    result.trace_path = running.trace_path;
    result.out = read_host_file(running.base + ".out");
    result.err = host_file_exists(running.base + ".err") ? read_host_file(running.base + ".err") : running.screen;
    result.trace = read_trace(running.trace_path);
    return result;
}

void Scenario::map_drive(char letter, const std::string &host_dir)
{
    fs::create_directories(host_dir);
    std::string link = prefix_ + "/dosdevices/" + std::string(1, (char)std::tolower(letter)) + ":";
    std::error_code ec;
    fs::remove(link, ec);
    EXPECT_EQ(symlink(host_dir.c_str(), link.c_str()), 0) << link;
}

std::string Scenario::host_path(const std::string &dos_path) const
{
    std::string rest = dos_path;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (std::tolower((unsigned char)rest[0]) != 'c')
            return "";
        rest = rest.substr(2);
    }
    std::string path = prefix_ + "/drive_c";
    std::stringstream parts(rest);
    std::string part;
    while (std::getline(parts, part, '\\')) {
        if (part.empty())
            continue;
        std::string found;
        std::error_code ec;
        if (host_file_exists(path + "/" + part)) {
            found = part;
        } else {
            for (const auto &entry : fs::directory_iterator(path, ec))
                if (lower(entry.path().filename().string()) == lower(part))
                    found = entry.path().filename().string();
        }
        if (found.empty())
            return "";
        path += "/" + found;
    }
    return path;
}

bool Scenario::exists(const std::string &dos_path) const { return !host_path(dos_path).empty(); }

std::string Scenario::read(const std::string &dos_path) const
{
    std::string path = host_path(dos_path);
    return path.empty() ? "" : read_host_file(path);
}

std::vector<std::string> Scenario::list(const std::string &dos_dir) const
{
    std::vector<std::string> out;
    std::string path = host_path(dos_dir);
    if (path.empty())
        return out;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(path, ec))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> Scenario::temp_files(const std::string &prefix) const
{
    std::vector<std::string> out;
    for (const std::string &name : list("C:\\WINDOWS\\TEMP"))
        if (lower(name).find(lower(prefix)) != std::string::npos)
            out.push_back(name);
    return out;
}

std::vector<std::string> Scenario::snapshot_files() const
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(snapshots(), ec))
        if (entry.path().extension() == ".png")
            out.push_back(entry.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

/* ---- PNG ---- */

bool read_png(const std::string &path, Picture &picture, bool with_alpha)
{
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = with_alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    picture.width = (int)image.width;
    picture.height = (int)image.height;
    picture.pixels.resize((size_t)picture.width * (size_t)picture.height);
    size_t step = with_alpha ? 4 : 3;
    for (size_t i = 0; i < picture.pixels.size(); i++) {
        const uint8_t *p = &bytes[step * i];
        picture.pixels[i] = (with_alpha ? (uint32_t)p[3] << 24 : 0) | ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
    }
    return true;
}
