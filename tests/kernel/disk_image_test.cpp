/*
 * disk_image_test.cpp: drives backed by disk images. Floppy images of
 * every size DOS formats and a FAT16 hard-disk image read through the file
 * functions and DOS services as a directory drive is (names in any case,
 * dates, attributes, free space, drive types); every write refused with
 * the image unchanged; a CD image with Joliet names; damaged images
 * refused with a sentence naming the damage; and a set of disks in one
 * drive changed for the file asked for.
 *
 * Every image is written by mtools or xorriso, never by install16.
 */
#include "kernel_fixture.h"
#include "disk_images.h"
#include "platform/kernel/disk_image.h"
#include "platform/kernel/kernel_private.h"
#include "platform/codepage.h"
#include "platform/trace.h"

#include <cstring>
#include <fstream>

namespace {

// The offsets matter further down: the 22 bytes have "from" at offset 6, where the seek test
// reads.
const std::string HELLO = "Hello from the disk.\r\n";

// Makes repeatable content from an xorshift generator, so a test can call it again with the same
// seed instead of keeping a copy. Neighbouring clusters get different bytes, so clusters read
// twice or in the wrong order show up when the content is compared.
std::string bytes_of(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    // Xorshift never leaves a state of zero; the + 1 keeps seed 0 from starting there.
    uint32_t x = seed * 2654435761u + 1;
    for (char &c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = (char)x;
    }
    return s;
}

class DiskImageTest : public KernelTest {
protected:
    std::string images;

    void SetUp() override
    {
        // The base fixture goes first, because the images directory is made under its root.
        KernelTest::SetUp();
        images = root + "/images";
        make_dir(images);
    }
    void TearDown() override
    {
        // The variable belongs to the process and would outlast the test. It is removed before the
        // reset, so that the kernel starts the next test without this set of disks.
        unsetenv("W16_DISKS_A");
        w16_kernel_reset();
        KernelTest::TearDown();
    }

    /* Links a drive to an image file, as a user would. */
    void link_drive(char letter, const std::string &image)
    {
        std::string link = prefix + "/dosdevices/" + (char)tolower(letter) + ":";
        // symlink() fails when the name exists, so an earlier link goes first; its result is
        // ignored because there may be none. This lets a test link the same drive several times.
        unlink(link.c_str());
        ASSERT_EQ(symlink(image.c_str(), link.c_str()), 0);
    }

    /* A file of a drive read whole through the file functions. */
    static bool read_dos(const char *path, std::string &content)
    {
        // Only a failed open returns false, and content is then left as it was. A read error ends
        // the loop and still returns true with the bytes read so far, so callers compare the
        // content as well.
        HFILE f = _lopen(path, OF_READ);
        if (f == HFILE_ERROR)
            return false;
        content.clear();
        char chunk[4096];
        UINT n;
        // _lread reports an error as HFILE_ERROR in an unsigned type, which is greater than 0.
        // Without the second test that value would be taken for a length and appended.
        while ((n = _lread(f, chunk, sizeof chunk)) > 0 && n != (UINT)HFILE_ERROR)
            content.append(chunk, n);
        _lclose(f);
        return true;
    }
};

/* The packed DOS date and time of 1994-05-06 07:08:10. */
const UINT DATE_1994 = ((1994 - 1980) << 9) | (5 << 5) | 6;
// DOS stores seconds in units of two, so 10 seconds become 5: 7 * 2048 + 8 * 32 + 5 = 14597. The
// times in these tests therefore need even seconds to compare equal.
const UINT TIME_0708 = (7 << 11) | (8 << 5) | 5;

// One disk format. The name becomes the suffix of the test's name, so it may hold only letters,
// digits and underscores and must be unique in the table.
struct FormatCase {
    const char *name;
    const char *format;     /* mformat's options */
    UINT drive_type;
};

class FloppyFormats : public DiskImageTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FloppyFormats, ReadAsADirectoryDriveIs)
{
    const FormatCase &c = GetParam();
    // 70000 bytes take 137 clusters of 512 bytes or 35 of 2048. They also pass 65536, so an offset
    // cut to 16 bits would give wrong content, and they still fit on the 160 KB disk.
    std::string big = bytes_of(70000, 3);  /* many clusters, on every format */
    std::string image = images + "/disk.img";
    ASSERT_TRUE(make_fat_image(image, c.format,
                               {{"SETUP.EXE", big, "1994-05-06 07:08:10"},
                                {"SUB\\DEEPER\\README.TXT", HELLO, "1994-05-06 07:08:10", true}},
                               "DISK1"))
        << image_tool_output();
    link_drive('A', image);

    std::string content;
    ASSERT_TRUE(read_dos("A:\\SETUP.EXE", content));
    EXPECT_EQ(content, big);
    ASSERT_TRUE(read_dos("a:\\sub\\Deeper\\readme.txt", content)) << "names match in any case";
    EXPECT_EQ(content, HELLO);
    // The path of the next read has neither a drive nor a leading backslash, so it resolves only
    // if this call sets both the current drive and its directory.
    ASSERT_TRUE(w16_set_current_dir("A:\\SUB"));
    ASSERT_TRUE(read_dos("DEEPER\\README.TXT", content)) << "relative to the drive's current directory";
    EXPECT_FALSE(read_dos("A:\\SUB", content)) << "a directory is no file";
    EXPECT_FALSE(read_dos("A:\\NONE.TXT", content));

