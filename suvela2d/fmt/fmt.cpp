/*
 * Converts a puppet to and from the SVP byte layout. Loading moves one cursor forward through the
 * head, the textures and the optional extension section; the JSON bytes are only set aside at
 * first and parsed once every texture has been added, because part records refer to textures by
 * slot index. Writing emits the same sections in the same order and builds the whole file in
 * memory before touching the disk. A third path replaces just the extension section, stepping over
 * images without decoding them.
 */
#include "suvela2d/fmt/fmt.hpp"

#include <string>
#include <utility>

#include "bind/exception.hpp"
#include "bind/image.hpp"
#include "suvela2d/core/nodes/part.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/core/texture.hpp"
#include "suvela2d/fmt/binfmt.hpp"
#include "suvela2d/fmt/serialize.hpp"

namespace sv {

namespace {

// Per thread: each thread loads and writes with its own mode.
thread_local bool isLoadingSVP_ = false;

// Written for empty slots too, so an entry always takes at least five bytes.
constexpr std::uint8_t kEncodingTGA = 1;

const char* const kInvalidFormat = "Invalid data format for SVP puppet";
const char* const kNoTextureSection = "Expected Texture Blob section, got nothing!";

// Labels a field for error messages, counting entries from zero: ("texture entry", 3, "length")
// gives "texture entry 3 length".
std::string entryName(const char* kind, std::uint64_t index, const char* field) {
    return std::string(kind) + " " + std::to_string(index) + " " + field;
}

// Past the magic, the JSON document and the texture section tag: the cursor
// stands on N, the texture count. Returns the document's bytes.
std::span<const std::uint8_t> readHead(SVPCursor& at, std::span<const std::uint8_t> bytes) {
    if (!svVerifyMagicBytes(bytes)) throw bind::Exception(kInvalidFormat);
    // The check above looked at the raw bytes and did not move the cursor.
    at.skip(kSVPMagic.size(), "the magic");
    const std::uint32_t jsonLength = at.u32("the JSON document length");
    const auto json = at.take(jsonLength, "the JSON document");
    if (!at.peekTag(kSVPTextureSection)) throw bind::Exception(kNoTextureSection);
    at.skip(kSVPTextureSection.size(), "the texture section tag");
    return json;
}

void appendBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void appendText(std::vector<std::uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// "EXT_SECT", M and the entries in name order; nothing without payloads.
void appendExtensions(std::vector<std::uint8_t>& out, const Puppet& puppet) {
    // Leaving out even the tag is what lets svWriteSVPExtensions remove a section.
    if (puppet.extensionPayloads.empty()) return;
    appendText(out, kSVPExtensionSection);
    svAppendU32(out, puppet.extensionPayloads.size(), "the extension count");
    for (const auto& [name, payload] : puppet.extensionPayloads) {
        svAppendU32(out, name.size(), "an extension name length");
        appendText(out, name);
        svAppendU32(out, payload.size(), "an extension payload length");
        appendBytes(out, payload);
    }
}

// The encoded bytes of one slot; empty for an empty slot (a missing texture
// or one without pixels). A texture the reader could not take back (larger
// than the decoder accepts) or that the encoder refuses throws.
std::vector<std::uint8_t> encodeSlot(const Texture* texture, std::size_t slot) {
    // The empty result becomes length 0 in the file, which the loader turns back into a 0 by 0
    // texture.
    if (!texture || texture->width() <= 0 || texture->height() <= 0) return {};
    const int channels = svFormatBytesPerPixel(texture->channels());
    // Always throws, so no code after a call to it runs.
    auto refuse = [&](const std::string& reason) {
        throw bind::Exception("Texture slot " + std::to_string(slot) + " (" + std::to_string(texture->width()) + "x" +
                              std::to_string(texture->height()) + ", " + std::to_string(channels) +
                              " channels) could not be encoded as TGA" + reason);
    };
    // Tested before the pixels are fetched, so an oversized texture costs no copy.
    if (texture->width() > bind::maxImageDimension || texture->height() > bind::maxImageDimension)
        refuse(": larger than the " + std::to_string(bind::maxImageDimension) + " pixels an image may have");
    const std::vector<std::uint8_t> pixels = texture->getTextureData(false);
    std::vector<std::uint8_t> tga = bind::encodeTGA(pixels, texture->width(), texture->height(), channels);
    // An empty result must not be passed on: it would be written as length 0 and read back as an
    // empty slot.
    if (tga.empty()) refuse("");
    return tga;
}

}  // namespace

bool svIsSVPMode() { return isLoadingSVP_; }
void svSetSVPMode(bool svp) { isLoadingSVP_ = svp; }

// --- Reading -----------------------------------------------------------------------------

std::unique_ptr<Puppet> svLoadSVPPuppet(std::span<const std::uint8_t> bytes) {
    // Set before anything can throw and not reset afterwards, so the flag stays true even when the
    // load fails.
    svSetSVPMode(true);
    SVPCursor at(bytes);
    const auto json = readHead(at, bytes);

    // Ended on every way out, so that a failed load leaves the next one working.
    TextureLoadingScope pass;
    const std::uint32_t count = at.u32("the texture count");
    std::vector<std::shared_ptr<Texture>> slots;  // grows with the entries actually present
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t length = at.u32(entryName("texture entry", i, "length"));
        // This byte is not counted in the length and is present even when the length is 0.
        at.skip(1, entryName("texture entry", i, "encoding byte"));
        // An empty entry still adds a texture, so later slots keep their numbers: lengths 120, 0,
        // 80 fill slots 0, 1 and 2.
        if (length != 0)
            svAddTextureBinary(ShallowTexture(at.take(length, entryName("texture entry", i, "image")), 0));
        else
            svAddTextureBinary(ShallowTexture(std::vector<std::uint8_t>(), 0, 0, 4));
        // Fetched right after the add, while this entry's texture is still the latest one.
        slots.push_back(svGetLatestTexture());
    }

