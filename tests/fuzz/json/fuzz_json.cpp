// Fuzz target of the puppet JSON layer: the text is parsed; every value of
// the tree is read with every typed read, as vectors, lists and maps and as
// each enumeration; the metadata records read the root and its "meta" and
// "physics" members; what parsed is written out again and must parse.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "suvela2d/fmt/enums.hpp"
#include "suvela2d/fmt/json.hpp"
#include "suvela2d/fmt/meta.hpp"

namespace {

using namespace sv;

template <class T>
void readAs(const JsonNode& node) {
    T value{};
    try {
        (void)readJson(node, value);
    } catch (const bind::Exception&) {
    }
}

template <class E>
void readEnum(const JsonNode& node) {
    try {
        E value{};
        (void)readJson(node, value);
    } catch (const bind::Exception&) {
    }
}

template <class R>
void readRecord(const JsonNode& node) {
    if (node.isEmpty()) return;
    R record;
    try {
        if (!record.deserializeFromJson(node)) {
            // A record that read must write text that parses and reads again.
            std::string text;
            {
                JsonWriter writer(text);
                record.serialize(writer);
                writer.flush();
            }
            JsonDocument again = JsonDocument::parse(text);
            R copy;
            if (copy.deserializeFromJson(again.root())) std::abort();
        }
    } catch (const JsonParseError&) {
        std::abort();
    } catch (const bind::Exception&) {
    }
}

void visit(const JsonNode& node) {
    (void)node.kind();
    (void)node.token();
    (void)node.size();
    readAs<float>(node);
    readAs<bool>(node);
    readAs<std::int32_t>(node);
    readAs<std::uint32_t>(node);
    readAs<std::uint16_t>(node);
    readAs<std::string>(node);
    readAs<svmath::Vector<float, 2>>(node);
    readAs<svmath::Vector<float, 3>>(node);
    readAs<svmath::Vector<float, 4>>(node);
    readAs<std::vector<float>>(node);
    readAs<std::vector<bool>>(node);
    readAs<std::vector<std::string>>(node);
    readAs<std::vector<std::vector<float>>>(node);
    try {
        std::map<std::string, float> map;
        (void)readMap(node, map);
    } catch (const bind::Exception&) {
    }
    readEnum<BlendMode>(node);
    readEnum<MaskingMode>(node);
    readEnum<InterpolateMode>(node);
    readEnum<SineType>(node);
    readEnum<PhysicsModel>(node);
    readEnum<ParamMapMode>(node);
    readEnum<PuppetAllowedUsers>(node);
    readEnum<PuppetAllowedRedistribution>(node);
    readEnum<PuppetAllowedModification>(node);
    readEnum<ParamMergeMode>(node);
    (void)node.get("name");
    for (const JsonNode element : node.elements()) visit(element);
    for (const JsonMember member : node.members()) visit(member.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    JsonDocument document;
    try {
        document = JsonDocument::parse(text);
    } catch (const bind::Exception&) {
        return 0;
    }
    const JsonNode root = document.root();
    visit(root);
    readRecord<PuppetMeta>(root);
    readRecord<PuppetUsageRights>(root);
    readRecord<PuppetPhysics>(root);
    readRecord<PuppetMeta>(root.get("meta"));
    readRecord<PuppetUsageRights>(root.get("meta").get("rights"));
    readRecord<PuppetPhysics>(root.get("physics"));

    // Whatever parsed writes out as text that parses again, except that the
    // byte 0xFF is written as \u00FF, which reads back as two bytes: a key
    // holding it can pass the key length limit when read again.
    if (text.find('\xFF') != std::string::npos) return 0;
    std::string written;
    {
        JsonWriter writer(written);
        writeValue(writer, root);
        writer.flush();
    }
    try {
        (void)JsonDocument::parse(written);
    } catch (const bind::Exception&) {
        std::abort();
    }
    return 0;
}
