// The SVP container: round trips through memory and files, the byte layout,
// extension payloads and their rewriter, the mode flag, and a table of
// broken files, each refused with its message while the next load works.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bind/image.hpp"
#include "support/temp_dir.hpp"
#include "suvela2d/fmt/binfmt.hpp"
#include "suvela2d/fmt/fmt.hpp"
#include "suvela2d/fmt/serialize.hpp"
#include "tests/suvela2d/render/sv_gl_fixture.hpp"
#include "tests/suvela2d/svp/svp_fixture.hpp"

namespace {

using sv::test::GLTest;
using sv::test::messageOf;
using sv::test::RawSVP;

using Bytes = std::vector<std::uint8_t>;

// Takes the characters as they are, with no terminator added, so the result compares directly with
// file contents and payloads.
Bytes fromText(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes readFile(const std::filesystem::path& p) { return sv::svReadWholeFile(p.string()); }

// The offset of the first occurrence of the text in the bytes.
std::size_t find(const Bytes& bytes, std::string_view text) {
    // When the text is absent the search stops at the end and the offset equals the size of the
    // bytes. Callers therefore look for tags they know were written.
    const auto it = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    return static_cast<std::size_t>(it - bytes.begin());
}

// The bytes of a valid container (the fixture puppet) and its document.
const Bytes& fixtureBytes() {
    // Built on the first call and shared by the later ones, so it stays const and tests that alter
    // a container work on their own copy. That first call also writes a container, which switches
    // the mode flag on.
    static const Bytes bytes = [] {
        auto puppet = sv::test::fixturePuppet();
        return sv::svWriteSVPPuppetMemory(*puppet);
    }();
    return bytes;
}

// Cuts the document out of the fixture container, so hand-made files can carry a real puppet tree
// with their own texture entries. The document starts at 12: 8 bytes of magic and 4 of length.
std::string fixtureJson() {
    const Bytes& b = fixtureBytes();
    std::uint32_t j = 0;
    sv::svInterpretDataFromBuffer(std::span(b).subspan(8), j);
    return std::string(b.begin() + 12, b.begin() + 12 + j);
}

// Sends one puppet through three generations: written to memory, loaded and written to a file,
// then loaded again and written to memory. Equal bytes at the end show that neither reading nor
// writing loses or reorders anything that is stored.
TEST_F(GLTest, RoundTripIsByteIdenticalAndKeepsPixelsAndChannels) {
    ovtest::TempDir dir;
    auto original = sv::test::fixturePuppet();
    // A version other than the writer's own, to show that writing replaces it in the puppet itself
    // and not just in the output.
    original->meta.version_ = "1.0-alpha";
    Bytes first = sv::svWriteSVPPuppetMemory(*original);
    EXPECT_EQ(original->meta.version_, "v0.8.3");
    const std::string trailing = "TRAILING BYTES";
    // The loader must stop after the last section and ignore these 14 bytes. They are not kept
    // with the puppet either, so the next file ends without them.
    first.insert(first.end(), trailing.begin(), trailing.end());

    auto loaded = sv::svLoadSVPPuppet(first);
    const auto path = (dir / "a.svp").string();
    sv::svWriteSVPPuppet(*loaded, path);
    auto again = sv::svLoadSVPPuppet(path);
    const Bytes third = sv::svWriteSVPPuppetMemory(*again);
    EXPECT_EQ(readFile(path), third);  // the two written files
    // The first file is compared without its 14 extra bytes, since the later generations dropped
    // them.
    EXPECT_EQ(Bytes(first.begin(), first.end() - static_cast<std::ptrdiff_t>(trailing.size())), third);

    // An assertion, because the loop below indexes three slots and must not run past a shorter
    // list.
    ASSERT_EQ(again->textureSlots.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const sv::Texture& a = *original->textureSlots[i];
        const sv::Texture& b = *again->textureSlots[i];
        EXPECT_EQ(b.channels(), a.channels()) << i;
        EXPECT_EQ(b.width(), a.width()) << i;
        EXPECT_EQ(b.height(), a.height()) << i;
        // Exact equality is possible because the stored image encoding is lossless. It covers the
        // colour slot, the grey and alpha slot and the empty one.
        EXPECT_EQ(b.getTextureData(), a.getTextureData()) << i;
    }
    EXPECT_EQ(again->textureSlots[1]->channels(), 2);
    EXPECT_EQ(again->textureSlots[2]->width(), 0);

    // The tree, its references and the parameters came back.
    auto* eye = dynamic_cast<sv::Part*>(sv::Puppet::findNode(again->root(), "Eye"));
    auto* face = dynamic_cast<sv::Part*>(sv::Puppet::findNode(again->root(), "Face"));
    ASSERT_TRUE(eye && face);
    // These compare pointers: a loaded part shares the texture object of its slot and does not
    // hold a second copy with the same pixels.
    EXPECT_EQ(eye->textures[0], again->textureSlots[1]);
    EXPECT_EQ(eye->textures[1], again->textureSlots[0]);
    // Eye was built with grey first and colour second, while the slots hold colour at 0 and grey
    // at 1, hence 1, 0.
    EXPECT_EQ(eye->textureSlotIndices, (std::vector<std::uint32_t>{1, 0}));
    // The fixture's mask binding names Face by its uuid with a null pointer, so this passes once
    // loading has tied the uuid to the loaded node.
    EXPECT_TRUE(eye->isMaskedBy(face));
    EXPECT_EQ(face->blendMode, sv::BlendMode::Screen);
    ASSERT_EQ(again->getRootParts().size(), 3u);  // two parts and the composite
    ASSERT_EQ(again->parameters.size(), 2u);
    EXPECT_EQ(again->parameters[1]->name, "Squash");
    // The fixture includes a payload with no bytes, so an entry of length 0 has to survive as a
    // present key.
    EXPECT_EQ(again->extensionPayloads, original->extensionPayloads);
    EXPECT_TRUE(sv::svIsSVPMode());
}

// Pins the byte layout twice: once for a puppet without textures or payloads, where the file is as
// short as it gets, and once with both.
TEST_F(GLTest, LayoutOfTheWrittenFile) {
    auto puppet = std::make_unique<sv::Puppet>();
    puppet->meta.name = "P";
    const Bytes bytes = sv::svWriteSVPPuppetMemory(*puppet);
    // Magic 8, document length 4, texture tag 8 and texture count 4 make 24 bytes before any
    // document text. The check guards the iterator arithmetic below.
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), std::string("TRNSRTS\0", 8));
    std::uint32_t j = 0;
    sv::svInterpretDataFromBuffer(std::span(bytes).subspan(8), j);
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 12 + j), sv::svToJson(puppet.get()));
    // No slots, no payloads: the file ends after N = 0.
    EXPECT_EQ(bytes.size(), 12u + j + 8u + 4u);
    EXPECT_EQ(std::string(bytes.begin() + 12 + j, bytes.begin() + 20 + j), "TEX_SECT");

    // A part texture that no slot holds gets one; an empty slot is length 0;
    // payloads follow in name order.
    sv::test::fixturePart(*puppet->root(), "Lone", {std::make_shared<sv::Texture>(1, 1, 4)});
    // The empty slot goes in front, so the part's own texture, still in no slot, has to be
    // appended as slot 1 by the write.
    puppet->textureSlots.insert(puppet->textureSlots.begin(), std::make_shared<sv::Texture>(0, 0, 4));
    puppet->extensionPayloads = {{"z", {9}}, {"a", {8, 7}}};
    const Bytes full = sv::svWriteSVPPuppetMemory(*puppet);
    // Writing changes the puppet: it had one slot before the call and has two after it.
    ASSERT_EQ(puppet->textureSlots.size(), 2u);
    const std::size_t tex = find(full, "TEX_SECT") + 8;
    // Reads as count 2, then an entry of length 0 that still carries its encoding byte 1. A reader
    // has to consume that byte for empty entries too.
    EXPECT_EQ(Bytes(full.begin() + tex, full.begin() + tex + 9), (Bytes{0, 0, 0, 2, 0, 0, 0, 0, 1}));
    const std::size_t ext = find(full, "EXT_SECT");
    // Reads as count 2, then name length 1, 'a', payload length 2, bytes 8 and 7, then the same
    // for 'z' with the single byte 9. Nothing follows the last payload.
    EXPECT_EQ(Bytes(full.begin() + ext + 8, full.end()),
              (Bytes{0, 0, 0, 2, 0, 0, 0, 1, 'a', 0, 0, 0, 2, 8, 7, 0, 0, 0, 1, 'z', 0, 0, 0, 1, 9}));
}

