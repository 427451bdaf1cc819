// The run-time loaders of SDL2, OpenAL, OpenGL and FreeType: each tells a
// missing library from one that lacks the functions, and none of the five
// run-time libraries is linked into the executable.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bind/freetype.hpp"
#include "bind/gl.hpp"
#include "bind/openal.hpp"
#include "bind/sdl2.hpp"

namespace {

using bind::LoadResult;
using Loader = std::function<LoadResult(std::span<const char* const>)>;

// Pairs a loader with the name printed when its check fails. The signature takes the list of file
// names to try, so one loop can run every loader over the same list.
struct LoaderCase {
    const char* library;
    Loader load;
};

// OpenGL is held to the same two results as the others although no context is current here: a
// library that is missing or lacks the functions is reported ahead of the missing context.
const LoaderCase loaders[] = {
    {"SDL2", [](auto names) { return bind::loadSDL2(names); }},
    {"OpenAL", [](auto names) { return bind::loadOpenAL(names); }},
    {"FreeType", [](auto names) { return bind::loadFreeType(names); }},
    {"OpenGL", [](auto names) { return bind::loadOpenGL(names); }},
};

// On Linux a bare name is looked up in the linker's search path, while a name with a slash is
// opened as a path, so the list covers both kinds of miss.
constexpr std::array<const char*, 2> missingNames = {"libov-missing-1.so", "/nonexistent/libov.so"};
// A real shared library that has none of the functions.
constexpr std::array<const char*, 2> unrelatedLibrary = {"libov-missing-1.so", "libz.so.1"};

TEST(Loader, NoFileOfTheListIsNotFound) {
    for (const auto& c : loaders) EXPECT_EQ(c.load(missingNames), LoadResult::NotFound) << c.library;
}

// The first name of the list does not exist, so a loader has to go on to the second one. Having
// opened that, it must answer BadLibrary and not NotFound.
TEST(Loader, ALibraryWithoutTheFunctionsIsBad) {
    for (const auto& c : loaders)
        EXPECT_EQ(c.load(unrelatedLibrary), LoadResult::BadLibrary) << c.library;
}

TEST(Loader, DefaultListsLoadAndFillEveryPointer) {
    // These are assertions because the rest of the test calls through the pointers, which are
    // unusable after a failed load.
    ASSERT_EQ(bind::loadSDL2(), LoadResult::Loaded);
    ASSERT_EQ(bind::loadOpenAL(), LoadResult::Loaded);
    ASSERT_EQ(bind::loadFreeType(), LoadResult::Loaded);
    EXPECT_TRUE(bind::isSDL2Loaded() && bind::isOpenALLoaded() && bind::isFreeTypeLoaded());
// Each name is mapped onto its pointer (an unmapped name would refer to the
// library's own function, which is never linked).
#define OV_EXPECT_SET(fn)                                                                 \
    EXPECT_NE(bind_##fn, nullptr) << #fn;                                                 \
    EXPECT_EQ(static_cast<const void*>(&fn), static_cast<const void*>(&bind_##fn)) << #fn;
    // Each list applies the macro to its function names. Pasting and quoting use the bare name,
    // while &fn is expanded first: for SDL_GetVersion the second check compares the address of
    // whatever that name maps to with &bind_SDL_GetVersion.
    BIND_SDL2_FUNCTIONS(OV_EXPECT_SET)
    BIND_OPENAL_FUNCTIONS(OV_EXPECT_SET)
    BIND_FREETYPE_FUNCTIONS(OV_EXPECT_SET)
#undef OV_EXPECT_SET
    // The plain names call through the pointers.
    SDL_version v;
    SDL_GetVersion(&v);
    EXPECT_EQ(v.major, 2);
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(lib, &major, &minor, &patch);
    EXPECT_EQ(major, 2);
    FT_Done_FreeType(lib);
    ALCdevice* device = alcOpenDevice(nullptr);  // the null backend under test
    ASSERT_NE(device, nullptr);
    // Closing succeeds only for a device without contexts, and none was created on it.
    EXPECT_TRUE(alcCloseDevice(device));
}

// SDL2 is loaded but no window or context is created, so the default list gets past the library
// and stops at the context.
TEST(Loader, OpenGLWithoutACurrentContextIsNoContext) {
    ASSERT_EQ(bind::loadSDL2(), LoadResult::Loaded);
    EXPECT_EQ(bind::loadOpenGL(), LoadResult::NoContext);
    EXPECT_FALSE(bind::isOpenGLLoaded());
}

TEST(GLVersion, ReadsMajorAndMinorAndRefusesOthers) {
    struct Case {
        const char* text;
        bool ok;
        int major, minor;
    };
    // Both numbers may have several digits, as 10.12 shows, and text after the minor number is
    // ignored. A leading word, a missing minor number, a non-digit after the dot, empty text and
    // null are refused.
    const Case cases[] = {
        {"4.5 (Core Profile) Mesa 22.3.6", true, 4, 5},
        {"3.3.0 NVIDIA 535.54", true, 3, 3},
        {"3.2 (Compatibility Profile) Mesa 22.3.6", true, 3, 2},
        {"10.12", true, 10, 12},
        {"OpenGL ES 3.2 Mesa", false, 0, 0},
        {"", false, 0, 0},
        {"4", false, 0, 0},
        {"4.x", false, 0, 0},
        {nullptr, false, 0, 0},
    };
    for (const Case& c : cases) {
        int major = 0, minor = 0;
        EXPECT_EQ(bind::parseGLVersion(c.text, major, minor), c.ok) << (c.text ? c.text : "null");
        if (c.ok) {
            EXPECT_EQ(major, c.major);
            EXPECT_EQ(minor, c.minor);
        }
    }
}

// Reads the dynamic section of the built program, where a library linked at build time appears as
// a NEEDED entry. Without the directory variable or the program the test is skipped, not failed.
TEST(Executable, LinksNoneOfTheRunTimeLibraries) {
    const char* bin = std::getenv("OV_BINARY_DIR");
    if (!bin) GTEST_SKIP() << "OV_BINARY_DIR is not set";
    const std::string exe = std::string(bin) + "/source/app/orvandel";
    if (!std::filesystem::exists(exe)) GTEST_SKIP() << exe << " is not built";
    const std::string command = "readelf -d '" + exe + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    ASSERT_EQ(pclose(pipe), 0);
    // Guards the loop below: output without any NEEDED entry would pass every "not found" check
    // and prove nothing.
    ASSERT_NE(out.find("NEEDED"), std::string::npos) << out;
    // Name beginnings are searched for, so any version matches: libSDL2 is found in
    // libSDL2-2.0.so.0.
    for (const char* lib : {"libSDL2", "libopenal", "libGL", "libfreetype", "liblua"})
        EXPECT_EQ(out.find(lib), std::string::npos) << lib << " is linked:\n" << out;
}

}  // namespace
