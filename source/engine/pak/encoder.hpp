#pragma once
// Writing content packages, and the folder walk of the packing mode.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/pak/fmt.hpp"

namespace ov {

// Writes one package holding the bindings, in list order, blobs in table
// order (so the same input always gives the same bytes). The package is
// written into a temporary file of a fresh name beside the output (never an
// existing file or link) and renamed over the output when complete: a failed
// write leaves no package behind, and packers writing the same output at the
// same time each leave a whole package of their own. Throws PakError on an invalid
// virtual path ("'%s' is not a valid virtual path"), a file of 4 GiB or more,
// a package that would pass 4 GiB, and any read or write failure.
void ovPakWriteToFile(const std::vector<PakEntryBinding>& entries, const std::string& outputPath);

// True when the writer accepts the path: not empty, no zero byte, every
// component shorter than the file-name length limit.
bool ovPakIsValidVirtualPath(std::string_view path);

// The virtual path of a file below a packed folder: its relative path with
// the extension of the last component removed, components joined by "/".
// A leading "." of the last component is not an extension (".hidden").
std::string ovPakVirtualPathFor(const std::filesystem::path& relative);

// Every regular file below `folder`, in walk order (depth-first, entries of
// one folder in the order the file system lists them), as bindings of
// priority 0. Symbolic links are never followed nor packed, and the folder
// `exclude` (the package output folder) is left out when it lies inside.
std::vector<PakEntryBinding> ovPakCollectFolder(const std::filesystem::path& folder,
                                                const std::filesystem::path& exclude = {});

}  // namespace ov