TEST_F(GLTest, HandMadeFilesFollowTheReadingRules) {
    const std::string json = fixtureJson();
    // A PNG in an entry whose encoding byte says TGA is still a PNG; an
    // empty entry is a 0 by 0 slot of 4 channels; no extension section.
    const std::vector<std::uint8_t> png = bind::encodePNG(sv::test::rgbaPixels(3, 2), 3, 2, 4);
    RawSVP raw;
    raw.json = json;
    const std::vector<std::uint8_t> grey = bind::encodePNG(sv::test::greyAlphaPixels(2, 2), 2, 2, 2);
    // The document refers to slots by number, so it still loads although slot 1 is now the empty
    // entry and slot 2 the grey one.
    raw.images = {std::string(png.begin(), png.end()), "", std::string(grey.begin(), grey.end())};
    auto p = sv::svLoadSVPPuppet(raw.bytes());
    ASSERT_EQ(p->textureSlots.size(), 3u);
    // The pixels are already premultiplied, and they come back unchanged from the load.
    EXPECT_EQ(p->textureSlots[0]->getTextureData(), sv::test::rgbaPixels(3, 2));
    EXPECT_EQ(p->textureSlots[1]->channels(), 4);
    EXPECT_EQ(p->textureSlots[1]->width(), 0);
    EXPECT_TRUE(p->extensionPayloads.empty());

    // Foreign bytes after the textures are no extension section; "EXT_SECT"
    // with M = 0 neither; a name met twice keeps the later payload.
    raw.tail = "NOT_EXTS" + RawSVP::u32(1);
    // The foreign text is as long as the real tag and is followed by a count of 1, so it is the
    // comparison of the tag that has to turn it away.
    EXPECT_TRUE(sv::svLoadSVPPuppet(raw.bytes())->extensionPayloads.empty());
    raw.tail = RawSVP::extension({});
    EXPECT_TRUE(sv::svLoadSVPPuppet(raw.bytes())->extensionPayloads.empty());
    raw.tail = RawSVP::extension({{"n", "first"}, {"n", "second"}, {"", ""}});
    const auto twice = sv::svLoadSVPPuppet(raw.bytes());
    EXPECT_EQ(twice->extensionPayloads.at("n"), fromText("second"));
    // Three entries with two distinct names leave two payloads.
    EXPECT_EQ(twice->extensionPayloads.size(), 2u);
}

