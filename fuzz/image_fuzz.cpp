/*
 * image_fuzz.cpp: the disk-image reader on arbitrary bytes (libFuzzer).
 *
 * Each input is an image in memory. When it opens, every node of its tree
 * is visited, every file is read whole and looked up again by its path, as
 * the drives do; when it does not, the reason must be a sentence. Reading
 * outside the input, undefined behaviour, a file that reads back another
 * length than its size, a lookup that finds no entry of the name walked
 * to, or a hang (a chain that loops) is a failure.
 */
#include "platform/kernel/disk_image.h"

#include <cstdlib>

/* The DOS components of a node, found by walking down from the root. */
static bool walk(const W16DiskImage &image, uint32_t at, std::vector<std::string> &path, unsigned depth)
{
    const W16DiskNode &node = image.nodes[at];
    if (depth > image.nodes.size())
        abort();  /* a tree that contains itself */
    if (!node.is_directory()) {
        std::string content, problem;
        if (w16_disk_read_all(image, node, content, problem) && content.size() != node.size)
            abort();
    }
    for (uint32_t child : node.children) {
        if (child >= image.nodes.size() || child == 0)
            abort();
        path.push_back(image.nodes[child].name);
        /* What the tree holds is found by its path: the entry itself, or
         * an entry of the same name before it, which shadows it as DOS
         * finds the first of two equal names. */
        long found = w16_disk_find(image, path);
        if (found < 0 || image.nodes[(size_t)found].name != image.nodes[child].name)
            abort();
        if ((uint32_t)found == child)
            walk(image, child, path, depth + 1);
        path.pop_back();
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    W16DiskImage image;
    std::string problem;
    if (!w16_disk_open_memory(data, size, image, problem)) {
        if (problem.empty())
            abort();
        return 0;
    }
    std::vector<std::string> path;
    walk(image, 0, path, 0);
    w16_disk_close(image);
    return 0;
}
