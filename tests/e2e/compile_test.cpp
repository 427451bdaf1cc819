// The packing mode of the real executable.

#include <gtest/gtest.h>

#include <regex>

#include "engine/pak/fmt.hpp"
#include "support/display.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

using ovtest::runProcess;
using ovtest::TempDir;
using ovtest::writeFile;

namespace {

// Runs the executable with the temporary folder as its working directory, so relative arguments
// such as "a" and the output folder ovpak/ resolve inside it.
ovtest::ProcessResult orvandel(const TempDir& dir, std::vector<std::string> args) {
    return runProcess(ovtest::orvandelPath(), args, dir.path());
}

// Returns the package paths from the "Built" lines in the order printed and leaves out the times,
// which differ from run to run. Each line must match the pattern as a whole; one that doesn't
// fails the test but not the loop, so the remaining lines are still checked. Empty output gives an
// empty list.
std::vector<std::string> builtLines(const std::string& out) {
    std::vector<std::string> lines;
    std::regex re(R"(Built (\S+) in ([0-9.e+-]+) ms)");
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t nl = out.find('\n', start);
        // On a last line without a newline nl is npos; the huge count that results is cut by
        // substr to the end of the text.
        std::string line = out.substr(start, nl - start);
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, re)) << line;
        if (!m.empty()) lines.push_back(m[1]);
        // Must come before the step below: npos + 1 wraps to 0 and the scan would start over
        // without end.
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

}  // namespace

TEST(PackingMode, TwoFoldersGiveTwoPackagesEachWithItsOwnFiles) {
    TempDir dir;
    writeFile(dir / "a/bootstrap.lua", "function bootstrap() end");
    writeFile(dir / "a/img/bg.final.png", "png");
    writeFile(dir / "b/scenes/intro.lua", "intro");
    // The trailing slash of "b/" must not reach the package name, which is still b.pak.
    auto r = orvandel(dir, {"--compile", "a", "b/"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(builtLines(r.out), (std::vector<std::string>{"ovpak/a.pak", "ovpak/b.pak"}));

    ov::PakFile a((dir / "ovpak/a.pak").string());
    EXPECT_EQ(a.entryCount(), 2u);
    EXPECT_TRUE(a.hasResource("bootstrap"));
    // Only the last extension is dropped: img/bg.final.png becomes img/bg.final. Names are
    // relative to the packed folder, so there is no leading "a/".
    EXPECT_TRUE(a.hasResource("img/bg.final"));
    ov::PakFile b((dir / "ovpak/b.pak").string());
    EXPECT_EQ(b.entryCount(), 1u);
    EXPECT_EQ(ovtest::asText(b.getResource("scenes/intro")), "intro");
}

TEST(PackingMode, TheWorkingDirectoryPacksIntoDotDotPakWithoutItsOutputFolder) {
    TempDir dir;
    writeFile(dir / "x.png", "x");
    // Put there before the run, so the single entry counted below shows that the output folder was
    // left out.
    writeFile(dir / "ovpak/earlier.pak", "whatever");
    auto r = orvandel(dir, {"--compile", "."});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(builtLines(r.out), (std::vector<std::string>{"ovpak/..pak"}));
    ov::PakFile p((dir / "ovpak/..pak").string());
    EXPECT_EQ(p.entryCount(), 1u);
    EXPECT_TRUE(p.hasResource("x"));
}

TEST(PackingMode, AnEmptyFolderGivesTheTwelveByteHeader) {
    TempDir dir;
    std::filesystem::create_directories(dir / "empty");
    auto r = orvandel(dir, {"--compile", "empty"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::filesystem::file_size(dir / "ovpak/empty.pak"), 12u);
}

TEST(PackingMode, AFailingFolderExitsWithOneAndLeavesNoPackageBehind) {
    TempDir dir;
    writeFile(dir / "good/f.txt", "f");
    // "good" is named again after the missing folder: its one "Built" line shows that the run
    // stops at the first failure, while the package finished before it stays.
    auto r = orvandel(dir, {"--compile", "good", "missing", "good"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(builtLines(r.out), (std::vector<std::string>{"ovpak/good.pak"}));
    EXPECT_TRUE(std::filesystem::exists(dir / "ovpak/good.pak"));
    // Looks at whatever is in the folder, so a leftover under an unexpected name is caught too.
    for (auto& e : std::filesystem::directory_iterator(dir / "ovpak"))
        EXPECT_EQ(e.path().filename(), "good.pak");
}

TEST(PackingMode, AnUnreadableFileFailsThePackWithoutAPackage) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempDir dir;
    writeFile(dir / "locked/secret", "s");
    // Only the file loses its permissions; its folder can still be listed, so the packer finds the
    // file and fails on reading it.
    std::filesystem::permissions(dir / "locked/secret", std::filesystem::perms::none);
    auto r = orvandel(dir, {"--compile", "locked"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "ovpak/locked.pak"));
}

// A symbolic link planted where a packer once put its temporary file does
// not redirect the package: the file it points to outside ovpak/ is left
// alone and the package is a regular file.
TEST(PackingMode, ALinkPlantedInTheOutputFolderIsNotWrittenThrough) {
    TempDir dir;
    writeFile(dir / "game/bootstrap.lua", "function bootstrap() end");
    writeFile(dir / "elsewhere/notes.txt", "precious");
    std::filesystem::create_directories(dir / "ovpak");
    std::filesystem::create_symlink(dir / "elsewhere/notes.txt", dir / "ovpak/game.pak.part");
    auto r = orvandel(dir, {"--compile", "game"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ovtest::readFile(dir / "elsewhere/notes.txt"), "precious");
    // symlink_status does not follow links. A plain status would report the target's type and take
    // a link to a regular file for a package.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / "ovpak/game.pak")));
    EXPECT_TRUE(ov::PakFile((dir / "ovpak/game.pak").string()).hasResource("bootstrap"));
}

TEST(PackingMode, CompileAloneIsNotThePackingMode) {
    // It starts the game instead, which finds no content here and shows the
    // exception screen until its window is closed.
    ovtest::VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    TempDir dir;
    // Declared last and so destroyed first, before the folder and the display the process runs on.
    ovtest::BackgroundProcess game(ovtest::orvandelPath(), {"--compile"}, dir.path(), {display.env()});
    EXPECT_TRUE(game.waitForError("[Runtime] error: No game content found!\n", 90)) << game.err();
    // Checked only after the error has appeared, when the process has already chosen the game
    // mode; earlier, a missing folder would prove nothing.
    EXPECT_FALSE(std::filesystem::exists(dir / "ovpak"));
    EXPECT_EQ(game.out().find("Built"), std::string::npos);
}