    // The document's numbers and unescaped strings point into the input, so `bytes` must stay
    // alive while `doc` is used.
    const JsonDocument doc =
        JsonDocument::parse(std::string_view(reinterpret_cast<const char*>(json.data()), json.size()));
    auto puppet = std::make_unique<Puppet>();
    // Runs while the loading pass is still open, since the part records look up the textures added
    // above.
    throwIfError(puppet->deserializeFromJson(doc.root()));
    puppet->textureSlots = std::move(slots);
    puppet->updateTextureState();
    pass.end();

    if (at.peekTag(kSVPExtensionSection)) {
        at.skip(kSVPExtensionSection.size(), "the extension section tag");
        const std::uint32_t entries = at.u32("the extension count");
        for (std::uint64_t i = 0; i < entries; ++i) {
            const std::uint32_t nameLength = at.u32(entryName("extension entry", i, "name length"));
            const auto name = at.take(nameLength, entryName("extension entry", i, "name"));
            const std::uint32_t payloadLength = at.u32(entryName("extension entry", i, "payload length"));
            const auto payload = at.take(payloadLength, entryName("extension entry", i, "payload"));
            // When a name occurs twice the last payload wins, so saving the puppet again drops the
            // earlier one.
            puppet->extensionPayloads.insert_or_assign(std::string(name.begin(), name.end()),
                                                       std::vector<std::uint8_t>(payload.begin(), payload.end()));
        }
    }
    return puppet;
}

// The temporary buffer lives until the call returns, which is as long as the span over it is
// needed.
std::unique_ptr<Puppet> svLoadSVPPuppet(const std::string& path) { return svLoadSVPPuppet(svReadWholeFile(path)); }

// --- Writing -----------------------------------------------------------------------------

std::vector<std::uint8_t> svWriteSVPPuppetMemory(Puppet& puppet) {
    // Must come before svToJson, so that parts write slot indices.
    svSetSVPMode(true);
    puppet.meta.version_ = "v0.8.3";
    // A part's texture must have a slot, or the part would lose it.
    for (Part* part : Puppet::findNodesType<Part>(puppet.root()))
        for (const auto& texture : part->textures)
            if (texture) (void)puppet.addTextureToSlot(texture);
    // Must follow the loop above: the JSON refers to slots by number, so every part texture needs
    // its slot first.
    const std::string json = svToJson(&puppet);

    std::vector<std::uint8_t> out;
    // Room for the JSON and the fixed fields (8 + 4 + 8 + 4 = 24 bytes before the first entry);
    // the vector grows as images arrive.
    out.reserve(json.size() + 64);
    appendText(out, kSVPMagic);
    svAppendU32(out, json.size(), "the JSON document length");
    appendText(out, json);
    appendText(out, kSVPTextureSection);
    svAppendU32(out, puppet.textureSlots.size(), "the texture count");
    for (std::size_t i = 0; i < puppet.textureSlots.size(); ++i) {
        const std::vector<std::uint8_t> image = encodeSlot(puppet.textureSlots[i].get(), i);
        svAppendU32(out, image.size(), "an encoded image length");
        out.push_back(kEncodingTGA);
        appendBytes(out, image);
    }
    appendExtensions(out, puppet);
    return out;
}

void svWriteSVPPuppet(Puppet& puppet, const std::string& path) {
    // The bytes are complete before the file is touched, so a texture that fails to encode leaves
    // the target alone. The puppet itself keeps its new version and any added slots.
    svWriteFileReplacing(path, svWriteSVPPuppetMemory(puppet));
}

// --- Rewriting the extension section --------------------------------------------------------

void svWriteSVPExtensions(const Puppet& puppet, const std::string& path) {
    const std::vector<std::uint8_t> old = svReadWholeFile(path);
    SVPCursor at(old);
    (void)readHead(at, old);
    const std::uint32_t count = at.u32("the texture count");
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t length = at.u32(entryName("texture entry", i, "length"));
        // Covers the encoding byte as well. The sum is made in 64 bits: with length 0xFFFFFFFF a
        // 32-bit sum would wrap to 0 and skip nothing.
        at.skip(std::uint64_t(length) + 1, entryName("texture entry", i, "image"));
    }
    // The range to replace. It stays empty when the file has no extension section, and the new one
    // is then inserted right after the textures.
    std::uint64_t start = at.position(), end = at.position();
    if (at.peekTag(kSVPExtensionSection)) {
        at.skip(kSVPExtensionSection.size(), "the extension section tag");
        const std::uint32_t entries = at.u32("the extension count");
        for (std::uint64_t i = 0; i < entries; ++i) {
            // The inner read runs first and moves the cursor past the length, so the skip starts
            // at the name itself.
            at.skip(at.u32(entryName("extension entry", i, "name length")), entryName("extension entry", i, "name"));
            at.skip(at.u32(entryName("extension entry", i, "payload length")),
                    entryName("extension entry", i, "payload"));
        }
        // Reached only when every entry fits in the file; otherwise the cursor has thrown before
        // anything is written.
        end = at.position();
    }
    // With a section from byte 500 to 620, bytes 0 to 499 are copied, the new section follows, and
    // the rest resumes at byte 620.
    std::vector<std::uint8_t> out(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(start));
    appendExtensions(out, puppet);
    out.insert(out.end(), old.begin() + static_cast<std::ptrdiff_t>(end), old.end());
    svWriteFileReplacing(path, out);
}

}  // namespace sv
