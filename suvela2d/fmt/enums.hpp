// The enumerations of puppet files and their names. A puppet file stores every
// enumeration as a JSON string holding the member's name, never as a number;
// members are numbered from 0 in declaration order.
//
// Reading takes the value's text (the empty text when it is not a string) and
// looks it up exactly, byte for byte, among the enumeration's accepted names;
// a text that matches none throws JsonException("Unable to deserialize string
// '<text>' to <Type>Allowed keys:allowedKeys"), which ends the reading of the
// whole document (see json.hpp).
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "suvela2d/fmt/json.hpp"

namespace sv {

// Names, per enumeration: `typeName`, `names` (the written name of each member,
// by value) and `aliases` (further accepted names and their members).
template <class E>
struct JsonEnumTraits;

template <class E>
concept JsonEnum = requires {
    JsonEnumTraits<E>::typeName;
    JsonEnumTraits<E>::names;
    JsonEnumTraits<E>::aliases;
};

#define SV_ENUM_MEMBER(m) m,
#define SV_ENUM_NAME(m) std::string_view(#m),
#define SV_JSON_ENUM(Type, LIST, ...)                                               \
    enum class Type : int { LIST(SV_ENUM_MEMBER) };                                 \
    template <>                                                                     \
    struct JsonEnumTraits<Type> {                                                   \
        static constexpr std::string_view typeName = #Type;                         \
        static constexpr std::array names{LIST(SV_ENUM_NAME)};                      \
        static constexpr std::array<std::pair<std::string_view, Type>, 0> aliases{}; \
    };

// Parts and composites ("blend_mode").
#define SV_BLEND_MODES(X)                                                                                    \
    X(Normal) X(Multiply) X(Screen) X(Overlay) X(Darken) X(Lighten) X(ColorDodge) X(LinearDodge) X(AddGlow) \
    X(ColorBurn) X(HardLight) X(SoftLight) X(Difference) X(Exclusion) X(Subtract) X(Inverse) X(DestinationIn) \
    X(ClipToLower) X(SliceFromLower)
SV_JSON_ENUM(BlendMode, SV_BLEND_MODES)

// Mask bindings ("mode").
#define SV_MASKING_MODES(X) X(Mask) X(DodgeMask)
SV_JSON_ENUM(MaskingMode, SV_MASKING_MODES)

// Parameter bindings ("interpolate_mode") and animation lanes ("interpolation").
// COUNT is a member like the others, written and read by name.
#define SV_INTERPOLATE_MODES(X) X(Nearest) X(Linear) X(Stepped) X(Cubic) X(Bezier) X(COUNT)
SV_JSON_ENUM(InterpolateMode, SV_INTERPOLATE_MODES)

// Sine automations ("sine_type").
#define SV_SINE_TYPES(X) X(Sin) X(Cos) X(Tan)
SV_JSON_ENUM(SineType, SV_SINE_TYPES)

// SimplePhysics ("model_type", "map_mode").
#define SV_PHYSICS_MODELS(X) X(Pendulum) X(SpringPendulum)
SV_JSON_ENUM(PhysicsModel, SV_PHYSICS_MODELS)
#define SV_PARAM_MAP_MODES(X) X(AngleLength) X(XY)
SV_JSON_ENUM(ParamMapMode, SV_PARAM_MAP_MODES)

// Usage rights ("allowedUsers", "allowRedistribution", "allowModification").
#define SV_PUPPET_ALLOWED_USERS(X) X(OnlyAuthor) X(OnlyLicensee) X(Everyone)
SV_JSON_ENUM(PuppetAllowedUsers, SV_PUPPET_ALLOWED_USERS)
#define SV_PUPPET_ALLOWED_REDISTRIBUTION(X) X(Prohibited) X(ViralLicense) X(CopyleftLicense)
SV_JSON_ENUM(PuppetAllowedRedistribution, SV_PUPPET_ALLOWED_REDISTRIBUTION)
#define SV_PUPPET_ALLOWED_MODIFICATION(X) X(Prohibited) X(AllowPersonal) X(AllowRedistribute)
SV_JSON_ENUM(PuppetAllowedModification, SV_PUPPET_ALLOWED_MODIFICATION)

// Parameters and animation lanes ("merge_mode"): the reader also accepts the
// all-lower-case names; the writer always writes the capitalised ones.
#define SV_PARAM_MERGE_MODES(X) X(Additive) X(Weighted) X(Multiplicative) X(Forced) X(Passthrough)
enum class ParamMergeMode : int { SV_PARAM_MERGE_MODES(SV_ENUM_MEMBER) };
template <>
struct JsonEnumTraits<ParamMergeMode> {
    static constexpr std::string_view typeName = "ParamMergeMode";
    static constexpr std::array names{SV_PARAM_MERGE_MODES(SV_ENUM_NAME)};
    static constexpr std::array<std::pair<std::string_view, ParamMergeMode>, 5> aliases{{
        {"additive", ParamMergeMode::Additive},
        {"weighted", ParamMergeMode::Weighted},
        {"multiplicative", ParamMergeMode::Multiplicative},
        {"forced", ParamMergeMode::Forced},
        {"passthrough", ParamMergeMode::Passthrough},
    }};
};

#undef SV_JSON_ENUM
#undef SV_ENUM_MEMBER
#undef SV_ENUM_NAME

// The in-memory text values of the text-valued enumerations (never written
// to a puppet file, which holds the member name).
std::string_view textValue(PhysicsModel value);          // "pendulum", "spring_pendulum"
std::string_view textValue(ParamMapMode value);          // "angle_length", "xy"
std::string_view textValue(PuppetAllowedUsers value);    // "onlyAuthor", "onlyLicensee", "everyone"
std::string_view textValue(PuppetAllowedRedistribution value);  // "prohibited", "viralLicense", "copyleftLicense"
std::string_view textValue(PuppetAllowedModification value);    // "prohibited", "allowPersonal", "allowRedistribute"

namespace detail {

// The accepted names, sorted by length and then by bytes, so that a lookup
// only compares names of the text's length.
template <JsonEnum E>
struct JsonEnumLookup {
    struct Entry {
        std::string_view name;
        E value{};
    };
    using Traits = JsonEnumTraits<E>;
    static constexpr std::size_t count = Traits::names.size() + Traits::aliases.size();
    static constexpr std::array<Entry, count> sorted = [] {
        std::array<Entry, count> table{};
        std::size_t i = 0;
        for (std::size_t v = 0; v < Traits::names.size(); ++v) table[i++] = Entry{Traits::names[v], static_cast<E>(v)};
        for (const auto& [name, value] : Traits::aliases) table[i++] = Entry{name, value};
        std::sort(table.begin(), table.end(), [](const Entry& a, const Entry& b) {
            return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
        });
        return table;
    }();

