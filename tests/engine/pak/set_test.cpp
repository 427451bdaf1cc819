#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/pak/encoder.hpp"
#include "engine/pak/pak.hpp"
#include "support/temp_dir.hpp"

using namespace ov;
using ovtest::ScopedCwd;
using ovtest::TempDir;
using ovtest::writeFile;

namespace {

// Writes a package with the given (virtual path, bytes, priority) entries.
void makePak(const TempDir& dir, const std::filesystem::path& out,
             const std::vector<std::tuple<std::string, std::string, int>>& files) {
    std::vector<PakEntryBinding> list;
    int n = 0;
    for (auto& [vpath, bytes, prio] : files) {
        // The running number separates the entries of one package, and the package's name keeps
        // sources of differently named packages apart in the shared "src" folder.
        auto src = dir / ("src/" + std::to_string(n++) + "-" + out.filename().string());
        writeFile(src, bytes);
        list.push_back({static_cast<std::uint8_t>(prio), vpath, src.string()});
    }
    // Tests name outputs in folders that don't exist yet, so the parent is made before packing.
    std::filesystem::create_directories(out.parent_path());
    ovPakWriteToFile(list, out.string());
}

class PakSet : public testing::Test {
protected:
    void SetUp() override { ovPakResetForTests(); }
    void TearDown() override { ovPakResetForTests(); }

    // Runs f capturing the log's standard output.
    template <class F>
    std::string logOf(F&& f) {
        testing::internal::CaptureStdout();
        f();
        // Pushes text still held in stdio's buffer out to the captured stream before it is read
        // back.
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
};

}  // namespace

TEST_F(PakSet, NoPackageFolderLoadsNothing) {
    TempDir dir;
    ScopedCwd cwd(dir.path());
    std::string log = logOf([] { ovPakInit("orvandel"); });
    // A program name without a folder part makes both scans use the working directory, hence the
    // repeated line. A missing package folder counts as empty, not as an error.
    EXPECT_EQ(log,
              "[PAK] info: Scanning ....\n"
              "[PAK] info: Scanning ....\n"
              "[Engine] info: Loaded 0 content packages...\n");
    EXPECT_EQ(ovPakGetCount(), 0);
    EXPECT_FALSE(ovPakCanFind("bootstrap"));
    try {
        ovPakGetResource("bootstrap");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "No resource found at path 'bootstrap'");
    }
}

TEST_F(PakSet, HighestPriorityWinsAndTheFirstLoadedOnATie) {
    TempDir dir;
    makePak(dir, dir / "cwd/ovpak/a.pak", {{"bootstrap", "low", 0}, {"tie", "first", 2}});
    makePak(dir, dir / "game/ovpak/b.pak", {{"bootstrap", "high", 5}, {"tie", "second", 2}});
    ScopedCwd cwd(dir / "cwd");
    // The two packages tie at priority 2 for "tie", and the copy from the working directory wins
    // because that folder is scanned first. For "bootstrap" 5 beats 0 although it was loaded
    // later.
    logOf([&] { ovPakInit((dir / "game/orvandel").string()); });
    ASSERT_EQ(ovPakGetCount(), 2);
    EXPECT_EQ(ovtest::asText(ovPakGetResource("bootstrap")), "high");
    EXPECT_EQ(ovtest::asText(ovPakGetResource("tie")), "first");
    EXPECT_TRUE(ovPakCanFind("tie"));
}

// The file system lists a folder in an order of its own (by a hash of each
// name on ext4, by creation on others): packages tied on one path resolve by
// the byte order of their paths instead, whichever order they were made in,
// and each is logged as it loads.
TEST_F(PakSet, TiedPackagesLoadInTheByteOrderOfTheirPaths) {
    const std::vector<std::string> names = {"p0", "p1", "p1/inner", "p2", "p3", "p4", "p5", "p6", "p7"};
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "made last to first" : "made first to last");
        ovPakResetForTests();
        TempDir dir;
        std::vector<std::string> made = names;
        if (reversed) std::reverse(made.begin(), made.end());
        for (const std::string& name : made) makePak(dir, dir / ("ovpak/" + name + ".pak"), {{"tie", name, 3}});
        ScopedCwd cwd(dir.path());
        const std::string log = logOf([] { scanDir("."); });

        EXPECT_EQ(ovtest::asText(ovPakGetResource("tie")), "p0");
        std::string expected = "[PAK] info: Scanning ....\n";
        for (const std::string& name : names) expected += "[PAK] info: Loaded content package ./ovpak/" + name + ".pak...\n";
        EXPECT_EQ(log, expected);
    }
}

