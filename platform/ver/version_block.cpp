/*
 * version_block.cpp: reads the block tree of a version resource.
 *
 * Format notes. A version resource is a tree of blocks. Every block is
 *   WORD length        bytes of the whole block, children included
 *   WORD value_length  bytes of the value (32-bit layout, text: characters)
 *   WORD type          32-bit layout only: 1 text value, 0 binary value
 *   key                zero-terminated: ANSI bytes (16-bit layout, NE files)
 *                      or UTF-16 characters (32-bit layout, PE files)
 *   padding            to a multiple of 4 bytes from the start of the resource
 *   value              value_length bytes (or characters)
 *   padding            to a multiple of 4 bytes
 *   children           blocks, each starting on a multiple of 4 bytes
 * The root's key is "VS_VERSION_INFO" and its value the 52-byte fixed file
 * information (VS_FIXEDFILEINFO), which starts with the signature 0xFEEF04BD.
 * Among the root's children, "VarFileInfo" holds "Translation", whose value
 * is an array of DWORDs: language in the low word, code page in the high.
 *
 * Every block must lie inside its parent and its key must end inside the
 * block; a value that claims more than its block holds is cut to the block
 * (some tools write sloppy value lengths). A damaged child ends the walk of
 * its siblings but keeps what was already read; a damaged root means that
 * the file has no usable version resource.
 */
#include "version_internal.h"

/* The two layouts differ in the header size, the width of the key's
 * characters and whether a text value counts characters or bytes. */
struct VerLayout {
    DWORD header_size;
    DWORD char_size;
    bool has_type;
};

static const VerLayout LAYOUT_16 = {4, 1, false};
static const VerLayout LAYOUT_32 = {6, 2, true};

/* One block of the tree, as offsets into the resource. */
struct VerBlock {
    DWORD end;             /* one past the block's last byte */
    DWORD key;             /* first character of the key */
    DWORD value;           /* first byte of the value */
    DWORD value_size;      /* bytes of the value, cut to the block */
    DWORD children;        /* first child */
};

/* Size of the fixed file information and the offsets of its fields. */
#define FIXED_INFO_SIZE 52
#define FIXED_SIGNATURE 0
#define FIXED_FILE_VERSION_MS 8
#define FIXED_FILE_VERSION_LS 12
#define FIXED_FILE_OS 32
#define FIXED_FILE_TYPE 36

static DWORD align4(DWORD offset) { return (offset + 3) & ~(DWORD)3; }

/* Reads the block at `at`, which must end by `limit`. */
static bool read_block(const BYTE *data, const VerLayout *layout, DWORD at, DWORD limit, VerBlock *block)
{
    if (at > limit || limit - at < layout->header_size)
        return false;
    DWORD length = w16_ver_word(data + at);
    if (length < layout->header_size || length > limit - at)
        return false;
    block->end = at + length;
    DWORD value_length = w16_ver_word(data + at + 2);
    bool text = layout->has_type && w16_ver_word(data + at + 4) == 1;
    block->key = at + layout->header_size;

    /* The key ends with a zero character inside the block. */
    DWORD p = block->key;
    for (;;) {
        if (block->end - p < layout->char_size)
            return false;
        bool zero = layout->char_size == 1 ? data[p] == 0 : w16_ver_word(data + p) == 0;
        p += layout->char_size;
        if (zero)
            break;
    }
    block->value = align4(p);
    if (block->value > block->end)
        block->value = block->end;
    DWORD value_size = text ? value_length * 2 : value_length;
    if (value_size > block->end - block->value)
        value_size = block->end - block->value;
    block->value_size = value_size;
    block->children = align4(block->value + value_size);
    return true;
}

/* Compares a block's key with an ASCII name, ignoring case as VerQueryValue
 * does. */
static bool key_is(const BYTE *data, const VerLayout *layout, const VerBlock *block, const char *name)
{
    DWORD p = block->key;
    for (;; name++, p += layout->char_size) {
        /* read_block found the terminator, so p stays inside the block. */
        unsigned c = layout->char_size == 1 ? data[p] : w16_ver_word(data + p);
        unsigned n = (unsigned char)*name;
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        if (n >= 'a' && n <= 'z')
            n -= 'a' - 'A';
        if (c != n)
            return false;
        if (c == 0)
            return true;
    }
}

/* Looks for the child of `parent` named `name`. */
static bool find_child(const BYTE *data, const VerLayout *layout, const VerBlock *parent, const char *name,
                       VerBlock *found)
{
    DWORD at = parent->children;
    while (at < parent->end) {
        VerBlock child;
        if (!read_block(data, layout, at, parent->end, &child))
            return false;
        if (key_is(data, layout, &child, name)) {
            *found = child;
            return true;
        }
        at = align4(child.end);
    }
    return false;
}

static int parse_tree(const BYTE *data, DWORD size, const VerLayout *layout, W16VersionInfo *info)
{
    if (!data)
        return W16_VER_NONE;
    if (size > W16_VER_RESOURCE_MAX)
        size = W16_VER_RESOURCE_MAX;
    VerBlock root;
    if (!read_block(data, layout, 0, size, &root) || !key_is(data, layout, &root, "VS_VERSION_INFO"))
        return W16_VER_NONE;
    if (root.value_size < FIXED_INFO_SIZE)
        return W16_VER_NONE;
    const BYTE *fixed = data + root.value;
    if (w16_ver_dword(fixed + FIXED_SIGNATURE) != (DWORD)VS_FFI_SIGNATURE)
        return W16_VER_NONE;

    W16VersionInfo result = {};
    result.file_version_ms = w16_ver_dword(fixed + FIXED_FILE_VERSION_MS);
    result.file_version_ls = w16_ver_dword(fixed + FIXED_FILE_VERSION_LS);
    result.file_os = w16_ver_dword(fixed + FIXED_FILE_OS);
    result.file_type = w16_ver_dword(fixed + FIXED_FILE_TYPE);

    VerBlock var_info, translation;
    if (find_child(data, layout, &root, "VarFileInfo", &var_info) &&
        find_child(data, layout, &var_info, "Translation", &translation) && translation.value_size >= 4) {
        result.has_translation = true;
        result.language = w16_ver_word(data + translation.value);
        result.code_page = w16_ver_word(data + translation.value + 2);
    }
    *info = result;
    return W16_VER_OK;
}

int w16_ver_parse_block16(const BYTE *data, DWORD size, W16VersionInfo *info)
{
    return parse_tree(data, size, &LAYOUT_16, info);
}

int w16_ver_parse_block32(const BYTE *data, DWORD size, W16VersionInfo *info)
{
    return parse_tree(data, size, &LAYOUT_32, info);
}