// One row of the table: a label for the failure trace, the whole file, and the text its error has
// to contain.
struct BrokenCase {
    const char* what;
    Bytes bytes;
    std::string message;  // contained in the error
};

TEST_F(GLTest, BrokenFilesAreRefusedWithTheirMessage) {
    const std::string json = fixtureJson();
    const auto png = bind::encodePNG(sv::test::rgbaPixels(3, 2), 3, 2, 4);
    RawSVP good;
    good.json = json;
    good.images = {std::string(png.begin(), png.end()), "", std::string(png.begin(), png.end())};
    // Builds a case by changing the pieces of a copy of the good file. Lengths and counts are
    // computed again from the changed pieces, so the result differs from the good file just in the
    // chosen point.
    auto with = [&](auto change) {
        RawSVP r = good;
        change(r);
        return r.bytes();
    };
    // Overwrites bytes in place without adjusting any length, which is how a field comes to
    // disagree with the data behind it. The range must lie inside the file, as the copy does not
    // grow it.
    auto patched = [&](std::size_t at, std::string_view bytes) {
        Bytes b = good.bytes();
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    const Bytes valid = good.bytes();
    // Offset of the texture count: 12 bytes up to the document, the document, then the 8 bytes of
    // the tag.
    const std::size_t texCount = 12 + json.size() + 8;
    // Offset of the first entry, where its 4 byte length stands. The encoding byte follows and the
    // image starts 5 bytes further on.
    const std::size_t firstImage = texCount + 4;
    auto replaced = [&](const std::string& from, const std::string& to) {
        return with([&](RawSVP& r) {
            const auto at = r.json.find(from);
            // Without this check a changed spelling in the document would leave the file valid,
            // and the case would fail for a misleading reason.
            ASSERT_NE(at, std::string::npos) << from;
            r.json.replace(at, from.size(), to);
        });
    };

    // Lengths such as 0xFFFFFFF0 must be read as unsigned and compared with what is left, giving
    // 4294967280 in the message. With a texture count of 0xFFFFFFFF the three real entries are
    // read first, so the error names entry 3, the first that is not there.
    std::vector<BrokenCase> cases = {
        {"empty input", {}, "Invalid data format for SVP puppet"},
        {"seven bytes of magic", Bytes(valid.begin(), valid.begin() + 7), "Invalid data format for SVP puppet"},
        {"wrong magic", with([](RawSVP& r) { r.magic = std::string("TRNSRTX\0", 8); }),
         "Invalid data format for SVP puppet"},
        {"no JSON length", Bytes(valid.begin(), valid.begin() + 10), "SVP data truncated: the JSON document length"},
        {"JSON length past the end", patched(8, "\xFF\xFF\xFF\xF0"), "SVP data truncated: the JSON document needs 4294967280"},
        {"missing texture section", with([](RawSVP& r) { r.textureTag = "TEX_SEXT"; }),
         "Expected Texture Blob section, got nothing!"},
        {"file ends after the document", Bytes(valid.begin(), valid.begin() + 12 + json.size()),
         "Expected Texture Blob section, got nothing!"},
        {"no texture count", Bytes(valid.begin(), valid.begin() + texCount + 2), "SVP data truncated: the texture count"},
        {"huge texture count", patched(texCount, "\xFF\xFF\xFF\xFF"), "SVP data truncated: texture entry 3 length"},
        {"huge image length", patched(firstImage, "\x7F\xFF\xFF\xFF"), "SVP data truncated: texture entry 0 image needs 2147483647"},
        {"image cut short", Bytes(valid.begin(), valid.begin() + firstImage + 5 + 10), "SVP data truncated: texture entry 0 image"},
        {"undecodable image", with([](RawSVP& r) { r.images[0] = "this is no image at all"; }), "unknown format"},
        {"image with a corrupt body", with([&](RawSVP& r) { r.images[0][png.size() / 2] ^= 0x55; r.images[0][png.size() / 2 + 1] ^= 0x55; }), ""},
        {"JSON that does not parse", with([](RawSVP& r) { r.json = "{\"meta\":"; }), "at byte"},
        {"document without meta", with([](RawSVP& r) { r.json = "{}"; }), "has no \"meta\""},
        {"unknown blend mode", replaced("\"blend_mode\":\"Screen\"", "\"blend_mode\":\"Shiny\""),
         "Unable to deserialize string 'Shiny'"},
        {"unknown masking mode", replaced("\"DodgeMask\"", "\"Dodge\""), "Unable to deserialize string 'Dodge'"},
        {"part texture index past the slots", replaced("\"textures\":[1,0,4294967295]", "\"textures\":[1,7,4294967295]"),
         "uses texture slot 7 but the file has 3 textures"},
        {"extension count past the end", with([](RawSVP& r) { r.tail = "EXT_SECT" + RawSVP::u32(0xFFFFFFFF); }),
         "SVP data truncated: extension entry 0 name length"},
        {"extension name past the end",
         with([](RawSVP& r) { r.tail = "EXT_SECT" + RawSVP::u32(1) + RawSVP::u32(0xFFFFFFF0) + "ab"; }),
         "SVP data truncated: extension entry 0 name needs 4294967280"},
        {"extension payload past the end",
         with([](RawSVP& r) { r.tail = "EXT_SECT" + RawSVP::u32(1) + RawSVP::u32(1) + "a" + RawSVP::u32(100) + "xy"; }),
         "SVP data truncated: extension entry 0 payload needs 100"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = messageOf([&] { (void)sv::svLoadSVPPuppet(c.bytes); });
        // The helper returns this text when nothing was thrown. It is checked separately so that a
        // case which loads is reported as such.
        EXPECT_NE(message, "no exception");
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // A refused load must also end the texture loading state it began, or the following load
        // on this thread would start inside it.
        EXPECT_FALSE(sv::svTextureLoadingStarted());
        // The next load on this thread works.
        EXPECT_EQ(sv::svLoadSVPPuppet(valid)->textureSlots.size(), 3u);
    }

    // Every shorter prefix of a file is refused (or, cut inside the optional
    // extension tag, read without extension data); none reads past its end.
    RawSVP withExt = good;
    withExt.tail = RawSVP::extension({{"name", "payload"}});
    const Bytes full = withExt.bytes();
    // The two files differ just in their tail, so the extension tag starts where the valid file
    // ends.
    const std::size_t extTag = valid.size();
    // Cuts inside the long document all take the same path, so a stride of 97 saves time there.
    // Past the document the cut moves one byte at a time.
    for (std::size_t cut = 0; cut < full.size(); cut += (cut < 12 + json.size() ? 97 : 1)) {
        SCOPED_TRACE(cut);
        const Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        try {
            const auto p = sv::svLoadSVPPuppet(prefix);
            // A prefix may load when the cut falls on the end of the textures or within the first
            // 7 bytes of the tag. With all 8 bytes present the section counts as begun, and a
            // missing count is an error.
            EXPECT_GE(cut, extTag);
            EXPECT_LT(cut, extTag + 8);
            EXPECT_TRUE(p->extensionPayloads.empty());
        } catch (const std::exception& e) {
            const std::string m = e.what();
            // No image decoder message is allowed here: a cut image has to be caught by its length
            // before decoding starts.
            EXPECT_TRUE(m.starts_with("SVP data truncated") || m == "Invalid data format for SVP puppet" ||
                        m == "Expected Texture Blob section, got nothing!")
                << m;
        }
        EXPECT_FALSE(sv::svTextureLoadingStarted());
    }
}

TEST_F(GLTest, ModeFlagFollowsTheLastLoadOrWrite) {
    // Fetched before the flag is cleared below, because building the fixture may itself write a
    // container and set the flag.
    const std::string json = fixtureJson();
    (void)sv::svLoadSVPPuppet(fixtureBytes());
    EXPECT_TRUE(sv::svIsSVPMode());
    EXPECT_EQ(sv::svToJson(nullptr), "null");
    // A document with parts reads only in container mode.
    sv::svSetSVPMode(false);
    // The parts in this document refer to textures by slot number, which has no meaning without a
    // container around it.
    EXPECT_EQ(messageOf([&] { (void)sv::svLoadJSONPuppet(json); }), "Loading from texture path is deprecated.");
    // The refused load leaves the flag as it was.
    EXPECT_FALSE(sv::svIsSVPMode());
    auto plain = std::make_unique<sv::Puppet>();
    plain->meta.name = "Plain";
    const std::string doc = sv::svToJson(plain.get());
    // The bytes start with JSON and not with the magic, so they are read as a plain document,
    // which works here since the puppet has no parts.
    EXPECT_EQ(sv::svLoadPuppetFromMemory(fromText(doc))->meta.name, "Plain");
    EXPECT_FALSE(sv::svIsSVPMode());
    (void)sv::svWriteSVPPuppetMemory(*plain);
    EXPECT_TRUE(sv::svIsSVPMode());
}

TEST_F(GLTest, ExtensionRewriterReplacesOnlyItsSection) {
    ovtest::TempDir dir;
    const auto path = (dir / "p.svp").string();
    auto puppet = sv::test::fixturePuppet();
    Bytes bytes = sv::svWriteSVPPuppetMemory(*puppet);
    const std::size_t ext = find(bytes, "EXT_SECT");
    // Everything before the extension tag. The rewriter must keep these bytes as they are, without
    // encoding the document or the textures again.
    const Bytes head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(ext));
    const std::string trailing = "after";
    bytes.insert(bytes.end(), trailing.begin(), trailing.end());
    ovtest::writeFile(path, std::string(bytes.begin(), bytes.end()));

    puppet->extensionPayloads = {{"new", {42}}};
    sv::svWriteSVPExtensions(*puppet, path);
    Bytes expected = head;
    // The character '*' is byte 42, the payload set above.
    const std::string section = RawSVP::extension({{"new", "*"}}) + trailing;
    expected.insert(expected.end(), section.begin(), section.end());
    EXPECT_EQ(readFile(path), expected);

    // No payloads: the section goes, the bytes after it stay.
    puppet->extensionPayloads.clear();
    sv::svWriteSVPExtensions(*puppet, path);
    Bytes removed = head;
    removed.insert(removed.end(), trailing.begin(), trailing.end());
    EXPECT_EQ(readFile(path), removed);

    // A file without a section gets one right after its textures, where a
    // reader looks for it; the bytes that followed still follow.
    puppet->extensionPayloads = {{"k", {1}}};
    sv::svWriteSVPExtensions(*puppet, path);
    Bytes inserted = head;
    const std::string s2 = RawSVP::extension({{"k", "\1"}}) + trailing;
    inserted.insert(inserted.end(), s2.begin(), s2.end());
    EXPECT_EQ(readFile(path), inserted);
    // Loading the result shows that the inserted section is where the reader expects it, not just
    // that the bytes match.
    EXPECT_EQ(sv::svLoadSVPPuppet(path)->extensionPayloads, puppet->extensionPayloads);

    // Lengths past the end, a wrong magic, a missing file: refused, nothing
    // changed, no temporary file left behind.
    Bytes broken = head;
    // The entry announces a name of 50 bytes and 5 follow. The rewriter has to walk the old
    // section to find its end, so it meets this before it can write.
    const std::string bad = "EXT_SECT" + RawSVP::u32(1) + RawSVP::u32(50) + "short";
    broken.insert(broken.end(), bad.begin(), bad.end());
    ovtest::writeFile(path, std::string(broken.begin(), broken.end()));
    EXPECT_NE(messageOf([&] { sv::svWriteSVPExtensions(*puppet, path); }).find("SVP data truncated: extension entry 0 name"),
              std::string::npos);
    EXPECT_EQ(readFile(path), broken);
    ovtest::writeFile(path, "not a puppet");
    EXPECT_EQ(messageOf([&] { sv::svWriteSVPExtensions(*puppet, path); }), "Invalid data format for SVP puppet");
    EXPECT_EQ(readFile(path), fromText("not a puppet"));
    EXPECT_NE(messageOf([&] { sv::svWriteSVPExtensions(*puppet, (dir / "missing.svp").string()); }).find("Cannot read"),
              std::string::npos);
    // The one entry left is p.svp: the failed calls neither created missing.svp nor left a
    // temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST_F(GLTest, FailedWritesLeaveTheOldFileWhole) {
    ovtest::TempDir dir;
    const auto path = dir / "keep.svp";
    ovtest::writeFile(path, "old contents");
    auto puppet = sv::test::fixturePuppet();
    // A texture no reader would take back.
    puppet->textureSlots.push_back(std::make_shared<sv::Texture>(9000, 1, 1));
    // The bad texture is the fourth, hence slot 3, and its width of 9000 is over the limit. The
    // three good slots before it must not reach the file.
    EXPECT_EQ(messageOf([&] { sv::svWriteSVPPuppet(*puppet, path.string()); }),
              "Texture slot 3 (9000x1, 1 channels) could not be encoded as TGA: larger than the 8192 pixels an "
              "image may have");
    EXPECT_EQ(readFile(path), fromText("old contents"));
    // A folder that does not exist.
    puppet->textureSlots.pop_back();
    // The texture is gone again, so the path is the one thing left to fail. The count below also
    // shows that the missing folders were not created.
    EXPECT_NE(messageOf([&] { sv::svWriteSVPPuppet(*puppet, (dir / "no/such/dir.svp").string()); }).find("Cannot write"),
              std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

}  // namespace
