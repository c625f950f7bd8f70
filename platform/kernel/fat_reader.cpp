/*
 * fat_reader.cpp: FAT12 and FAT16 file systems in disk images, read-only:
 * the boot sector's parameter block, the first FAT, the directories and the
 * files' cluster chains.
 *
 * Everything a file system holds is checked before anything is read from
 * it: the parameter block must describe a file system that fits the image,
 * and mounting walks every directory and every file's chain once, claiming
 * each cluster for one owner. A chain that comes back to a cluster it
 * holds (a loop), two chains that meet (crossed), a cluster number beyond
 * the data area, a chain that runs into a free, reserved or bad cluster, or
 * one too short for its file's size refuses the whole image with a sentence
 * that names the entry, instead of a read that loops or reaches outside.
 * Reading a file later follows the chain that mounting checked.
 *
 * Format notes: the parameter block sits at offset 11 of the boot sector.
 * The kind of FAT follows from the number of data clusters alone, as DOS
 * decides it: fewer than 4085 is FAT12 (12-bit entries, two in three
 * bytes), fewer than 65525 FAT16, more is FAT32, which DOS and Windows 3.1
 * never read and which is refused. FAT entries 0 and 1 are reserved; data
 * clusters are numbered from 2. An entry of 0xFF8 up (0xFFF8 for FAT16)
 * ends a chain, 0xFF7 (0xFFF7) marks a bad cluster. The root directory is a
 * fixed region behind the FATs; subdirectories are cluster chains. A
 * directory entry is 32 bytes: 8.3 name, attributes, time, date, first
 * cluster, size. A first name byte 0 ends the directory, 0xE5 marks a
 * deleted entry, 0x05 stands for a name that begins with 0xE5; entries
 * with the attributes 0x0F are long-name entries, passed over as DOS
 * passes over them.
 *
 * A hard-disk image whose first sector is a partition table instead of a
 * boot sector is read at its first FAT partition.
 */
#include "disk_image.h"
#include "../codepage.h"

#include <cstring>

#define FAT_SECTOR 512                  /* the boot sector's and the partition table's size */
#define FAT_DIR_ENTRY 32
#define FAT_ATTR_LONG_NAME 0x0F
#define FAT_ATTR_VOLUME 0x08
#define FAT12_LIMIT 4085                /* fewer data clusters than this: FAT12 */
#define FAT16_LIMIT 65525               /* fewer than this: FAT16 */
#define FAT_MAX_CLUSTER_BYTES 65536     /* the largest cluster DOS reads */
#define FAT_PARTITION_TABLE 446         /* offset of the four partition entries */

static uint16_t get16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
static uint32_t get32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

/* The parameter block, as read. */
struct Bpb {
    uint32_t bytes_per_sector, sectors_per_cluster, reserved, fats, root_entries, total, fat_sectors;
    uint8_t media;
};

/* Checks the boot sector at `offset`; the problem, or empty when it
 * describes a FAT12 or FAT16 file system that fits the image. */
