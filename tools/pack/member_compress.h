/*
 * member_compress.h: the members of an installer compressed on every core.
 *
 * Every member is one raw Deflate stream, made by zlib (the default) or by
 * libdeflate (levels up to 12: smaller members, decoded as fast). The work
 * is shared out among threads, and the bytes never depend on how many there
 * are: a member is cut into pieces by its size alone. With zlib a member of
 * more than PACK_PIECE_SIZE bytes is compressed piece by piece, each piece
 * primed with the 32 KB of input before it and ended on a byte boundary by a
 * sync flush, and the pieces joined make one stream; a smaller member is one
 * piece, compressed exactly as a whole buffer is. libdeflate compresses only
 * whole buffers, so there each member is one piece whatever its size.
 */
#ifndef I16_TOOLS_MEMBER_COMPRESS_H
#define I16_TOOLS_MEMBER_COMPRESS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#define PACK_PIECE_SIZE (1u << 20)  /* input bytes of one zlib piece */
#define PACK_ZLIB_MAX_LEVEL 9
#define PACK_LIBDEFLATE_MAX_LEVEL 12
#define PACK_MAX_JOBS 4096

enum PackCompressor { PACK_ZLIB, PACK_LIBDEFLATE };

/* One member to make from a host file. */
struct MemberSource {
    std::string path;
    bool bitmap = false;   /* a .BMP file, turned into a bitmap block first */
    bool raw = false;      /* the file's bytes are the member, not compressed */
    bool regular = false;  /* a regular file when it was looked at */
    uint64_t size = 0;     /* its size then; 0 when it could not be looked at */
};

/* Raw Deflate of a whole buffer (no header, no checksum). */
bool compress_raw(const uint8_t *data, size_t size, PackCompressor compressor, int level, std::vector<uint8_t> &out);

/* How far the work is: a member's first job begins (done 0), or done more
 * bytes of a member's source are compressed. Called from the threads, one
 * at a time is up to the caller. */
typedef std::function<void(size_t member, uint64_t done)> CompressProgress;

/* Makes members[i] from sources[i] on `jobs` threads (0: one a core this
 * process may run on). False when a member cannot be made: `failed` is the
 * first such member in order and `why` says why ("PATH: reason"). */
bool compress_members(const std::vector<MemberSource> &sources, PackCompressor compressor, int level, int jobs,
                      std::vector<std::vector<uint8_t>> &members, size_t &failed, std::string &why,
                      const CompressProgress &progress = nullptr);

/* The cores this process may run on (at least 1). */
int pack_default_jobs(void);

#endif
