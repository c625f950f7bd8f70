/*
 * test_machine.cpp: the temporary prefix, the kernel's fresh start and the
 * host-file helpers shared by the in-process test fixtures.
 */
#include "test_machine.h"

#include "platform/kernel/kernel_internal.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

bool MachineTest::start_machine(const char *name)
{
    std::string tmpl = std::string("/tmp/") + name + "-XXXXXX";
    std::vector<char> path(tmpl.begin(), tmpl.end());
    path.push_back('\0');
    if (!mkdtemp(path.data()))
        return false;
    root = path.data();
    prefix = root + "/prefix";
    drive_c = prefix + "/drive_c";
    setenv("W16PREFIX", prefix.c_str(), 1);
    unsetenv("W16_FAULTS");
    /* no menu entries and no named Wine from the shell running the tests */
    unsetenv("W16_DESKTOP_ENTRIES");
    unsetenv("W16_WINE");
    w16_set_module_path("");
    w16_kernel_reset();
    w16_prefix();
    return true;
}

void MachineTest::place_setup_program()
{
    write_host(drive_c + "/SETUP.EXE", "stub");
    w16_set_module_path((drive_c + "/SETUP.EXE").c_str());
}

bool MachineTest::remove_machine() const
{
    std::string command = "chmod -R u+w '" + root + "' && rm -rf '" + root + "'";
    return system(command.c_str()) == 0;
}

void MachineTest::set_machine_faults(const char *faults)
{
    setenv("W16_FAULTS", faults, 1);
    w16_kernel_reset();
}

void MachineTest::write_host(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string MachineTest::read_host(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

long MachineTest::file_size(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long)st.st_size : 0;
}

bool MachineTest::host_exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

void MachineTest::make_dir(const std::string &path) { mkdir(path.c_str(), 0777); }

std::vector<std::string> MachineTest::entries(const std::string &dir, const std::string &prefix)
{
    std::vector<std::string> found;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return found;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != ".." && name.compare(0, prefix.size(), prefix) == 0)
            found.push_back(name);
    }
    closedir(d);
    return found;
}

std::vector<std::string> MachineTest::lines_after(const std::string &path, long mark)
{
    std::vector<std::string> lines;
    std::string all = read_host(path);
    if ((long)all.size() < mark)
        return lines;
    std::istringstream in(all.substr(mark));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}
