/*
 * volume_fixture.cpp: the volume tests' prefix, buffers, files and the
 * stand-in for the window the switch would meet in the program: the disk
 * prompt (scripted), set as its hook. The message pump's hook stays unset:
 * nothing to do.
 */
#include "volume_fixture.h"

#include <fstream>

std::vector<PromptShown> prompts_shown;
std::deque<PromptAnswer> prompt_answers;

static int scripted_disk_prompt(LPCSTR)
{
    prompts_shown.push_back({title_buffer, label_buffer, description_buffer, value_buffer});
    if (prompt_answers.empty())
        return IDCANCEL;
    PromptAnswer answer = prompt_answers.front();
    prompt_answers.pop_front();
    if (answer.text) {
        /* The dialog hands back at most 127 characters of the field. */
        strncpy(value_buffer, answer.text, 127);
        value_buffer[127] = '\0';
    }
    return answer.result;
}

Bytes pattern_bytes(size_t n, uint64_t seed)
{
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    Bytes b(n);
    for (auto &c : b) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = (uint8_t)(state >> 11);
    }
    return b;
}

void VolumeTest::SetUp()
{
    ASSERT_TRUE(start_machine("i16-volumes"));
    set_program("DISKS/SETUP.EXE");

    memset(value, 0, sizeof value);
    memset(label, 0, sizeof label);
    memset(title, 0, sizeof title);
    memset(description, 0, sizeof description);
    value_buffer = value;
    label_buffer = label;
    title_buffer = title;
    description_buffer = description;

    cancel_requested = 0;
    disk_full = 0;
    volume_size = 0;
    volume_base = 0;
    stream_pos = 0;
    volume_handle = HFILE_ERROR;
    input_handle = HFILE_ERROR;
    member_remaining = 0;
    prompts_shown.clear();
    prompt_answers.clear();
    installer_hooks.show_disk_prompt = scripted_disk_prompt;
    allocate_decoder_buffers();
    ASSERT_NE(input_buffer, nullptr);
    input_index = input_count = 0;
}

void VolumeTest::TearDown()
{
    if (volume_handle != HFILE_ERROR)
        _lclose(volume_handle);
    volume_handle = HFILE_ERROR;
    free_decoder_buffers();
    value_buffer = label_buffer = title_buffer = description_buffer = nullptr;
    volume_size = 0;
    unsetenv("W16_FAULTS");
    w16_set_module_path("");
    ASSERT_TRUE(remove_machine());
}

void VolumeTest::set_program(const std::string &relative)
{
    w16_set_module_path((drive_c + "/" + relative).c_str());
}

void VolumeTest::set_faults(const char *faults)
{
    std::string module = w16_module_host_path();
    set_machine_faults(faults);
    w16_prefix();
    w16_set_module_path(module.c_str());
}

void VolumeTest::write_c(const std::string &relative, const Bytes &content)
{
    std::string path = drive_c + "/" + relative;
    std::string command = "mkdir -p \"$(dirname '" + path + "')\"";
    ASSERT_EQ(system(command.c_str()), 0);
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)content.data(), (std::streamsize)content.size());
    ASSERT_TRUE(out.good()) << path;
}

void VolumeTest::remove_c(const std::string &relative) { remove((drive_c + "/" + relative).c_str()); }

std::vector<Bytes> VolumeTest::write_volumes(const Bytes &archive, uint32_t size, const std::string &dir)
{
    std::vector<Bytes> volumes;
    for (size_t at = 0; at < archive.size(); at += size) {
        size_t end = at + size < archive.size() ? at + size : archive.size();
        volumes.emplace_back(archive.begin() + (long)at, archive.begin() + (long)end);
    }
    std::string program = w16_module_host_path().substr(drive_c.size() + 1);
    std::string program_dir = program.substr(0, program.rfind('/') + 1);
    std::string stem = program.substr(0, program.size() - 3);
    std::string stem_name = stem.substr(program_dir.size());
    for (size_t k = 0; k < volumes.size(); k++) {
        if (k == 0) {
            write_c(program, volumes[k]);
            continue;
        }
        char number[16];
        snprintf(number, sizeof number, "W%02u", (unsigned)(k + 1));
        std::string where = dir.empty() ? program_dir : dir + "/";
        write_c(where + stem_name + number, volumes[k]);
    }
    return volumes;
}

void VolumeTest::open_volume(const char *dos, uint32_t base, uint32_t position)
{
    if (volume_handle != HFILE_ERROR)
        _lclose(volume_handle);
    volume_handle = _lopen(dos, OF_READ);
    ASSERT_NE(volume_handle, HFILE_ERROR) << dos;
    input_handle = volume_handle;
    volume_base = base;
    position_stream(position);
    input_index = input_count = 0;
}

Bytes VolumeTest::read_stream(uint32_t count)
{
    Bytes out;
    input_handle = volume_handle;
    member_remaining = count;
    input_index = input_count = 0;
    for (uint32_t i = 0; i < count; i++) {
        int16_t c = next_byte();
        if (c < 0)
            break;
        out.push_back((uint8_t)c);
    }
    return out;
}