static std::string check_boot_sector(W16DiskImage &image, uint64_t offset, Bpb &b)
{
    uint8_t s[FAT_SECTOR];
    if (!image.source.read(offset, s, sizeof s))
        return "it is too short for a boot sector";
    if (s[0] != 0xEB && s[0] != 0xE9 && s[0] != 0xE8)
        return "its first sector is no boot sector";
    b.bytes_per_sector = get16(s + 11);
    b.sectors_per_cluster = s[13];
    b.reserved = get16(s + 14);
    b.fats = s[16];
    b.root_entries = get16(s + 17);
    b.total = get16(s + 19) ? get16(s + 19) : get32(s + 32);
    b.media = s[21];
    b.fat_sectors = get16(s + 22);
    uint32_t bps = b.bytes_per_sector;
    if (bps != 512 && bps != 1024 && bps != 2048 && bps != 4096)
        return "the boot sector gives " + std::to_string(bps) + " bytes per sector";
    uint32_t spc = b.sectors_per_cluster;
    if (spc == 0 || (spc & (spc - 1)) != 0 || bps * spc > FAT_MAX_CLUSTER_BYTES)
        return "the boot sector gives " + std::to_string(spc) + " sectors per cluster";
    if (b.reserved == 0)
        return "the boot sector reserves no sector for itself";
    if (b.fats == 0)
        return "the boot sector gives no FAT";
    if (b.fat_sectors == 0)
        return get32(s + 36) ? "it is a FAT32 file system, which DOS cannot read" : "the boot sector gives FATs of 0 sectors";
    if (b.root_entries == 0)
        return "the boot sector gives no root directory";
    uint64_t root_sectors = ((uint64_t)b.root_entries * FAT_DIR_ENTRY + bps - 1) / bps;
    uint64_t first_data = b.reserved + (uint64_t)b.fats * b.fat_sectors + root_sectors;
    if (b.total <= first_data)
        return "the boot sector gives " + std::to_string(b.total) + " sectors, too few for its FATs and root directory";
    uint64_t clusters = (b.total - first_data) / spc;
    if (clusters == 0)
        return "the boot sector leaves no room for data";
    if (clusters >= FAT16_LIMIT)
        return "it is a FAT32 file system, which DOS cannot read";
    bool fat12 = clusters < FAT12_LIMIT;
    uint64_t entries_needed = clusters + 2;
    uint64_t fat_bytes = (uint64_t)b.fat_sectors * bps;
    uint64_t fat_bytes_needed = fat12 ? (entries_needed * 3 + 1) / 2 : entries_needed * 2;
    if (fat_bytes < fat_bytes_needed)
        return "its FAT of " + std::to_string(fat_bytes) + " bytes cannot hold " + std::to_string(clusters) +
               " clusters";
    uint64_t needed = offset + (uint64_t)b.total * bps;
    if (needed > image.source.size)
        return "the image is truncated: it is " + std::to_string(image.source.size) +
               " bytes long, its file system " + std::to_string(needed);

    image.volume_offset = offset;
    image.bytes_per_sector = bps;
    image.sectors_per_cluster = spc;
    image.cluster_bytes = bps * spc;
    image.cluster_count = (uint32_t)clusters;
    image.data_offset = offset + first_data * bps;
    image.fixed_disk = b.media == 0xF8;
    image.format_name = fat12 ? "FAT12" : "FAT16";
    return "";
}

/* The offset of the first FAT partition of a partition table in the
 * image's first sector; 0 when there is none. */
static uint64_t first_fat_partition(const W16DiskImage &image)
{
    uint8_t s[FAT_SECTOR];
    if (!image.source.read(0, s, sizeof s) || s[510] != 0x55 || s[511] != 0xAA)
        return 0;
    for (int i = 0; i < 4; i++) {
        const uint8_t *e = s + FAT_PARTITION_TABLE + 16 * i;
        uint8_t type = e[4];
        uint32_t start = get32(e + 8);
        if ((type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E) && start > 0)
            return (uint64_t)start * FAT_SECTOR;
    }
    return 0;
}

static bool read_fat(W16DiskImage &image, const Bpb &b, std::string &problem)
{
    uint32_t entries = image.cluster_count + 2;
    bool fat12 = image.format_name == "FAT12";
    size_t bytes = fat12 ? ((size_t)entries * 3 + 1) / 2 : (size_t)entries * 2;
    std::vector<uint8_t> raw(bytes);
    if (!image.source.read(image.volume_offset + (uint64_t)b.reserved * b.bytes_per_sector, raw.data(), bytes)) {
        problem = "its FAT cannot be read";
        return false;
    }
    image.fat.assign(entries, 0);
    for (uint32_t c = 0; c < entries; c++) {
        if (fat12) {
            size_t at = (size_t)c * 3 / 2;
            uint16_t pair = (uint16_t)(raw[at] | (at + 1 < bytes ? raw[at + 1] : 0) << 8);
            image.fat[c] = (c & 1) ? (uint16_t)(pair >> 4) : (uint16_t)(pair & 0x0FFF);
        } else {
            image.fat[c] = get16(&raw[(size_t)c * 2]);
        }
    }
    image.free_clusters = 0;
    for (uint32_t c = 2; c < entries; c++)
        if (image.fat[c] == 0)
            image.free_clusters++;
    return true;
}

/* The DOS path of a node for messages, from the parents recorded while
 * mounting. */
static std::string node_path(const W16DiskImage &image, const std::vector<uint32_t> &parent, uint32_t node)
{
    std::string path;
    for (uint32_t n = node; n != 0; n = parent[n])
        path = "\\" + image.nodes[n].name + path;
    return path.empty() ? "\\" : w16_cp_to_utf8(path);
}

