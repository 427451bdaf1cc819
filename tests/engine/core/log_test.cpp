/*
 * Checks the exact text the logger writes, the stream or file it reaches, and the calls it
 * refuses. Most tests build a Logger of their own and run its calls inside capture, which hands
 * back standard output and standard error as two strings. The file test reads the log back from
 * disk, once while the logger is alive and once after it is gone. The fatal call ends its process,
 * so it runs as a death test on the shared logger.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/log.hpp"

using ov::Logger;

namespace {

struct Captured {
    std::string out, err;
};

// Runs f with both streams redirected and flushes them before fetching the text. GoogleTest allows
// one capture per stream at a time, so f must not call capture itself, and it must not throw, as
// the redirection would then stay in place.
template <class F>
Captured capture(F&& f) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    std::fflush(stdout);
    std::fflush(stderr);
    Captured c;
    c.out = testing::internal::GetCapturedStdout();
    c.err = testing::internal::GetCapturedStderr();
    return c;
}

}  // namespace

// Info and warnings share standard output and only errors go to standard error. Each case also
// expects the other stream to stay empty.
TEST(Log, LevelsGoToTheirStreamsWithTheirPatterns) {
    Logger log(false, "unused.log");
    struct Case {
        void (*write)(Logger&);
        std::string out, err;
    } cases[] = {
        {[](Logger& l) { l.info("Engine", "SDL2 initialized..."); }, "[Engine] info: SDL2 initialized...\n", ""},
        {[](Logger& l) { l.warn("PAK", "careful"); }, "[PAK] warning: careful\n", ""},
        {[](Logger& l) { l.error("Runtime", "No game content found!"); }, "", "[Runtime] error: No game content found!\n"},
    };
    for (const Case& c : cases) {
        Captured got = capture([&] { c.write(log); });
        EXPECT_EQ(got.out, c.out);
        EXPECT_EQ(got.err, c.err);
    }
}

TEST(Log, PlaceholdersAreFilledInOrderAndNumbersInDecimal) {
    Logger log(false, "unused.log");
    Captured got = capture([&] {
        log.info("Engine", "Loaded %s content packages...", std::uint64_t{12});
        // The largest unsigned 64-bit value, 2^64 - 1, would come out as -1 if it passed through a
        // signed type.
        log.info("FontLoader", "%s has %s glyphs", std::string("Murecho"), std::uint64_t{18446744073709551615ull});
        log.error("Font System", "FreeType returned error %s", std::int32_t{-3});
        log.info("Engine", "100%s", "%");
    });
    EXPECT_EQ(got.out,
              "[Engine] info: Loaded 12 content packages...\n"
              "[FontLoader] info: Murecho has 18446744073709551615 glyphs\n"
              "[Engine] info: 100%\n");
    EXPECT_EQ(got.err, "[Font System] error: FreeType returned error -3\n");
}

// With no arguments the text is not searched for placeholders, so a file name containing %s
// neither throws nor changes.
TEST(Log, WithoutArgumentsTheTextIsWrittenAsItIs) {
    Logger log(false, "unused.log");
    Captured got = capture([&] { log.warn("Engine", "Failed to load content package 'a%s%d.pak', reason: 100% bad"); });
    EXPECT_EQ(got.out, "[Engine] warning: Failed to load content package 'a%s%d.pak', reason: 100% bad\n");
}

// Both directions are refused: two placeholders with one argument, and no placeholder with one
// argument.
TEST(Log, MismatchedPlaceholdersThrow) {
    Logger log(false, "unused.log");
    EXPECT_THROW(log.info("Engine", "%s and %s", 1), std::invalid_argument);
    EXPECT_THROW(log.info("Engine", "none", 1), std::invalid_argument);
}

TEST(Log, FileOutputAppendsFlushedLinesAndKeepsEarlierContent) {
    // The process id keeps test runs going on at the same time from sharing a file.
    auto path = std::filesystem::temp_directory_path() / ("ov_log_" + std::to_string(::getpid()) + ".log");
    {
        // The temporary stream closes at the end of the statement, so the line is on disk before
        // the logger opens the file.
        std::ofstream(path) << "earlier\n";
    }
    {
        Logger log(true, path.string());
        capture([&] {
            log.info("Engine", "one");
            // Flushed at once: readable before the logger goes.
            std::ifstream in(path);
            std::stringstream ss;
            ss << in.rdbuf();
            EXPECT_EQ(ss.str(), "earlier\n[Engine] info: one\n");
            log.error("Engine", "two %s", 2);
        });
    }
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "earlier\n[Engine] info: one\n[Engine] error: two 2\n");
    std::filesystem::remove(path);
}

TEST(Log, UnopenableLogFileThrows) {
    // The constructor itself must throw, before anything is logged. The type of the exception is
    // left open.
    EXPECT_ANY_THROW(Logger(true, "/nonexistent-dir/x/applog.log"));
}

TEST(LogDeathTest, FatalWritesToStandardErrorAndExitsWith255) {
    // This style starts the test program anew for the child process instead of continuing from a
    // fork. The pattern is matched against the child's standard error only, and its anchors allow
    // no other text there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::fputs("before\n", stdout);  // buffered output is flushed too
            ov::ovLog().fatal("Engine", "Could not load SDL2, no library found!");
        },
        testing::ExitedWithCode(255), "^\\[Engine\\] fatal: Could not load SDL2, no library found!\n$");
}
