#pragma once
// FreeType, loaded at run time. Include this header in place of <ft2build.h>
// and FT_FREETYPE_H; every function of the list is a pointer that
// loadFreeType fills in, and a macro maps the plain name onto it.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <span>

#include "bind/loader.hpp"

// Every FreeType function the project calls. A function added here also gets
// its name macro at the end of this header.
#define BIND_FREETYPE_FUNCTIONS(X)                                                                  \
    X(FT_Init_FreeType) X(FT_Done_FreeType) X(FT_Library_Version) X(FT_New_Face)                   \
    X(FT_New_Memory_Face) X(FT_Done_Face) X(FT_Set_Pixel_Sizes) X(FT_Set_Char_Size)                \
    X(FT_Select_Charmap) X(FT_Get_Char_Index) X(FT_Load_Glyph) X(FT_Load_Char) X(FT_Render_Glyph)  \
    X(FT_Get_Kerning) X(FT_Get_First_Char) X(FT_Get_Next_Char) X(FT_Set_Transform)                 \
    X(FT_Error_String)

BIND_FREETYPE_FUNCTIONS(BIND_DECLARE)

namespace bind {

// The file names tried by default, in order: the Linux soname, the
// development link, then the names of the macOS builds.
inline constexpr std::array<const char*, 8> freetypeLibraryNames = {
    "libfreetype.so.6",
    "libfreetype.so",
    "libfreetype.dylib",
    "libfreetype.6.dylib",
    "/usr/X11/lib/libfreetype.dylib",
    "/usr/X11/lib/libfreetype.6.dylib",
    "/opt/X11/lib/libfreetype.dylib",
    "/opt/X11/lib/libfreetype.6.dylib",
};

// Opens the first name that loads and resolves every function of the list.
LoadResult loadFreeType(std::span<const char* const> names = freetypeLibraryNames);

// True once a call of loadFreeType has returned Loaded.
bool isFreeTypeLoaded();

}  // namespace bind

#ifndef BIND_FREETYPE_IMPLEMENTATION
#define FT_Init_FreeType bind_FT_Init_FreeType
#define FT_Done_FreeType bind_FT_Done_FreeType
#define FT_Library_Version bind_FT_Library_Version
#define FT_New_Face bind_FT_New_Face
#define FT_New_Memory_Face bind_FT_New_Memory_Face
#define FT_Done_Face bind_FT_Done_Face
#define FT_Set_Pixel_Sizes bind_FT_Set_Pixel_Sizes
#define FT_Set_Char_Size bind_FT_Set_Char_Size
#define FT_Select_Charmap bind_FT_Select_Charmap
#define FT_Get_Char_Index bind_FT_Get_Char_Index
#define FT_Load_Glyph bind_FT_Load_Glyph
#define FT_Load_Char bind_FT_Load_Char
#define FT_Render_Glyph bind_FT_Render_Glyph
#define FT_Get_Kerning bind_FT_Get_Kerning
#define FT_Get_First_Char bind_FT_Get_First_Char
#define FT_Get_Next_Char bind_FT_Get_Next_Char
#define FT_Set_Transform bind_FT_Set_Transform
#define FT_Error_String bind_FT_Error_String
#endif