TEST_F(PakSet, SubfoldersAndUpperCaseNamesAreFoundAndPakFoldersWalkedInto) {
    TempDir dir;
    makePak(dir, dir / "ovpak/extra/more.pak", {{"one", "1", 0}});
    makePak(dir, dir / "ovpak/LOUD.PAK", {{"two", "2", 0}});
    // A directory whose name ends in .pak must be entered like any other folder, not opened as a
    // package.
    makePak(dir, dir / "ovpak/folder.pak/inner.pak", {{"three", "3", 0}});
    writeFile(dir / "ovpak/notes.txt", "not a package");
    logOf([&] { scanDir(dir.path().string()); });
    EXPECT_EQ(ovPakGetCount(), 3);
    // The text file is passed over by its name, so it counts neither as loaded nor as failed.
    EXPECT_EQ(ovPakGetFailed(), 0);
    for (const char* p : {"one", "two", "three"}) EXPECT_TRUE(ovPakCanFind(p)) << p;
}

TEST_F(PakSet, CorruptPackagesAreSkippedWithOneWarningEach) {
    TempDir dir;
    makePak(dir, dir / "ovpak/good.pak", {{"bootstrap", "ok", 0}});
    writeFile(dir / "ovpak/bad.pak", "ORVPAK_1xxxx");
    // The explicit length 4 gives the raw count bytes, which read as 4294967295 entries in a
    // 12-byte file.
    writeFile(dir / "ovpak/huge.pak", std::string("ORVPAK_0") + std::string("\xff\xff\xff\xff", 4));
    ASSERT_EQ(::mkfifo((dir / "ovpak/fifo.pak").c_str(), 0600), 0);  // never opened: would block
    std::string log = logOf([&] { scanDir(dir.path().string()); });
    EXPECT_EQ(ovPakGetCount(), 1);
    // The two are bad.pak and huge.pak; the fifo is skipped without being counted as a failure.
    EXPECT_EQ(ovPakGetFailed(), 2);
    const std::string bad = (dir / "ovpak/bad.pak").string();
    EXPECT_NE(log.find("[Engine] warning: Failed to load content package '" + bad +
                       "', reason: Not a Orvandel PAK file. (Invalid header)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("huge.pak', reason: the entry count 4294967295 does not fit"), std::string::npos) << log;
    EXPECT_EQ(ovtest::asText(ovPakGetResource("bootstrap")), "ok");
}

TEST_F(PakSet, SymbolicLinksAreNotFollowed) {
    TempDir dir;
    // The target is a valid package outside the scanned folder, so a count above zero would mean
    // that the file link or the folder link was followed.
    makePak(dir, dir / "elsewhere/linked.pak", {{"x", "x", 0}});
    std::filesystem::create_directories(dir / "ovpak");
    std::filesystem::create_symlink(dir / "elsewhere/linked.pak", dir / "ovpak/linked.pak");
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "ovpak/dirlink");
    logOf([&] { scanDir(dir.path().string()); });
    EXPECT_EQ(ovPakGetCount(), 0);
}

TEST_F(PakSet, ABareProgramNameScansTheWorkingDirectoryTwice) {
    TempDir dir;
    makePak(dir, dir / "ovpak/game.pak", {{"bootstrap", "same", 0}});
    ScopedCwd cwd(dir.path());
    std::string log = logOf([] { ovPakInit("orvandel"); });
    // The same file is loaded once per scan and counted both times; the two copies tie on
    // priority, so the lookup still gives the same bytes.
    EXPECT_NE(log.find("Loaded 2 content packages..."), std::string::npos);
    EXPECT_EQ(ovtest::asText(ovPakGetResource("bootstrap")), "same");
}

TEST_F(PakSet, APackageFolderThatIsAFileFailsTheScan) {
    TempDir dir;
    writeFile(dir / "ovpak", "a file");
    // Captured by hand because the scan throws: inside logOf the exception would skip the call
    // that ends the capture. Unlike a missing folder, a plain file named "ovpak" is an error.
    testing::internal::CaptureStdout();
    EXPECT_ANY_THROW(scanDir(dir.path().string()));
    testing::internal::GetCapturedStdout();
}