    static std::optional<E> find(std::string_view text) {
        const auto it = std::lower_bound(sorted.begin(), sorted.end(), text, [](const Entry& e, std::string_view t) {
            return e.name.size() != t.size() ? e.name.size() < t.size() : e.name < t;
        });
        if (it != sorted.end() && it->name == text) return it->value;
        return std::nullopt;
    }
};

[[noreturn]] void throwUnknownEnumName(std::string_view text, std::string_view typeName);

}  // namespace detail

// The written name of a member (empty for a value that is no member).
template <JsonEnum E>
std::string_view enumName(E value) {
    const auto v = static_cast<std::size_t>(value);
    return v < JsonEnumTraits<E>::names.size() ? JsonEnumTraits<E>::names[v] : std::string_view();
}

// Every name accepted for a member, the written one first.
template <JsonEnum E>
std::vector<std::string_view> enumAcceptedNames(E value) {
    std::vector<std::string_view> names;
    if (!enumName(value).empty()) names.push_back(enumName(value));
    for (const auto& [name, member] : JsonEnumTraits<E>::aliases)
        if (member == value) names.push_back(name);
    return names;
}

// The member an accepted name stands for, or nothing.
template <JsonEnum E>
std::optional<E> enumFromName(std::string_view name) {
    return detail::JsonEnumLookup<E>::find(name);
}

// The member an accepted name stands for; throws JsonException otherwise.
template <JsonEnum E>
E enumFromNameOrThrow(std::string_view name) {
    if (const auto value = enumFromName<E>(name)) return *value;
    detail::throwUnknownEnumName(name, JsonEnumTraits<E>::typeName);
}

// Reads a member by name (a value that is not a string is the empty text);
// throws JsonException when the text names no member, or for an absent value.
template <JsonEnum E>
void readEnum(const JsonNode& value, E& out) {
    out = enumFromNameOrThrow<E>(value.kind() == JsonKind::string ? value.token() : std::string_view());
}

template <JsonEnum E>
void writeEnum(JsonWriter& writer, E value) {
    writer.putText(enumName(value));
}

// The generic reads and writes of json.hpp take enumerations too.
template <JsonEnum E>
JsonResult readJson(const JsonNode& value, E& out) {
    readEnum(value, out);
    return std::nullopt;
}

template <JsonEnum E>
void writeJson(JsonWriter& writer, E value) {
    writeEnum(writer, value);
}

}  // namespace sv