    HFILE f = _lopen("A:\\SUB\\DEEPER\\README.TXT", OF_READ);
    ASSERT_NE(f, HFILE_ERROR);
    UINT date = 0, time = 0;
    EXPECT_EQ(_dos_getftime(f, &date, &time), 0);
    EXPECT_EQ(date, DATE_1994);
    EXPECT_EQ(time, TIME_0708);
    // Seeking to the end returns the new position, which is the file's size, 22. The seek back to
    // 6 then shows that reads follow the position of the handle.
    EXPECT_EQ(_llseek(f, 0, FILE_END), (LONG)HELLO.size());
    EXPECT_EQ(_llseek(f, 6, FILE_BEGIN), 6);
    char word[4] = {};
    EXPECT_EQ(_lread(f, word, 4), 4u);
    EXPECT_EQ(std::string(word, 4), "from");
    _lclose(f);

    UINT attributes = 0;
    EXPECT_EQ(_dos_getfileattr("A:\\SUB\\DEEPER\\README.TXT", &attributes), 0);
    // The mask drops the other bits, such as archive, which are not part of this check: read-only
    // must be set and directory clear.
    EXPECT_EQ(attributes & (_A_RDONLY | _A_SUBDIR), (UINT)_A_RDONLY);
    EXPECT_EQ(_dos_getfileattr("A:\\SUB", &attributes), 0);
    EXPECT_TRUE(attributes & _A_SUBDIR);
    // The two codes differ by which part is missing: the last name gives "file not found", a
    // directory on the way to it gives "path not found". Programs tell the cases apart by them.
    EXPECT_EQ(_dos_getfileattr("A:\\NONE", &attributes), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(_dos_getfileattr("A:\\NONE\\X", &attributes), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(_dos_access("A:\\SETUP.EXE", DOS_ACCESS_READ), 0);
    EXPECT_EQ(_dos_access("A:\\SETUP.EXE", DOS_ACCESS_WRITE), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(_dos_access("A:\\SUB\\DEEPER", DOS_ACCESS_EXISTS), 0);

    // Drive numbers differ between the two calls: GetDriveType counts A: as 0, _dos_getdiskfree
    // counts it as 1 and keeps 0 for the current drive.
    EXPECT_EQ(GetDriveType(0), c.drive_type);
    struct _diskfree_t free = {};
    EXPECT_EQ(_dos_getdiskfree(1, &free), 0);
    // The cast on the first factor makes the whole product 64 bits wide.
    uint64_t total = (uint64_t)free.total_clusters * free.sectors_per_cluster * free.bytes_per_sector;
    uint64_t avail = (uint64_t)free.avail_clusters * free.sectors_per_cluster * free.bytes_per_sector;
    EXPECT_LE(total, (uint64_t)file_size(image));
    // Only the data area counts as total. A 1.44 MB disk has 2847 clusters of 512 bytes, 1457664
    // of its 1474560 bytes, which is well above the nine tenths asked for here.
    EXPECT_GT(total, (uint64_t)file_size(image) * 9 / 10) << "the whole disk, less its FATs and root";
    EXPECT_LT(avail, total - big.size());
    // Besides SETUP.EXE's own bytes, the disk loses the unused end of its last cluster and one
    // cluster each for SUB, DEEPER and README.TXT, which is less than four clusters together. The
    // 16384 bytes are slack on top of that.
    EXPECT_GT(avail, total - big.size() - 16384 - 4 * free.sectors_per_cluster * free.bytes_per_sector);

    // The label is read from the kernel's own record of the image, so the pointer must be checked
    // before the next line uses it.
    W16DiskImage *disk = w16_image_drive('A');
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->label, "DISK1");
}

// The dmf1680 case gives its geometry by hand: 80 * 2 * 21 sectors of 512 bytes are 1680 KB, with
// 4 sectors to a cluster. The last case is the only fixed disk: 64 * 16 * 32 = 32768 sectors, with
// 32 hidden sectors declared but no partition table in the image, so its boot sector is still the
// first sector.
INSTANTIATE_TEST_SUITE_P(EveryFormat, FloppyFormats,
                         ::testing::Values(FormatCase{"f160", "-f 160", DRIVE_REMOVABLE},
                                           FormatCase{"f360", "-f 360", DRIVE_REMOVABLE},
                                           FormatCase{"f720", "-f 720", DRIVE_REMOVABLE},
                                           FormatCase{"f1200", "-f 1200", DRIVE_REMOVABLE},
                                           FormatCase{"f1440", "-f 1440", DRIVE_REMOVABLE},
                                           FormatCase{"dmf1680", "-t 80 -h 2 -n 21 -c 4 -r 1", DRIVE_REMOVABLE},
                                           FormatCase{"f2880", "-f 2880", DRIVE_REMOVABLE},
                                           FormatCase{"fat16_partition", "-t 64 -h 16 -n 32 -H 32", DRIVE_FIXED}),
                         [](const ::testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

TEST_F(DiskImageTest, FatSixteenPartitionBehindAPartitionTable)
{
    /* mformat -H leaves room for the partition table in front; the table
     * is written by sfdisk's neighbour, here by the shell: one FAT16 entry. */
    std::string image = images + "/hd.img";
    ASSERT_TRUE(make_fat_image(image, "-t 64 -h 16 -n 32 -H 32", {{"SETUP.EXE", HELLO}}))
        << image_tool_output();
    std::string hd = read_host(image);
    // These 32 empty sectors, 16384 bytes, take the place of the hidden sectors that -H 32
    // declared. The file system after them then starts at the sector its own boot sector names.
    std::string disk(32 * 512, '\0');
    disk += hd;  /* mformat wrote the file system as if it began at sector 32 */
    // A partition table entry: 0x80 marks it active, byte 4 is the type (0x06, FAT16), bytes 8 to
    // 11 hold the first sector, 32, lowest byte first, and bytes 12 to 15 the number of sectors,
    // filled in below. The cylinder and head fields stay zero, so the partition can be found only
    // by its sector number.
    unsigned char entry[16] = {0x80, 0, 0, 0, 0x06, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0};
    uint32_t sectors = (uint32_t)(hd.size() / 512);
    memcpy(entry + 12, &sectors, 4);
    // The first of the four partition entries starts at byte 446 of the sector; the signature 55
    // AA fills its last two bytes.
    disk.replace(446, 16, (const char *)entry, 16);
    disk[510] = (char)0x55;
    disk[511] = (char)0xAA;
    write_host(images + "/mbr.img", disk);
    link_drive('C' + 1, images + "/mbr.img");
    std::string content;
    ASSERT_TRUE(read_dos("D:\\SETUP.EXE", content));
    EXPECT_EQ(content, HELLO);
    EXPECT_EQ(GetDriveType(3), (UINT)DRIVE_FIXED);
}

// Tries the writing calls by path and by open handle, then compares the image file byte for byte
// with the copy taken before them. The return codes alone would not show a write that reached the
// image and was then reported as refused.
TEST_F(DiskImageTest, EveryWriteIsRefusedAndTheImageStaysAsItWas)
{
    std::string image = images + "/disk.img";
    ASSERT_TRUE(make_fat_image(image, "-f 1440", {{"SETUP.EXE", HELLO}, {"SUB\\A.TXT", HELLO}})) << image_tool_output();
    link_drive('A', image);
    std::string before = read_host(image);

    EXPECT_EQ(_lcreat("A:\\NEW.TXT", 0), HFILE_ERROR);
    EXPECT_EQ(_lcreat("A:\\SETUP.EXE", 0), HFILE_ERROR);
    EXPECT_EQ(_lopen("A:\\SETUP.EXE", OF_WRITE), HFILE_ERROR);
    EXPECT_EQ(_lopen("A:\\SETUP.EXE", OF_READWRITE), HFILE_ERROR);
    EXPECT_EQ(_dos_mkdir("A:\\NEWDIR"), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(_dos_rmdir("A:\\SUB"), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(_dos_delete("A:\\SETUP.EXE"), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(_dos_rename("A:\\SETUP.EXE", "A:\\OTHER.EXE"), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(_dos_setfileattr("A:\\SETUP.EXE", _A_RDONLY), DOSERR_ACCESS_DENIED);
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "V", "A:\\SETUP.INI"));
    char temp[144];
    // TF_FORCEDRIVE makes the call use drive A: instead of the temporary directory. With 0 as the
    // number, the function has to create the file to claim its name, so on this drive it must fail
    // and return 0.
    EXPECT_EQ(GetTempFileName(TF_FORCEDRIVE | 'A', "MIB", 0, temp), 0);
    // A file opened for reading must refuse changes through its handle too, both to its content
    // and to its date.
    HFILE f = _lopen("A:\\SETUP.EXE", OF_READ);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_lwrite(f, "x", 1), (UINT)HFILE_ERROR);
    EXPECT_EQ(_dos_setftime(f, DATE_1994, TIME_0708), DOSERR_ACCESS_DENIED);
    _lclose(f);
    EXPECT_EQ(read_host(image), before);

    std::string trace = trace_since_start();
    // Each of these kinds of refusal must leave its own line in the trace. The _lwrite and
    // GetTempFileName refusals above are checked by their results only.
    for (const char *op : {"create", "open", "mkdir", "rmdir", "delete", "rename", "setattr", "profile", "setftime"})
        EXPECT_NE(trace.find(std::string("write-refused op=") + op + " path="), std::string::npos) << op << trace;
    // The trace names the drive's link, not the image file the link points to.
    EXPECT_NE(trace.find("image=" + w16_quote((prefix + "/dosdevices/a:").c_str())), std::string::npos) << trace;

    /* Asking for what is there already changes nothing: no refusal. */
    size_t mark = read_host(kernel_trace_path).size();
    // Making a directory that exists fails with the same code as a refused write, so only the
    // trace tells the two apart. The mark limits the search to what was written after the refusals
    // above.
    EXPECT_EQ(_dos_mkdir("A:\\SUB"), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(_dos_delete("A:\\NONE.TXT"), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(read_host(kernel_trace_path).substr(mark).find("write-refused"), std::string::npos);
}

TEST_F(DiskImageTest, AProfileFileOnADiskIsRead)
{
    std::string image = images + "/disk.img";
    ASSERT_TRUE(make_fat_image(image, "-f 1440", {{"SETUP.INI", "[Setup]\r\nTitle=From the disk\r\n"}}))
        << image_tool_output();
    link_drive('A', image);
    char value[64];
    GetPrivateProfileString("Setup", "Title", "", value, sizeof value, "A:\\setup.ini");
    EXPECT_STREQ(value, "From the disk");
}

TEST_F(DiskImageTest, CdImageWithJolietNames)
{
    std::string image = images + "/cd.iso";
    // The first name is longer than 8.3 and holds a space, so it is found only if the long names
    // are read. Its 100000 bytes fill 48 blocks of 2048 and part of a 49th.
    ASSERT_TRUE(make_iso_image(image,
                               {{"INSTALL/Setup Program.exe", bytes_of(100000, 5), "1994-05-06 07:08:10"},
                                {"INSTALL/readme.txt", HELLO, "1994-05-06 07:08:10"}}))
        << image_tool_output();
    link_drive('D', image);
    std::string content;
    ASSERT_TRUE(read_dos("D:\\INSTALL\\SETUP PROGRAM.EXE", content)) << trace_since_start();
    EXPECT_EQ(content, bytes_of(100000, 5));
    ASSERT_TRUE(read_dos("D:\\install\\README.TXT", content));
    EXPECT_EQ(content, HELLO);
    HFILE f = _lopen("D:\\INSTALL\\readme.txt", OF_READ);
    ASSERT_NE(f, HFILE_ERROR);
    UINT date = 0, time = 0;
    EXPECT_EQ(_dos_getftime(f, &date, &time), 0);
    EXPECT_EQ(date, DATE_1994);
    EXPECT_EQ(time, TIME_0708);
    _lclose(f);
    UINT attributes = 0;
    EXPECT_EQ(_dos_getfileattr("D:\\INSTALL\\README.TXT", &attributes), 0);
    EXPECT_EQ(attributes & _A_RDONLY, (UINT)_A_RDONLY) << "files on a CD are read-only";
    EXPECT_EQ(GetDriveType(3), (UINT)DRIVE_CDROM);
    EXPECT_EQ(_lcreat("D:\\INSTALL\\NEW.TXT", 0), HFILE_ERROR);
    EXPECT_NE(trace_since_start().find("format=\"ISO 9660\" type=cdrom"), std::string::npos);
}

/* Joliet names beyond ASCII are the installer's in its code page, found in
 * any case: a CD keeps the names of the country it was made for. */
TEST_F(DiskImageTest, CdNamesBeyondAsciiAreReadInTheCodePage)
{
    struct Case {
        int page;
        const char *joliet;       /* the name on the CD, UTF-8 */
        const char *dos;          /* a DOS path to it, UTF-8 of the page's bytes */
    } cases[] = {
        {1252, "Café/Résumé.txt", "D:\\CAFÉ\\résumé.TXT"},
        {1251, "Установка/Файл.txt", "D:\\УСТАНОВКА\\ФАЙЛ.txt"},
        {1253, "Εγκατάσταση/Αρχείο.txt", "D:\\εγκατάσταση\\ΑΡΧΕΊΟ.TXT"},
    };
    int n = 0;
    // Drive D: is linked anew in each round without a kernel reset, so a lookup must go to the
    // image linked now and not to one kept from the round before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.joliet);
        std::string image = images + "/cd" + std::to_string(n++) + ".iso";
        ASSERT_TRUE(make_iso_image(image, {{c.joliet, HELLO, "1994-05-06 07:08:10"}})) << image_tool_output();
        w16_codepage_choose(c.page, "setting", "");
        link_drive('D', image);
        std::string dos, content;
        // The DOS functions take bytes of the code page, so the path is converted, and only after
        // the page has been chosen.
        ASSERT_TRUE(w16_utf8_to_cp(c.dos, strlen(c.dos), dos));
        EXPECT_TRUE(read_dos(dos.c_str(), content)) << trace_since_start();
        EXPECT_EQ(content, HELLO);
    }
    // The chosen page is state of the process, so the default is put back for the tests that
    // follow.
    w16_codepage_choose(W16_CODEPAGE_DEFAULT, "default", "");
}

/* A FAT image's 8.3 names hold bytes, which are the installer's text as
 * they are: É of 1252 is the byte 0xC9 in the directory entry. */
TEST_F(DiskImageTest, FatNamesAreTheirBytesInTheCodePage)
{
    std::string image = images + "/floppy.img";
    // The X holds the place of the accented letter: the image is made with a plain ASCII name, and
    // the byte is changed in the finished file.
    ASSERT_TRUE(make_fat_image(image, "-f 1440", {{"CAFX.TXT", HELLO}})) << image_tool_output();
    std::string bytes;
    {
        std::ifstream in(image, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A directory entry stores the name padded with blanks to 8 bytes, then the extension without
    // a dot. The X is therefore at entry + 3.
    size_t entry = bytes.find("CAFX    TXT");
    ASSERT_NE(entry, std::string::npos);
    bytes[entry + 3] = '\xC9';
    // The stream is a temporary, closed at the end of this statement, so the image is complete on
    // disk before the drive is linked to it.
    std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;
    link_drive('A', image);
    std::string content;
    // 0xE9 is é in code page 1252, the small form of the 0xC9 in the entry. The name matches only
    // if case is folded by the code page and not just for ASCII.
    EXPECT_TRUE(read_dos("A:\\caf\xE9.txt", content)) << trace_since_start();
    EXPECT_EQ(content, HELLO);
}

/* ---- Damaged images ---- */

/* A 1.44 MB image holding BIG.BIN in clusters 2 to 4 and nothing else:
 * its boot sector, its first FAT at 0x200, its root at 0x2600. */
std::string damaged_fixture(const std::string &dir)
{
    // 1500 bytes need three clusters of 512, so the chain is 2, 3, 4, end. The offsets come from
    // the layout: one boot sector, then two FATs of 9 sectors, put the root at sector 19, or
    // 0x2600. An empty string means that the image could not be made.
    std::string image = dir + "/base.img";
    if (!make_fat_image(image, "-f 1440", {{"BIG.BIN", bytes_of(1500, 9)}}))
        return "";
    std::ifstream in(image, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One way to damage the good image. The function is a plain pointer, so the lambdas in the table
// cannot capture anything.
struct DamageCase {
    const char *name;
    void (*damage)(std::string &image);
    const char *problem;   /* a part of the sentence */
};

// The chain starts as 2, 3, 4, end. Entry 4 set to 3 closes a loop; 0xFF0 is 4080, below the
// values FAT12 keeps for bad clusters and chain ends, so it counts as a cluster number; 0 means
// free; 0xFFF ends the chain after 2 clusters, 1024 bytes for a file of 1500. Bytes 26 and 27 of a
// directory entry hold the first cluster, lowest byte first, and BIG.BIN has the first entry of
// the root. Byte 13 of the boot sector is the number of sectors per cluster.
const DamageCase DAMAGE_CASES[] = {
    {"chain_loop", [](std::string &i) { set_fat12_entry(i, 4, 3); }, "the FAT chain of \\BIG.BIN loops back to cluster 3"},
    {"cluster_beyond_image", [](std::string &i) { set_fat12_entry(i, 3, 0xFF0); },
     "leads from cluster 3 to cluster 4080, beyond the image's last cluster 2848"},
    {"entry_points_outside", [](std::string &i) { i[0x2600 + 26] = (char)0xF0; i[0x2600 + 27] = 0x0F; },
     "the directory entry of \\BIG.BIN points to cluster 4080, outside the image's clusters 2 to 2848"},
    {"truncated", [](std::string &i) { i.resize(1000000); },
     "the image is truncated: it is 1000000 bytes long, its file system 1474560"},
    {"zero_sectors_per_cluster", [](std::string &i) { i[13] = 0; }, "the boot sector gives 0 sectors per cluster"},
    {"chain_into_free_cluster", [](std::string &i) { set_fat12_entry(i, 3, 0); },
     "runs into a free cluster after cluster 3"},
    {"chain_too_short", [](std::string &i) { set_fat12_entry(i, 3, 0xFFF); },
     "\\BIG.BIN is 1500 bytes long, but its FAT chain holds only 2 clusters"},
};

class DamagedImages : public DiskImageTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedImages, AreRefusedWithTheDamageNamed)
{
    std::string good = damaged_fixture(images);
    ASSERT_FALSE(good.empty()) << image_tool_output();
    W16DiskImage image;
    std::string problem;
    // The undamaged image must open first; otherwise the refusal below could have a cause other
    // than the damage.
    ASSERT_TRUE(w16_disk_open_memory((const uint8_t *)good.data(), good.size(), image, problem)) << problem;

    std::string bad = good;
    GetParam().damage(bad);
    // The damage has to be found while the image is opened, before any file is read: no file of it
    // is asked for here.
    EXPECT_FALSE(w16_disk_open_memory((const uint8_t *)bad.data(), bad.size(), image, problem));
    EXPECT_NE(problem.find(GetParam().problem), std::string::npos) << problem;

    /* As a drive: not readable, said once on stderr and in the trace. */
    write_host(images + "/bad.img", bad);
    link_drive('A', images + "/bad.img");
    testing::internal::CaptureStderr();
    EXPECT_EQ(_lopen("A:\\BIG.BIN", OF_READ), HFILE_ERROR);
    // The second open fails like the first but must stay silent. The exact comparison of stderr
    // below would fail if the sentence came twice.
    EXPECT_EQ(_lopen("A:\\BIG.BIN", OF_READ), HFILE_ERROR);
    std::string err = testing::internal::GetCapturedStderr();
    // The sentence is the one the opening from memory gave. The doubled colon is right: the first
    // belongs to the link's name, "a:", the second to the message.
    EXPECT_EQ(err, "install16: drive A: cannot be read: " + prefix + "/dosdevices/a:: " + problem + "\n");
    EXPECT_NE(trace_since_start().find("disk-image drive=A image="), std::string::npos);
    EXPECT_EQ(GetDriveType(0), (UINT)DRIVE_REMOVABLE) << "the drive is there, its disk unreadable";
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedImages, ::testing::ValuesIn(DAMAGE_CASES),
                         [](const ::testing::TestParamInfo<DamageCase> &info) { return std::string(info.param.name); });

TEST_F(DiskImageTest, FilesThatAreNoImages)
{
    // The problems are compared whole here. The second content is long enough for a boot sector,
    // so it gets past the length check and fails on what the sector holds.
    struct Case {
        std::string content, problem;
    } cases[] = {
        {"", "no FAT or ISO 9660 image: it is too short for a boot sector"},
        {std::string(4096, 'x'), "no FAT or ISO 9660 image: its first sector is no boot sector"},
    };
    for (const Case &c : cases) {
        W16DiskImage image;
        std::string problem;
        EXPECT_FALSE(w16_disk_open_memory((const uint8_t *)c.content.data(), c.content.size(), image, problem));
        EXPECT_EQ(problem, c.problem);
    }
}

/* Programs and DLLs on a disk are found as on any drive; a Windows one is
 * told as such (Wine cannot read the image), and no host code is taken
 * from an image. */
TEST_F(DiskImageTest, ProgramsAndLibrariesOnADiskAreFoundAndCannotRun)
{
    // The least that passes for a 16-bit Windows program: "MZ" at the start, the offset of the new
    // header, 0x40, at 0x3C, and "NE" at that offset.
    std::string windows(0x80, '\0');
    windows[0] = 'M';
    windows[1] = 'Z';
    windows[0x3C] = 0x40;
    windows.replace(0x40, 2, "NE");
    // The magic number of an ELF file followed by filler, 64 bytes in all. The octal escape ends
    // after three digits, so the E is not taken into it.
    std::string elf = "\177ELF" + std::string(60, '\2');
    std::string image = images + "/disk.img";
    ASSERT_TRUE(make_fat_image(image, "-f 1440",
                               {{"APP16.EXE", windows}, {"SETUPX.DLL", windows}, {"TOOL", elf}, {"HOST.DLL", elf}}))
        << image_tool_output();
    link_drive('A', image);
    std::string drive = prefix + "/dosdevices/a:";   /* the image as the drive names it */
    const std::string wine = "install16: A:\\APP16.EXE is a Windows program (NE): Wine would run it, but it lies on "
                             "the disk image " + drive + ", which Wine cannot read (copy the disk's files into a "
                             "directory and link that as the drive)\n";
    // One program or library to start. Results below 32 are errors: 2 means that the file was not
    // found, 11 that it was found but is no program that can be loaded. The ELF files must give 11
    // with nothing said on stderr.
    struct Case {
        const char *name;
        bool program;
        UINT result;
        std::string said;
    } cases[] = {
        {"A:\\APP16.EXE /S", true, 11, wine},
        {"A:\\TOOL", true, 11, ""},
        {"A:\\MISSING.EXE", true, 2, ""},
        {"A:\\SETUPX.DLL", false, 11, "install16: A:\\SETUPX.DLL is a Windows library (NE), which install16 cannot "
                                      "load: the installer's call of it fails\n"},
        {"A:\\HOST.DLL", false, 11, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UINT result = 0;
        std::string err = stderr_of(root + "/stderr", [&] {
            // WinExec starts programs and LoadLibrary loads libraries; the handle LoadLibrary
            // returns carries the error code when it is below 32.
            result = c.program ? WinExec(c.name, SW_SHOWNORMAL) : (UINT)LoadLibrary(c.name);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(err, c.said);
    }
    std::string trace = trace_since_start();
    // Quoted values in the trace have their backslashes doubled, and C++ doubles them once more,
    // hence four for each one in the path.
    EXPECT_NE(trace.find("wine program=\"A:\\\\APP16.EXE\" kind=NE wine=none reason=\"it lies on the disk image " +
                         drive + ", which Wine cannot read\""),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("windows-library path=\"A:\\\\SETUPX.DLL\" kind=NE"), std::string::npos) << trace;
}

/* ---- A set of disks in one drive ---- */

TEST_F(DiskImageTest, ASetOfDisksChangesForTheFileAskedFor)
{
    std::string one = images + "/disk1.img", two = images + "/disk2.img", three = images + "/disk3.img";
    ASSERT_TRUE(make_fat_image(one, "-f 1440", {{"SETUP.EXE", "one"}})) << image_tool_output();
    ASSERT_TRUE(make_fat_image(two, "-f 1440", {{"SETUP.W02", "two"}})) << image_tool_output();
    ASSERT_TRUE(make_fat_image(three, "-f 720", {{"SETUP.W03", "three"}})) << image_tool_output();
    // The images are listed in disk order with colons between them, and the reset makes the kernel
    // take up the new setting.
    setenv("W16_DISKS_A", (one + ":" + two + ":" + three).c_str(), 1);
    w16_kernel_reset();
    /* The setting wins over a link of the same drive. */
    link_drive('A', images);

    std::string content;
    ASSERT_TRUE(read_dos("A:\\SETUP.EXE", content));
    EXPECT_EQ(content, "one");
    // Opening a file never changes the disk by itself: SETUP.W03 is on disk 3, but disk 1 stays in
    // the drive until w16_change_disk is called.
    EXPECT_FALSE(read_dos("A:\\SETUP.W03", content));
    HFILE kept = _lopen("A:\\SETUP.EXE", OF_READ);

    EXPECT_TRUE(w16_change_disk("A:\\", "SETUP.W03"));
    ASSERT_TRUE(read_dos("A:\\SETUP.W03", content));
    EXPECT_EQ(content, "three");
    EXPECT_FALSE(read_dos("A:\\SETUP.EXE", content)) << "disk 1 is out of the drive";
    char first[3];
    EXPECT_EQ(_lread(kept, first, 3), 3u) << "a file opened on it stays readable";
    EXPECT_EQ(std::string(first, 3), "one");
    _lclose(kept);

    // Disk 3 is in the drive, the last of the set, so the search has to start again at the front
    // to reach disk 2.
    EXPECT_TRUE(w16_change_disk("A:\\", "SETUP.W02")) << "the search goes round the set";
    EXPECT_FALSE(w16_change_disk("A:\\", "SETUP.W04")) << "no disk holds it";
    // False means that no other disk was put in, also when the file is on the disk already there.
    // It shows as well that the failed search for SETUP.W04 left disk 2 in the drive.
    EXPECT_FALSE(w16_change_disk("A:\\", "SETUP.W02")) << "it is in the drive";
    EXPECT_FALSE(w16_change_disk("C:\\", "SETUP.W02")) << "C: is no image drive";
    std::string trace = trace_since_start();
    EXPECT_NE(trace.find("disk-change drive=A disk=3 image=" + w16_quote(three.c_str()) + " for=\"A:\\\\SETUP.W03\""),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("disk-change drive=A disk=2 image="), std::string::npos);

    /* An image the user names goes in, also one outside the set; a
     * directory or something that is no image does not. */
    std::string four = images + "/disk4.img";
    ASSERT_TRUE(make_fat_image(four, "-f 1440", {{"SETUP.W04", "four"}})) << image_tool_output();
    write_host(images + "/notes.txt", "no image");
    // The capture only keeps the complaint out of the test's output; its wording is not checked.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(w16_insert_disk_image("A:\\", (images + "/notes.txt").c_str()));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(w16_insert_disk_image("A:\\", "C:\\WINDOWS"));
    EXPECT_TRUE(w16_insert_disk_image("A:\\", four.c_str()));
    ASSERT_TRUE(read_dos("A:\\SETUP.W04", content));
    EXPECT_EQ(content, "four");
    // Z: stands for the root of the host's file system, so a host path becomes a DOS path with Z:
    // in front and its slashes turned round.
    std::string dos_one = "Z:" + one;
    for (char &c : dos_one)
        c = c == '/' ? '\\' : c;
    EXPECT_TRUE(w16_insert_disk_image("A:\\", dos_one.c_str())) << "by its DOS path";
    ASSERT_TRUE(read_dos("A:\\SETUP.EXE", content));
}

} // namespace

/* ---- The installer on a set of images ---- */

namespace {

/* A program "holds an archive" here when its content says so. */
bool says_archive(const std::string &dos_path)
{
    // Given to the finder as its test for an archive. A file that cannot be opened or has fewer
    // than 7 bytes counts as none, and only a file that was opened is closed.
    HFILE f = _lopen(dos_path.c_str(), OF_READ);
    char head[7] = {};
    bool yes = f != HFILE_ERROR && _lread(f, head, 7) == 7 && std::string(head, 7) == "ARCHIVE";
    if (f != HFILE_ERROR)
        _lclose(f);
    return yes;
}

// One disk and what the finder must make of it. When found is empty, the search must fail and
// message is part of the problem; otherwise message is part of the reason for the choice.
struct FinderCase {
    const char *name;
    std::vector<ImageFile> files;
    bool cd;
    const char *found;     /* the installer's DOS path, or "" */
    const char *message;   /* a part of the reason or of the problem */
};

class InstallerFinder : public DiskImageTest, public ::testing::WithParamInterface<FinderCase> {};

TEST_P(InstallerFinder, TakesSetupThenInstallThenTheOnlyArchive)
{
    const FinderCase &c = GetParam();
    std::string image = images + (c.cd ? "/cd.iso" : "/disk1.img");
    ASSERT_TRUE(c.cd ? make_iso_image(image, c.files) : make_fat_image(image, "-f 1440", c.files))
        << image_tool_output();
    std::string problem;
    // Puts the images into a drive without a link: D: for a CD, A: for floppies. It returns the
    // drive's letter, or 0 with the problem filled in.
    char drive = w16_take_disk_images({image}, problem);
    ASSERT_EQ(drive, c.cd ? 'D' : 'A') << problem;
    std::string found, why;
    bool ok = w16_find_installer_on_drive(drive, says_archive, found, why, problem);
    EXPECT_EQ(ok, *c.found != 0) << problem;
    EXPECT_EQ(found, c.found);
    EXPECT_NE((ok ? why : problem).find(c.message), std::string::npos) << why << problem;
}

// The name goes before the content: in the first case SETUP.EXE wins though it is no archive and
// two others are. README.TXT shows that content alone is not enough, since only programs are
// considered. Two archives without a telling name are not guessed between. The CD case finds the
// program one directory down and keeps the spelling of the disc.
const FinderCase FINDER_CASES[] = {
    {"setup_first", {{"INSTALL.EXE", "ARCHIVE"}, {"SETUP.EXE", "x"}, {"OTHER.EXE", "ARCHIVE"}}, false, "A:\\SETUP.EXE",
     "its name is SETUP.EXE"},
    {"then_install", {{"INSTALL.EXE", "x"}, {"OTHER.EXE", "ARCHIVE"}}, false, "A:\\INSTALL.EXE",
     "its name is INSTALL.EXE"},
    {"then_the_only_archive", {{"README.TXT", "ARCHIVE"}, {"TOOL.EXE", "x"}, {"APP31.EXE", "ARCHIVE"}}, false,
     "A:\\APP31.EXE", "the only program there"},
    {"two_archives", {{"ONE.EXE", "ARCHIVE"}, {"TWO.EXE", "ARCHIVE"}}, false, "", "several programs in A:\\"},
    {"none", {{"README.TXT", "x"}}, false, "", "holds no SETUP.EXE"},
    {"in_a_directory_of_a_cd", {{"README.TXT", "x"}, {"Install/setup.exe", "x"}}, true, "D:\\Install\\setup.exe",
     "its name is SETUP.EXE"},
};

INSTANTIATE_TEST_SUITE_P(Table, InstallerFinder, ::testing::ValuesIn(FINDER_CASES),
                         [](const ::testing::TestParamInfo<FinderCase> &info) { return std::string(info.param.name); });

TEST_F(DiskImageTest, TheProgramFileOnAnImageDrive)
{
    std::string one = images + "/disk1.img", cd = images + "/cd.iso";
    ASSERT_TRUE(make_fat_image(one, "-f 1440", {{"SETUP.EXE", "the program"}})) << image_tool_output();
    ASSERT_TRUE(make_iso_image(cd, {{"SETUP.EXE", "x"}})) << image_tool_output();
    std::string problem;
    EXPECT_EQ(w16_take_disk_images({one, cd}, problem), 0);
    EXPECT_EQ(problem, "the images mix CDs and floppies, which go into different drives");
    // 0xEB, the jump at the start of a boot sector, is enough for the file to be taken for one.
    // The zeros after it then fail at the first value checked, the bytes per sector.
    write_host(images + "/bad.img", std::string(1, (char)0xEB) + std::string(600, '\0'));
    // One unreadable image refuses the whole list, though the first is good, and the problem
    // starts with the path of the one at fault.
    EXPECT_EQ(w16_take_disk_images({one, images + "/bad.img"}, problem), 0);
    EXPECT_EQ(problem, images + "/bad.img: no FAT or ISO 9660 image: the boot sector gives 0 bytes per sector");
    EXPECT_TRUE(w16_looks_like_disk_image(images + "/bad.img")) << "a damaged image is still told as one";
    EXPECT_TRUE(w16_looks_like_disk_image(cd));
    // "MZ" at the start marks a program, so a file like this must not be taken for a disk to put
    // into a drive.
    write_host(images + "/SETUP.EXE", "MZ" + std::string(600, '\0'));
    EXPECT_FALSE(w16_looks_like_disk_image(images + "/SETUP.EXE"));

    ASSERT_EQ(w16_take_disk_images({one}, problem), 'A');
    // The path is given in small letters. The drive letter comes back as a capital and the rest as
    // it was given, and the program's directory becomes the current one.
    w16_set_module_dos_path("a:\\setup.exe");
    char name[256];
    GetModuleFileName(W16_PROGRAM_INSTANCE, name, sizeof name);
    EXPECT_STREQ(name, "A:\\setup.exe");
    EXPECT_EQ(w16_current_dir(), "A:\\");
    // Opens the very name that GetModuleFileName returned, as an installer does to read the data
    // in its own file.
    HFILE f = _lopen(name, OF_READ);
    ASSERT_NE(f, HFILE_ERROR);
    char text[11];
    EXPECT_EQ(_lread(f, text, 11), 11u);
    EXPECT_EQ(std::string(text, 11), "the program");
    _lclose(f);
    // Undoes the module path set above, so that it does not carry over into the next test.
    w16_set_module_path(nullptr);
}

} // namespace
