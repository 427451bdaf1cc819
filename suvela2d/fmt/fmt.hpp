#pragma once
// The SVP puppet container: one binary file holding the magic, the puppet's
// JSON document, every texture of the puppet as an encoded image, and an
// optional section of named binary payloads kept without interpretation.
//
// Byte layout (lengths and counts unsigned 32-bit big-endian; offsets from
// the start of the file):
//     0        8   "TRNSRTS\0"
//     8        4   J, the length of the JSON document
//     12       J   the JSON document (compact UTF-8)
//     12+J     8   "TEX_SECT"
//     20+J     4   N, the number of texture entries, then N entries:
//                      4 L, 1 encoding byte (written 1, read as anything),
//                      L bytes of an encoded image (PNG, JPEG, TGA, BMP);
//                      L = 0 is an empty texture slot
//     then optionally  8 "EXT_SECT", 4 M, and M entries:
//                      4 K, K bytes of name, 4 P, P bytes of payload
// Bytes after the last section are not read.
//
// The i-th texture entry is texture slot i of the puppet; part records refer
// to their textures by slot index while a container is read or written (the
// per-thread mode flag below tells them so).
//
// Every length and count is checked against what remains of the input before
// anything is allocated or read: a file that runs short fails with "SVP data
// truncated: ..." naming what is cut off. A failed read leaves the thread's
// texture loading pass ended, so the next read works.
//
// Writing: the files are written to a temporary file in the same folder and
// renamed over the target, so a failed write never destroys a puppet file.
// Extension payloads are written in name order, so the same puppet always
// gives the same bytes.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace sv {

class Puppet;

// A new puppet from the bytes of an SVP file.
std::unique_ptr<Puppet> svLoadSVPPuppet(std::span<const std::uint8_t> bytes);
// Reads the whole file, then as above.
std::unique_ptr<Puppet> svLoadSVPPuppet(const std::string& path);

// A complete SVP file in memory. Sets the puppet's metadata version to
// "v0.8.3" first; adds to the texture slots every part texture they lack.
// Empty slots (a 0 by 0 texture) are written with length 0; a texture that
// cannot be encoded throws.
std::vector<std::uint8_t> svWriteSVPPuppetMemory(Puppet& puppet);
// svWriteSVPPuppetMemory, then the bytes to the path (creating or replacing).
void svWriteSVPPuppet(Puppet& puppet, const std::string& path);
// Replaces the extension section of an existing SVP file with the puppet's
// payloads (removes it when there are none), keeping every other byte. A file
// whose sections run past its end is refused and left unchanged.
void svWriteSVPExtensions(const Puppet& puppet, const std::string& path);

// Whether the last load or write on this thread was of an SVP container
// (svLoadSVPPuppet, svWriteSVPPuppetMemory) rather than of a JSON document.
bool svIsSVPMode();
// Sets the flag (the loaders and writers do; tests may).
void svSetSVPMode(bool svp);

}  // namespace sv
