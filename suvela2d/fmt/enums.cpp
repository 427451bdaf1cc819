/*
 * Maps enumeration members to their in-memory texts by number, and throws the error for a name
 * that matches no member.
 */
#include "suvela2d/fmt/enums.hpp"

namespace sv {

namespace {
// The texts must follow the members' declaration order. A negative value converts to a huge index
// and, like one past the end, gives an empty view. The result outlives the temporary array because
// it points into string literals.
template <class E, std::size_t N>
std::string_view pick(E value, const std::array<std::string_view, N>& texts) {
    const auto v = static_cast<std::size_t>(value);
    return v < N ? texts[v] : std::string_view();
}
}  // namespace

std::string_view textValue(PhysicsModel value) {
    return pick(value, std::array<std::string_view, 2>{"pendulum", "spring_pendulum"});
}

std::string_view textValue(ParamMapMode value) { return pick(value, std::array<std::string_view, 2>{"angle_length", "xy"}); }

std::string_view textValue(PuppetAllowedUsers value) {
    return pick(value, std::array<std::string_view, 3>{"onlyAuthor", "onlyLicensee", "everyone"});
}

std::string_view textValue(PuppetAllowedRedistribution value) {
    return pick(value, std::array<std::string_view, 3>{"prohibited", "viralLicense", "copyleftLicense"});
}

std::string_view textValue(PuppetAllowedModification value) {
    return pick(value, std::array<std::string_view, 3>{"prohibited", "allowPersonal", "allowRedistribute"});
}

void detail::throwUnknownEnumName(std::string_view text, std::string_view typeName) {
    throw JsonException(std::string("Unable to deserialize string '").append(text).append("' to ").append(typeName).append(
        "Allowed keys:allowedKeys"));
}

}  // namespace sv
