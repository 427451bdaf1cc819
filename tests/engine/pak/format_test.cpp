/*
 * Packs small source files with ovPakWriteToFile, opens the result with PakFile, and checks both
 * the stored bytes and the lookups. The layout under test is an 8-byte magic, a 4-byte entry
 * count, one record per entry and then the file contents. The helpers u32 and record build that
 * layout by hand, so the reader can be fed damaged packages and the writer compared with exact
 * bytes. messageOf turns an exception into text that tests can match. Later tests cover what the
 * packer leaves on disk after success, failure and races, then the path and folder helpers that
 * prepare its input.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <thread>

#include "engine/pak/encoder.hpp"
#include "engine/pak/fmt.hpp"
#include "support/temp_dir.hpp"

using namespace ov;
using ovtest::readFile;
using ovtest::TempDir;
using ovtest::writeFile;

namespace {

// Emits the lowest byte first whatever the host's byte order, so 258 (0x102) becomes 02 01 00 00.
std::string u32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// Fixed part of 1 + 4 + 4 + 4 = 13 bytes, then the path without a terminator. The offset counts
// from the start of the package, and the path's length is taken from the string, so a test wanting
// a false length must assemble the record itself.
std::string record(std::uint8_t prio, std::uint32_t off, std::uint32_t len, const std::string& path) {
    return std::string(1, static_cast<char>(prio)) + u32(off) + u32(len) + u32(static_cast<std::uint32_t>(path.size())) + path;
}

// Gives back a marker instead of failing when nothing is thrown, so one helper serves tests that
// expect a message and tests that expect success. Exceptions not derived from std::exception pass
// through.
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no exception>";
}

}  // namespace

TEST(PakFormat, EmptyListWritesTheTwelveByteHeader) {
    TempDir dir;
    ovPakWriteToFile({}, (dir / "empty.pak").string());
    EXPECT_EQ(readFile(dir / "empty.pak"), std::string("ORVPAK_0") + u32(0));
    PakFile pak((dir / "empty.pak").string());
    EXPECT_EQ(pak.entryCount(), 0u);
}

TEST(PakFormat, SingleFileLayoutIsExact) {
    TempDir dir;
    writeFile(dir / "src/bootstrap.lua", "hello");
    ovPakWriteToFile({{0, "bootstrap", (dir / "src/bootstrap.lua").string()}}, (dir / "one.pak").string());
    const std::string bytes = readFile(dir / "one.pak");
    ASSERT_EQ(bytes.size(), 39u);
    // The blob starts at 12 header bytes + 13 fixed record bytes + 9 path bytes = 34, and 5 bytes
    // of content end the file at 39.
    EXPECT_EQ(bytes, std::string("ORVPAK_0") + u32(1) + record(0, 34, 5, "bootstrap") + "hello");

    PakFile pak((dir / "one.pak").string());
    ASSERT_TRUE(pak.hasResource("bootstrap"));
    EXPECT_EQ(pak.find("bootstrap")->offset, 34u);
    EXPECT_EQ(ovtest::asText(pak.getResource("bootstrap")), "hello");
}

TEST(PakFormat, BackslashesAreStoredAsSlashes) {
    TempDir dir;
    writeFile(dir / "f", "x");
    ovPakWriteToFile({{3, "img\\bg\\sky", (dir / "f").string()}}, (dir / "p.pak").string());
    PakFile pak((dir / "p.pak").string());
    EXPECT_TRUE(pak.hasResource("img/bg/sky"));
    // The conversion happens while packing; a lookup takes its path literally, so the backslash
    // form finds nothing.
    EXPECT_FALSE(pak.hasResource("img\\bg\\sky"));
    EXPECT_EQ(pak.getPriorityFor("img/bg/sky"), 3);
}

TEST(PakFormat, PackingTwiceGivesIdenticalBytesWithBlobsInTableOrder) {
    TempDir dir;
    std::vector<PakEntryBinding> list;
    for (int i = 0; i < 20; ++i) {
        // File i holds i + 1 bytes, so no blob is empty. An empty one would share its offset with
        // the next blob and break the strict comparison below.
        writeFile(dir / ("src/f" + std::to_string(i)), std::string(static_cast<std::size_t>(i + 1), static_cast<char>('a' + i)));
        list.push_back({0, "f" + std::to_string(i), (dir / ("src/f" + std::to_string(i))).string()});
    }
    ovPakWriteToFile(list, (dir / "a.pak").string());
    ovPakWriteToFile(list, (dir / "b.pak").string());
    EXPECT_EQ(readFile(dir / "a.pak"), readFile(dir / "b.pak"));
    PakFile pak((dir / "a.pak").string());
    // Zero is a valid starting bound because the header and table come before the first blob,
    // which puts its offset above 0.
    std::uint32_t last = 0;
    for (int i = 0; i < 20; ++i) {
        const PakEntry* e = pak.find("f" + std::to_string(i));
        ASSERT_NE(e, nullptr);
        EXPECT_GT(e->offset, last);
        last = e->offset;
    }
}

TEST(PakFormat, DuplicatePathLaterEntryWins) {
    TempDir dir;
    const std::string table = std::string("ORVPAK_0") + u32(2);
    // 12 header bytes plus two records of 13 + 1 bytes give 40, so "old" sits at 40 and "new" at
    // 43. The package is built by hand to fix which record comes second.
    const std::uint32_t dataStart = static_cast<std::uint32_t>(table.size() + 2 * (13 + 1));
    writeFile(dir / "dup.pak", table + record(0, dataStart, 3, "x") + record(0, dataStart + 3, 3, "x") + "oldnew");
    PakFile pak((dir / "dup.pak").string());
    // Both records share one path, so they collapse into a single entry rather than being counted
    // twice.
    EXPECT_EQ(pak.entryCount(), 1u);
    EXPECT_EQ(ovtest::asText(pak.getResource("x")), "new");
}

TEST(PakFormat, CorruptPackagesAreRefusedWithTheReason) {
    const std::string head = std::string("ORVPAK_0");
    // Most cases break one rule and keep the rest valid. In "table cut short" two records need at
    // least 26 bytes but 16 follow. In "record cut short" the 13 fixed bytes are there with 3 of 8
    // path bytes. In "offset overflow" 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and seem to
    // lie inside the file. In "zero-filled table" 39 bytes are exactly three records, so the count
    // passes and the empty path is what stops it.
    struct Case {
        const char* name;
        // A std::string rather than a C string, because the counts and offsets contain zero bytes.
        std::string bytes;
        const char* expected;  // a part of the message
    } cases[] = {
        {"bad magic", "ORVPAK_1" + u32(0), "Not a Orvandel PAK file. (Invalid header)"},
        {"short file", "ORV", "Not a Orvandel PAK file. (Invalid header)"},
        {"no count", head, "entry count"},
        {"huge count", head + u32(0xFFFFFFFF), "the entry count 4294967295 does not fit"},
        {"table cut short", head + u32(2) + record(0, 0, 0, "abc"), "does not fit"},
        {"record cut short", head + u32(1) + record(0, 0, 0, "abcdefgh").substr(0, 16), "past the end"},
        {"huge path length", head + u32(1) + std::string(1, '\0') + u32(0) + u32(0) + u32(0x7FFFFFFF) + "p", "past the end"},
        {"blob outside file", head + u32(1) + record(0, 26, 1000, "p") + "abc", "entry 'p' lies outside the file"},
        {"offset overflow", head + u32(1) + record(0, 0xFFFFFFF0u, 0x20, "p"), "lies outside the file"},
        {"empty path", head + u32(1) + record(0, 25, 0, ""), "entry 0 has an empty path"},
        {"zero-filled table", head + u32(3) + std::string(39, '\0'), "entry 0 has an empty path"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir / "bad.pak", c.bytes);
        std::string msg = messageOf([&] { PakFile pak((dir / "bad.pak").string()); });
        EXPECT_NE(msg.find(c.expected), std::string::npos) << c.name << ": " << msg;
    }
}

// Opening reserves nothing from the count: a sparse file whose count says 32
// million records, and whose records are all zeros, costs no memory before
// the first (empty) path refuses it.
TEST(PakFormat, AHugeSparseTableIsRefusedWithoutReservingForItsCount) {
    TempDir dir;
    constexpr std::uint32_t kCount = 1u << 25;
    const std::filesystem::path sparse = dir / "sparse.pak";
    writeFile(sparse, "ORVPAK_0" + u32(kCount));
    // Growing the file leaves a hole that reads as zeros. The size matches the count exactly,
    // about 416 MiB for 13-byte records, so the check of the count against the file size passes
    // and reading goes on to the first record.
    std::filesystem::resize_file(sparse, kPakHeaderSize + std::uint64_t{kCount} * kPakRecordFixedSize);
    struct rusage before {}, after {};
    ::getrusage(RUSAGE_SELF, &before);
    const std::string msg = messageOf([&] { PakFile pak(sparse.string()); });
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_NE(msg.find("entry 0 has an empty path"), std::string::npos) << msg;
    // On Linux ru_maxrss is the process's peak in KiB, so the limit is 64 MiB. The peak can't
    // fall, so the difference is what opening added above any earlier peak.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "peak memory grew by " << after.ru_maxrss - before.ru_maxrss << " KiB";
}

// A folder opens but is no regular file: the message carries no reason left
// over from some earlier call.
TEST(PakFormat, NotARegularFileCarriesNoStaleReason) {
    TempDir dir;
    std::filesystem::create_directories(dir / "folder.pak");
    // Plants a reason that has nothing to do with the folder; if the message were built from
    // errno, this error's text would show up in it.
    errno = EIO;
    // Compares the whole message, since a search for a part would miss a reason appended at the
    // end.
    EXPECT_EQ(messageOf([&] { PakFile pak((dir / "folder.pak").string()); }),
              "'" + (dir / "folder.pak").string() + "' is not a regular file");
}

// A symbolic link or a file left where an earlier packer put its temporary
// file is never written through nor reused, and the package is a regular
// file of its own.
TEST(PakFormat, PackingNeverWritesThroughALeftoverOrALink) {
    TempDir dir;
    writeFile(dir / "src", "content");
    writeFile(dir / "outside/victim", "keep me");
    std::filesystem::create_directories(dir / "out");
    // Had the packer opened this name for writing, the link would have sent the package's bytes
    // into the victim file.
    std::filesystem::create_symlink(dir / "outside/victim", dir / "out/game.pak.part");
    writeFile(dir / "out/other.pak.part", "left by a killed packer");
    ovPakWriteToFile({{0, "f", (dir / "src").string()}}, (dir / "out/game.pak").string());
    ovPakWriteToFile({{0, "f", (dir / "src").string()}}, (dir / "out/other.pak").string());

    EXPECT_EQ(readFile(dir / "outside/victim"), "keep me");
    for (const char* name : {"game.pak", "other.pak"}) {
        const std::filesystem::path pak = dir / "out" / name;
        // symlink_status looks at the name itself; plain status would follow a link and accept one
        // that points to a regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(pak))) << name;
        EXPECT_EQ(ovtest::asText(PakFile(pak.string()).getResource("f")), "content") << name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(dir / "out/game.pak.part")));
    EXPECT_EQ(readFile(dir / "out/other.pak.part"), "left by a killed packer");
    std::size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir / "out")) {
        (void)e;
        ++entries;
    }
    // The two packages plus the two planted .part entries make four; a temporary file under any
    // other name would make five.
    EXPECT_EQ(entries, 4u) << "a temporary file was left behind";
}

// Two packers writing the same output at the same time each succeed, and the
// package is always the whole of one of them.
TEST(PakFormat, ConcurrentPackersOfOneOutputLeaveAWholePackage) {
    TempDir dir;
    // Both sources are 1 MiB and both lists use the same paths, so the two packages have equal
    // length and tables. A mix of them would differ in content bytes alone, which is why whole
    // files are compared.
    writeFile(dir / "a", std::string(1 << 20, 'a'));
    writeFile(dir / "b", std::string(1 << 20, 'b'));
    const std::vector<PakEntryBinding> listA{{0, "x", (dir / "a").string()}, {0, "y", (dir / "a").string()}};
    const std::vector<PakEntryBinding> listB{{0, "x", (dir / "b").string()}, {0, "y", (dir / "b").string()}};
    const std::string output = (dir / "same.pak").string();
    // Reference copies written without competition, against which each round's result is matched.
    ovPakWriteToFile(listA, (dir / "a.pak").string());
    ovPakWriteToFile(listB, (dir / "b.pak").string());
    const std::string wholeA = readFile(dir / "a.pak"), wholeB = readFile(dir / "b.pak");
    for (int round = 0; round < 20; ++round) {
        std::string failA, failB;
        // messageOf also keeps the exception inside the thread, where an escaping one would end
        // the whole process. Each thread writes its own string, and both are read after the joins.
        std::thread ta([&] { failA = messageOf([&] { ovPakWriteToFile(listA, output); }); });
        std::thread tb([&] { failB = messageOf([&] { ovPakWriteToFile(listB, output); }); });
        ta.join();
        tb.join();
        ASSERT_EQ(failA, "<no exception>") << "round " << round;
        ASSERT_EQ(failB, "<no exception>") << "round " << round;
        const std::string got = readFile(output);
        // Comparing inside ASSERT_TRUE keeps a failure from printing packages of 2 MiB each.
        ASSERT_TRUE(got == wholeA || got == wholeB) << "round " << round << ": a mix of both packers";
    }
}

TEST(PakFormat, MissingPathThrowsNamingIt) {
    TempDir dir;
    ovPakWriteToFile({}, (dir / "e.pak").string());
    PakFile pak((dir / "e.pak").string());
    EXPECT_NE(messageOf([&] { pak.getResource("nope/x"); }).find("'nope/x'"), std::string::npos);
    EXPECT_NE(messageOf([&] { pak.getPriorityFor("nope/y"); }).find("'nope/y'"), std::string::npos);
}

TEST(PakFormat, InvalidVirtualPathsAreRefusedAndLeaveNoPackage) {
    TempDir dir;
    writeFile(dir / "f", "x");
    // The explicit length 3 keeps the zero byte; built from the plain literal, the string would
    // end at "a" and be a valid path.
    for (std::string bad : {std::string(), std::string("a\0b", 3), std::string(255, 'n'), "ok/" + std::string(300, 'n')}) {
        std::string msg = messageOf([&] { ovPakWriteToFile({{0, bad, (dir / "f").string()}}, (dir / "p.pak").string()); });
        // The message spells a zero byte as a backslash and a 0, because a raw one would cut short
        // the C string that what() returns.
        std::string shown = bad.find('\0') == std::string::npos ? bad : "a\\0b";
        EXPECT_EQ(msg, "'" + shown + "' is not a valid virtual path");
        EXPECT_FALSE(std::filesystem::exists(dir / "p.pak"));
    }
    // The longest accepted length: 254 passes here, while 255 is refused in the loop above.
    EXPECT_TRUE(ovPakIsValidVirtualPath(std::string(254, 'n')));
}

TEST(PakFormat, AFailedWriteLeavesNoPackageAndKeepsAnOlderOne) {
    TempDir dir;
    writeFile(dir / "a", "aaa");
    ovPakWriteToFile({{0, "a", (dir / "a").string()}}, (dir / "p.pak").string());
    const std::string before = readFile(dir / "p.pak");
    // The first entry is readable and the second has no source file, so one good entry must not be
    // enough to replace the older package.
    EXPECT_ANY_THROW(ovPakWriteToFile({{0, "a", (dir / "a").string()}, {0, "m", (dir / "missing").string()}},
                                      (dir / "p.pak").string()));
    EXPECT_EQ(readFile(dir / "p.pak"), before);
    EXPECT_ANY_THROW(ovPakWriteToFile({{0, "m", (dir / "missing").string()}}, (dir / "q.pak").string()));
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
    EXPECT_FALSE(std::filesystem::exists(dir / "q.pak"));
}

TEST(PakFormat, FilesOfFourGiBOrMoreAreRefused) {
    TempDir dir;
    // A sparse file costs no disk space.
    std::filesystem::path big = dir / "big";
    { std::ofstream(big) << ""; }
    // 0x100000000 is one more than the largest value a record's 32-bit length can hold.
    std::filesystem::resize_file(big, 0x100000000ull);
    std::string msg = messageOf([&] { ovPakWriteToFile({{0, "big", big.string()}}, (dir / "p.pak").string()); });
    EXPECT_NE(msg.find("4 GiB"), std::string::npos) << msg;
    EXPECT_FALSE(std::filesystem::exists(dir / "p.pak"));

    // Two files that each fit but together would pass 4 GiB.
    std::filesystem::path half = dir / "half";
    { std::ofstream(half) << ""; }
    // 2 GiB fits a 32-bit length, but listing the file twice gives 4 GiB of content before the
    // header and table are even added.
    std::filesystem::resize_file(half, 0x80000000ull);
    msg = messageOf([&] {
        ovPakWriteToFile({{0, "h1", half.string()}, {0, "h2", half.string()}}, (dir / "p.pak").string());
    });
    EXPECT_NE(msg.find("would pass 4 GiB"), std::string::npos) << msg;
    EXPECT_FALSE(std::filesystem::exists(dir / "p.pak"));
}

// A dot counts as the start of an extension only in the last component and not as its first
// character: "a.b/c" and "img/.hidden" stay whole, "bg.final.png" loses just ".png", and "x."
// loses its bare dot.
TEST(PakVirtualPath, ExtensionOfTheLastComponentIsRemoved) {
    struct Case {
        const char* relative;
        const char* expected;
    } cases[] = {
        {"bootstrap.lua", "bootstrap"},   {"img/bg.final.png", "img/bg.final"}, {"img/.hidden", "img/.hidden"},
        {"scenes/intro.lua", "scenes/intro"}, {"a.b/c", "a.b/c"},           {"noext", "noext"},
        {"x.", "x"},
    };
    for (const Case& c : cases) EXPECT_EQ(ovPakVirtualPathFor(c.relative), c.expected) << c.relative;
}

TEST(PakCollect, WalksRegularFilesOnlySkippingLinksAndTheOutputFolder) {
    TempDir dir;
    writeFile(dir / "game/a.png", "a");
    writeFile(dir / "game/sub/b.lua", "b");
    writeFile(dir / "game/ovpak/old.pak", "old");
    writeFile(dir / "outside/secret", "s");
    std::filesystem::create_symlink(dir / "outside/secret", dir / "game/link-file");
    std::filesystem::create_directory_symlink(dir / "outside", dir / "game/link-dir");
    ASSERT_EQ(::mkfifo((dir / "game/fifo").c_str(), 0600), 0);

    // The output folder lies inside the tree being packed, so without the second argument an
    // earlier package would be packed into the next one.
    auto list = ovPakCollectFolder(dir / "game", dir / "game/ovpak");
    std::vector<std::string> paths;
    for (auto& b : list) {
        paths.push_back(b.virtualPath);
        EXPECT_EQ(b.priority, 0);
    }
    // Directory iteration has no set order, so the paths are sorted before they are compared.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"a", "sub/b"}));
}
