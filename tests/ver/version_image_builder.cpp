/*
 * version_image_builder.cpp: writes the test executables described in
 * version_image_builder.h, laid out as a linker would lay them out.
 */
#include "version_image_builder.h"

#include <algorithm>

void put16(Bytes &b, size_t at, uint16_t v)
{
    if (b.size() < at + 2)
        b.resize(at + 2);
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}

void put32(Bytes &b, size_t at, uint32_t v)
{
    put16(b, at, (uint16_t)v);
    put16(b, at + 2, (uint16_t)(v >> 16));
}

uint32_t get32(const Bytes &b, size_t at)
{
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

static void pad_to(Bytes &b, size_t multiple)
{
    while (b.size() % multiple)
        b.push_back(0);
}

/* ---- version resources ---------------------------------------------------- */

/* One block of the tree: key, value, children. */
struct Node {
    std::string key;
    Bytes value;
    bool text = false;             /* 32-bit layout: value counted in characters */
    std::vector<Node> children;
};

static void encode(const Node &n, Bytes &out, bool wide)
{
    pad_to(out, 4);
    size_t start = out.size();
    put16(out, start, 0);
    uint16_t value_length = (uint16_t)(wide && n.text ? n.value.size() / 2 : n.value.size());
    put16(out, start + 2, value_length);
    if (wide)
        put16(out, start + 4, n.text ? 1 : 0);
    for (char c : n.key) {
        out.push_back((uint8_t)c);
        if (wide)
            out.push_back(0);
    }
    out.push_back(0);
    if (wide)
        out.push_back(0);
    pad_to(out, 4);
    out.insert(out.end(), n.value.begin(), n.value.end());
    for (const Node &child : n.children)
        encode(child, out, wide);
    put16(out, start, (uint16_t)(out.size() - start));
}

static Bytes text_value(const char *text, bool wide)
{
    Bytes v;
    for (const char *p = text;; p++) {
        v.push_back((uint8_t)*p);
        if (wide)
            v.push_back(0);
        if (!*p)
            break;
    }
    return v;
}

static Bytes version_block(const VersionWanted &wanted, bool wide)
{
    Node root;
    root.key = "VS_VERSION_INFO";
    Bytes fixed;
    uint32_t fields[13] = {0xFEEF04BD, 0x00010000, wanted.version_ms, wanted.version_ls, wanted.version_ms,
                           wanted.version_ls, 0x3F, 0, wanted.file_os, wanted.file_type, 0, 0, 0};
    for (int i = 0; i < 13; i++)
        put32(fixed, fixed.size(), fields[i]);
    root.value = fixed;

    /* StringFileInfo comes first, as resource compilers write it, so the
     * reader must walk past it. */
    Node strings{"StringFileInfo", {}, false, {}};
    Node table{"040904E4", {}, false, {}};
    Node file_version{"FileVersion", text_value("1.0", wide), true, {}};
    Node company{"CompanyName", text_value("Test", wide), true, {}};
    table.children = {company, file_version};
    strings.children = {table};
    root.children.push_back(strings);
    if (wanted.translation) {
        Node var{"VarFileInfo", {}, false, {}};
        Node translation{"Translation", {}, false, {}};
        put16(translation.value, 0, wanted.language);
        put16(translation.value, 2, wanted.code_page);
        var.children = {translation};
        root.children.push_back(var);
    }
    Bytes out;
    encode(root, out, wide);
    return out;
}

Bytes version_block16(const VersionWanted &wanted) { return version_block(wanted, false); }
Bytes version_block32(const VersionWanted &wanted) { return version_block(wanted, true); }

/* ---- executables ------------------------------------------------------------ */

static Bytes mz_header(uint32_t new_header)
{
    Bytes b(0x40, 0);
    b[0] = 'M';
    b[1] = 'Z';
    put16(b, 0x18, 0x40); /* relocation table offset: a new-style executable */
    put32(b, 0x3C, new_header);
    return b;
}

Bytes ne_image_with(const std::vector<ImageResource> &resources, unsigned align_shift)
{
    Bytes b = mz_header(0x40);
    const size_t ne = 0x40;
    b.resize(ne + 0x40, 0);
    b[ne] = 'N';
    b[ne + 1] = 'E';

    /* The types in order of first appearance, each with its resources. */
    std::vector<std::vector<const ImageResource *>> types;
    for (const ImageResource &r : resources) {
        auto same = std::find_if(types.begin(), types.end(), [&](const auto &t) { return t[0]->type == r.type; });
        if (same == types.end())
            types.push_back({&r});
        else
            same->push_back(&r);
    }
    size_t table = ne + 0x40;
    size_t table_size = 2 + types.size() * 8 + resources.size() * 12 + 2;
    size_t names = table + table_size;
    size_t unit = (size_t)1 << align_shift;

    put16(b, ne + 0x24, (uint16_t)(table - ne));
    put16(b, ne + 0x26, (uint16_t)(names - ne));
    b.resize(names, 0);
    b.push_back(4);
    for (char c : std::string("TEST"))
        b.push_back((uint8_t)c);
    b.push_back(0);
    b.push_back(0);
    b.push_back(0);

    size_t at = table;
    put16(b, at, (uint16_t)align_shift);
    at += 2;
    for (const auto &type : types) {
        put16(b, at, (uint16_t)(0x8000 | type[0]->type));
        put16(b, at + 2, (uint16_t)type.size());
        put32(b, at + 4, 0);
        at += 8;
        for (const ImageResource *r : type) {
            size_t offset = (b.size() + unit - 1) / unit * unit;
            b.resize(offset, 0);
            b.insert(b.end(), r->data.begin(), r->data.end());
            put16(b, at, (uint16_t)(offset >> align_shift));
            put16(b, at + 2, (uint16_t)((r->data.size() + unit - 1) >> align_shift));
            put16(b, at + 4, 0x0030);
            put16(b, at + 6, (uint16_t)(0x8000 | r->id));
            put32(b, at + 8, 0);
            at += 12;
        }
    }
    put16(b, at, 0);
    pad_to(b, unit);
    return b;
}

Bytes ne_image(const VersionWanted *wanted, unsigned align_shift)
{
    std::vector<ImageResource> resources = {{3, 1, Bytes(16, 0xAA)}};
    if (wanted)
        resources.push_back({16, 1, version_block16(*wanted)});
    return ne_image_with(resources, align_shift);
}

/* A directory of the PE resource tree with `count` numbered entries. */
static void put_directory(Bytes &b, size_t at, size_t count)
{
    put32(b, at, 0);           /* characteristics */
    put32(b, at + 4, 0);       /* time stamp */
    put32(b, at + 8, 0);       /* version */
    put16(b, at + 12, 0);      /* named entries */
    put16(b, at + 14, (uint16_t)count);
}

static void put_entry(Bytes &b, size_t dir, size_t index, uint32_t id, uint32_t points_to)
{
    put32(b, dir + 16 + 8 * index, id);
    put32(b, dir + 16 + 8 * index + 4, points_to);
}

/* The .rsrc section: types, each with its names, each in language 0x0409,
 * then the data entries and the data. */
static Bytes resource_section(const std::vector<ImageResource> &list, uint32_t section_rva)
{
    std::vector<uint16_t> types;
    for (const ImageResource &r : list)
        if (std::find(types.begin(), types.end(), r.type) == types.end())
            types.push_back(r.type);
    size_t at = 16 + 8 * types.size();
    std::vector<size_t> name_dirs;
    for (uint16_t t : types) {
        name_dirs.push_back(at);
        at += 16 + 8 * (size_t)std::count_if(list.begin(), list.end(), [t](const ImageResource &r) { return r.type == t; });
    }
    size_t lang_dirs = at, entries = lang_dirs + list.size() * 24;
    Bytes b(entries + list.size() * 16, 0);
    put_directory(b, 0, types.size());
    for (size_t t = 0; t < types.size(); t++) {
        put_entry(b, 0, t, types[t], 0x80000000u | (uint32_t)name_dirs[t]);
        size_t names = 0;
        for (size_t i = 0; i < list.size(); i++) {
            if (list[i].type != types[t])
                continue;
            size_t lang_dir = lang_dirs + i * 24, entry = entries + i * 16;
            put_entry(b, name_dirs[t], names++, list[i].id, 0x80000000u | (uint32_t)lang_dir);
            put_directory(b, lang_dir, 1);
            put_entry(b, lang_dir, 0, 0x0409, (uint32_t)entry);
        }
        put_directory(b, name_dirs[t], names);
    }
    for (size_t i = 0; i < list.size(); i++) {
        pad_to(b, 4);
        size_t data = b.size(), entry = entries + i * 16;
        b.insert(b.end(), list[i].data.begin(), list[i].data.end());
        put32(b, entry, section_rva + (uint32_t)data);
        put32(b, entry + 4, (uint32_t)list[i].data.size());
    }
    return b;
}

Bytes pe_image(const VersionWanted *wanted, bool pe32_plus)
{
    std::vector<ImageResource> resources = {{3, 1, Bytes(16, 0xAA)}};
    if (wanted)
        resources.push_back({16, 1, version_block32(*wanted)});
    return pe_image_with(resources, pe32_plus);
}

Bytes pe_image_with(const std::vector<ImageResource> &resources, bool pe32_plus)
{
    const uint32_t pe = 0x40, rsrc_rva = 0x2000, text_offset = 0x200, rsrc_offset = 0x400;
    Bytes rsrc = resource_section(resources, rsrc_rva);

    Bytes b = mz_header(pe);
    b.resize(pe + 24, 0);
    b[pe] = 'P';
    b[pe + 1] = 'E';
    uint16_t optional_size = pe32_plus ? 0xF0 : 0xE0;
    put16(b, pe + 4, pe32_plus ? 0x8664 : 0x014C);
    put16(b, pe + 6, 2);
    put16(b, pe + 20, optional_size);
    put16(b, pe + 22, 0x2102);
    size_t opt = pe + 24;
    b.resize(opt + optional_size, 0);
    put16(b, opt, pe32_plus ? 0x20B : 0x10B);
    put32(b, opt + 16, 0x1000);                  /* entry point */
    put32(b, opt + 32, 0x1000);                   /* section alignment */
    put32(b, opt + 36, 0x200);                   /* file alignment */
    put32(b, opt + 56, 0x3000);                  /* size of image */
    put32(b, opt + 60, 0x200);                   /* size of headers */
    size_t count_at = pe32_plus ? 108 : 92, dirs_at = pe32_plus ? 112 : 96;
    put32(b, opt + count_at, 16);
    put32(b, opt + dirs_at + 16, rsrc_rva);
    put32(b, opt + dirs_at + 20, (uint32_t)rsrc.size());

    size_t sections = opt + optional_size;
    b.resize(sections + 80, 0);
    auto section = [&](size_t at, const char *name, uint32_t vsize, uint32_t va, uint32_t raw_size,
                       uint32_t raw_offset) {
        for (int i = 0; name[i] && i < 8; i++)
            b[at + i] = (uint8_t)name[i];
        put32(b, at + 8, vsize);
        put32(b, at + 12, va);
        put32(b, at + 16, raw_size);
        put32(b, at + 20, raw_offset);
        put32(b, at + 36, 0x40000040);
    };
    uint32_t rsrc_raw = (uint32_t)((rsrc.size() + 0x1FF) / 0x200 * 0x200);
    section(sections, ".text", 0x10, 0x1000, 0x200, text_offset);
    section(sections + 40, ".rsrc", (uint32_t)rsrc.size(), rsrc_rva, rsrc_raw, rsrc_offset);
    b.resize(text_offset, 0);
    b.resize(rsrc_offset, 0xCC);
    b.insert(b.end(), rsrc.begin(), rsrc.end());
    pad_to(b, 0x200);
    return b;
}