/* What mounting keeps while it walks the tree. */
struct Walk {
    W16DiskImage &image;
    std::vector<uint32_t> parent;    /* of each node */
    std::vector<uint32_t> owner;     /* of each cluster: node index + 1, 0 for none */
    std::string problem;
};

/* Follows the chain of `node` from its first cluster, claiming each
 * cluster; the clusters in order, or false with the problem. */
static bool claim_chain(Walk &w, uint32_t node, std::vector<uint32_t> &chain)
{
    W16DiskImage &image = w.image;
    bool fat12 = image.format_name == "FAT12";
    uint32_t end_mark = fat12 ? 0xFF8 : 0xFFF8, bad_mark = fat12 ? 0xFF7 : 0xFFF7;
    uint32_t last = image.cluster_count + 1;
    chain.clear();
    uint32_t c = image.nodes[node].first_cluster;
    auto name = [&] { return node_path(image, w.parent, node); };
    if (c < 2 || c > last) {
        w.problem = "the directory entry of " + name() + " points to cluster " + std::to_string(c) +
                    ", outside the image's clusters 2 to " + std::to_string(last);
        return false;
    }
    while (true) {
        uint32_t holder = w.owner[c];
        if (holder == node + 1) {
            w.problem = "the FAT chain of " + name() + " loops back to cluster " + std::to_string(c);
            return false;
        }
        if (holder != 0) {
            w.problem = "the FAT chains of " + name() + " and " + node_path(image, w.parent, holder - 1) +
                        " cross at cluster " + std::to_string(c);
            return false;
        }
        w.owner[c] = node + 1;
        chain.push_back(c);
        uint32_t next = image.fat[c];
        if (next >= end_mark)
            return true;
        if (next == bad_mark || next < 2) {
            w.problem = "the FAT chain of " + name() + " runs into a " + (next == bad_mark ? "bad" : next == 0 ? "free" : "reserved") +
                        " cluster after cluster " + std::to_string(c);
            return false;
        }
        if (next > last) {
            w.problem = "the FAT chain of " + name() + " leads from cluster " + std::to_string(c) + " to cluster " +
                        std::to_string(next) + ", beyond the image's last cluster " + std::to_string(last);
            return false;
        }
        c = next;
    }
}

/* The name of an 8.3 directory entry as DOS shows it: "NAME.EXT", "NAME". */
static std::string entry_name(const uint8_t *e)
{
    char base[9], ext[4];
    memcpy(base, e, 8);
    memcpy(ext, e + 8, 3);
    if ((uint8_t)base[0] == 0x05)
        base[0] = (char)0xE5;
    int n = 8, m = 3;
    while (n > 0 && base[n - 1] == ' ')
        n--;
    while (m > 0 && ext[m - 1] == ' ')
        m--;
    std::string name(base, (size_t)n);
    if (m > 0)
        name += "." + std::string(ext, (size_t)m);
    return name;
}

/* Reads the entries of directory `dir` from its bytes and adds its
 * children; subdirectories go onto `pending`. */
static bool add_entries(Walk &w, uint32_t dir, const std::vector<uint8_t> &bytes, std::vector<uint32_t> &pending)
{
    W16DiskImage &image = w.image;
    for (size_t at = 0; at + FAT_DIR_ENTRY <= bytes.size(); at += FAT_DIR_ENTRY) {
        const uint8_t *e = &bytes[at];
        if (e[0] == 0x00)
            break;
        uint8_t attributes = e[11];
        if (e[0] == 0xE5 || (attributes & 0x3F) == FAT_ATTR_LONG_NAME)
            continue;
        if (attributes & FAT_ATTR_VOLUME) {
            if (dir == 0 && image.label.empty())
                image.label = entry_name(e);
            continue;
        }
        if (e[0] == '.')
            continue;  /* "." and "..": the tree has them already */
        std::string name = entry_name(e);
        if (name.empty() || name[0] == '.')
            continue;  /* a blank name, which no DOS path reaches */
        W16DiskNode node;
        node.name = name;
        node.attributes = attributes & (W16_DISK_READ_ONLY | W16_DISK_HIDDEN | W16_DISK_SYSTEM |
                                        W16_DISK_DIRECTORY | W16_DISK_ARCHIVE);
        node.time = get16(e + 22);
        node.date = get16(e + 24);
        node.first_cluster = get16(e + 26);
        node.size = node.is_directory() ? 0 : get32(e + 28);
        uint32_t index = (uint32_t)image.nodes.size();
        image.nodes.push_back(node);
        w.parent.push_back(dir);
        image.nodes[dir].children.push_back(index);
        if (node.is_directory()) {
            pending.push_back(index);
            continue;
        }
        if (node.size == 0)
            continue;
        std::vector<uint32_t> chain;
        if (!claim_chain(w, index, chain))
            return false;
        uint64_t needed = (node.size + image.cluster_bytes - 1) / image.cluster_bytes;
        if (chain.size() < needed) {
            w.problem = node_path(image, w.parent, index) + " is " + std::to_string(node.size) +
                        " bytes long, but its FAT chain holds only " + std::to_string(chain.size()) + " clusters of " +
                        std::to_string(image.cluster_bytes) + " bytes";
            return false;
        }
    }
    return true;
}

bool w16_fat_mount(W16DiskImage &image, std::string &problem)
{
    Bpb b;
    std::string at_start = check_boot_sector(image, 0, b);
    if (!at_start.empty()) {
        uint64_t partition = first_fat_partition(image);
        std::string in_partition = partition ? check_boot_sector(image, partition, b) : at_start;
        if (!partition || !in_partition.empty()) {
            problem = partition ? "its first partition: " + in_partition : at_start;
            return false;
        }
    }
    if (!read_fat(image, b, problem))
        return false;
    image.format = W16_DISK_FAT;
    image.nodes.assign(1, W16DiskNode());
    image.nodes[0].attributes = W16_DISK_DIRECTORY;
    Walk w{image, {0}, std::vector<uint32_t>(image.cluster_count + 2, 0), ""};

    std::vector<uint8_t> bytes((size_t)b.root_entries * FAT_DIR_ENTRY);
    uint64_t root_offset = image.volume_offset + ((uint64_t)b.reserved + (uint64_t)b.fats * b.fat_sectors) *
                                                     image.bytes_per_sector;
    if (!image.source.read(root_offset, bytes.data(), bytes.size())) {
        problem = "its root directory cannot be read";
        return false;
    }
    std::vector<uint32_t> pending;
    if (!add_entries(w, 0, bytes, pending)) {
        problem = w.problem;
        return false;
    }
    /* Breadth first, without recursion: a deep tree cannot exhaust the
     * stack, and each directory's clusters are claimed once, so a
     * directory that contains itself is a loop like any other. */
    for (size_t next = 0; next < pending.size(); next++) {
        uint32_t dir = pending[next];
        std::vector<uint32_t> chain;
        if (!claim_chain(w, dir, chain)) {
            problem = w.problem;
            return false;
        }
        bytes.assign(chain.size() * (size_t)image.cluster_bytes, 0);
        for (size_t i = 0; i < chain.size(); i++) {
            uint64_t offset = image.data_offset + (uint64_t)(chain[i] - 2) * image.cluster_bytes;
            if (!image.source.read(offset, &bytes[i * image.cluster_bytes], image.cluster_bytes)) {
                problem = "the directory " + node_path(image, w.parent, dir) + " cannot be read";
                return false;
            }
        }
        if (!add_entries(w, dir, bytes, pending)) {
            problem = w.problem;
            return false;
        }
    }
    return true;
}

bool w16_fat_read(const W16DiskImage &image, const W16DiskNode &node, const W16DiskSink &sink, std::string &problem)
{
    uint64_t left = node.size;
    uint32_t c = node.first_cluster;
    uint32_t last = image.cluster_count + 1;
    std::vector<uint8_t> buffer(image.cluster_bytes);
    uint64_t offset = 0;
    /* Mounting checked the chain; the bounds are kept here all the same. */
    for (uint32_t steps = 0; left > 0; steps++) {
        if (c < 2 || c > last || steps > image.cluster_count) {
            problem = "its FAT chain is damaged";
            return false;
        }
        size_t n = left < image.cluster_bytes ? (size_t)left : image.cluster_bytes;
        if (!image.source.read(image.data_offset + (uint64_t)(c - 2) * image.cluster_bytes, buffer.data(), n)) {
            problem = "the image cannot be read";
            return false;
        }
        if (!sink(offset, buffer.data(), n))
            return false;
        offset += n;
        left -= n;
        c = image.fat[c];
    }
    return true;
}
