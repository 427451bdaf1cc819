// The enumerations of puppet files: member values, names written and
// accepted, and the error for a name that is no member.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_test_support.hpp"
#include "suvela2d/fmt/enums.hpp"

using svtest::Parsed;
using svtest::written;

namespace {

// Gives the text of the exception, or "no failure" if none came, so a read that wrongly succeeds
// fails the comparison instead of passing unnoticed. E cannot be deduced from the argument and has
// to be named by the caller.
template <class E>
std::string failureOf(const std::string& json) {
    Parsed parsed(json);
    E value{};
    try {
        sv::readEnum(parsed.root(), value);
    } catch (const sv::JsonException& e) {
        return e.what();
    }
    return "no failure";
}

// Reads one JSON text as a member of E. An exception is not caught here, so a refused name fails
// the calling test.
template <class E>
E readName(const std::string& json) {
    Parsed parsed(json);
    E value{};
    sv::readEnum(parsed.root(), value);
    return value;
}

template <class E>
class EveryEnumeration : public ::testing::Test {};

using Enumerations =
    ::testing::Types<sv::BlendMode, sv::MaskingMode, sv::InterpolateMode, sv::ParamMergeMode, sv::SineType,
                     sv::PhysicsModel, sv::ParamMapMode, sv::PuppetAllowedUsers, sv::PuppetAllowedRedistribution,
                     sv::PuppetAllowedModification>;
// Runs each typed test below once per listed enumeration. A new enumeration gets these checks by
// being added to the list.
TYPED_TEST_SUITE(EveryEnumeration, Enumerations);

// The names table is indexed by member value, so the members must count up from 0 without gaps.
// Reading the written name back catches a table whose order differs from the declaration.
TYPED_TEST(EveryEnumeration, EveryMemberWrittenByNameReadsBack) {
    const auto& names = sv::JsonEnumTraits<TypeParam>::names;
    for (std::size_t v = 0; v < names.size(); ++v) {
        const auto member = static_cast<TypeParam>(v);
        const std::string json = written([&](sv::JsonWriter& w) { sv::writeEnum(w, member); });
        EXPECT_EQ(json, "\"" + std::string(names[v]) + "\"");
        EXPECT_EQ(readName<TypeParam>(json), member) << json;
        EXPECT_EQ(sv::enumFromName<TypeParam>(names[v]), member);
        // The first accepted name has to be the one that is written; further entries are extra
        // spellings for reading.
        EXPECT_EQ(sv::enumAcceptedNames(member).front(), names[v]);
    }
}

TYPED_TEST(EveryEnumeration, NamesThatAreNoMemberFailWithTheEnumerationsText) {
    // The part of the message after the quoted name, the same for all inputs of one enumeration.
    const std::string closing = "' to " + std::string(sv::JsonEnumTraits<TypeParam>::typeName) +
                                "Allowed keys:allowedKeys";
    const std::string first(sv::JsonEnumTraits<TypeParam>::names[0]);
    // Near misses of a real name: one letter too many, a leading space and a missing first letter.
    // With "Normal" these are "Normalx", " Normal" and "ormal". They show that names are neither
    // trimmed nor matched by prefix.
    EXPECT_EQ(failureOf<TypeParam>("\"" + first + "x\""), "Unable to deserialize string '" + first + "x" + closing);
    EXPECT_EQ(failureOf<TypeParam>("\" " + first + "\""), "Unable to deserialize string ' " + first + closing);
    EXPECT_EQ(failureOf<TypeParam>("\"" + first.substr(1) + "\""),
              "Unable to deserialize string '" + first.substr(1) + closing);
    // A value that is not a string is looked up as the empty text.
    for (const char* other : {"0", "null", "true", "[]", "{}"})
        EXPECT_EQ(failureOf<TypeParam>(other), "Unable to deserialize string '" + closing) << other;
    // The empty text is no member either, which is why values that are not strings fail above.
    EXPECT_FALSE(sv::enumFromName<TypeParam>("").has_value());
}

// Pins the numbers themselves, since the names tables are looked up by position. BlendMode ends at
// 18 and so has 19 names; a member inserted in the middle would shift those after it.
TEST(Enumerations, MemberValuesFollowDeclarationOrder) {
    EXPECT_EQ(static_cast<int>(sv::BlendMode::Normal), 0);
    EXPECT_EQ(static_cast<int>(sv::BlendMode::AddGlow), 8);
    EXPECT_EQ(static_cast<int>(sv::BlendMode::SliceFromLower), 18);
    EXPECT_EQ(sv::JsonEnumTraits<sv::BlendMode>::names.size(), 19u);
    EXPECT_EQ(static_cast<int>(sv::MaskingMode::DodgeMask), 1);
    EXPECT_EQ(static_cast<int>(sv::InterpolateMode::COUNT), 5);
    EXPECT_EQ(static_cast<int>(sv::ParamMergeMode::Passthrough), 4);
    EXPECT_EQ(static_cast<int>(sv::SineType::Tan), 2);
    EXPECT_EQ(static_cast<int>(sv::PuppetAllowedModification::AllowRedistribute), 2);
}

TEST(Enumerations, NamesAreCaseSensitive) {
    EXPECT_EQ(readName<sv::BlendMode>("\"Multiply\""), sv::BlendMode::Multiply);
    EXPECT_EQ(failureOf<sv::BlendMode>("\"multiply\""),
              "Unable to deserialize string 'multiply' to BlendModeAllowed keys:allowedKeys");
    EXPECT_EQ(readName<sv::BlendMode>("\"ClipToLower\""), sv::BlendMode::ClipToLower);
    EXPECT_EQ(readName<sv::BlendMode>("\"Multi\\u0070ly\""), sv::BlendMode::Multiply) << "escapes are resolved first";
}

// Two spellings are accepted on reading, but this is no general disregard of case: "FORCED"
// matches neither. Writing uses the capitalised one, so a file read with "forced" is written back
// with "Forced".
TEST(Enumerations, MergeModesAcceptLowerCaseAndWriteCapitalised) {
    EXPECT_EQ(readName<sv::ParamMergeMode>("\"forced\""), sv::ParamMergeMode::Forced);
    EXPECT_EQ(readName<sv::ParamMergeMode>("\"Forced\""), sv::ParamMergeMode::Forced);
    EXPECT_EQ(readName<sv::ParamMergeMode>("\"multiplicative\""), sv::ParamMergeMode::Multiplicative);
    EXPECT_EQ(readName<sv::ParamMergeMode>("\"passthrough\""), sv::ParamMergeMode::Passthrough);
    EXPECT_EQ(failureOf<sv::ParamMergeMode>("\"FORCED\""),
              "Unable to deserialize string 'FORCED' to ParamMergeModeAllowed keys:allowedKeys");
    EXPECT_EQ(written([](sv::JsonWriter& w) { sv::writeEnum(w, sv::ParamMergeMode::Forced); }), "\"Forced\"");
    // The order matters, because the first entry is the spelling used for writing.
    EXPECT_EQ(sv::enumAcceptedNames(sv::ParamMergeMode::Weighted),
              (std::vector<std::string_view>{"Weighted", "weighted"}));
    // Enumerations without extra spellings list a single name.
    EXPECT_EQ(sv::enumAcceptedNames(sv::BlendMode::Screen), (std::vector<std::string_view>{"Screen"}));
}

// A number is not taken as a member value. Like other values that are not strings it is looked up
// as empty text, so 0 fails with '' in the message.
TEST(Enumerations, SineTypeGivenANumberFails) {
    Parsed parsed(R"({"sine_type":0})");
    sv::SineType type = sv::SineType::Cos;
    try {
        sv::readEnum(parsed["sine_type"], type);
        FAIL();
    } catch (const sv::JsonException& e) {
        EXPECT_STREQ(e.what(), "Unable to deserialize string '' to SineTypeAllowed keys:allowedKeys");
    }
    // The variable keeps its earlier value when reading fails.
    EXPECT_EQ(type, sv::SineType::Cos);
}

// These enumerations carry two texts per member. textValue() gives one such as "spring_pendulum",
// but reading goes by the member name: "Pendulum" is accepted and "pendulum" is refused.
TEST(Enumerations, TextValuedEnumerationsStoreTheNameNotTheText) {
    EXPECT_EQ(sv::textValue(sv::PhysicsModel::Pendulum), "pendulum");
    EXPECT_EQ(sv::textValue(sv::PhysicsModel::SpringPendulum), "spring_pendulum");
    EXPECT_EQ(sv::textValue(sv::ParamMapMode::AngleLength), "angle_length");
    EXPECT_EQ(sv::textValue(sv::ParamMapMode::XY), "xy");
    EXPECT_EQ(sv::textValue(sv::PuppetAllowedUsers::OnlyLicensee), "onlyLicensee");
    EXPECT_EQ(sv::textValue(sv::PuppetAllowedRedistribution::CopyleftLicense), "copyleftLicense");
    EXPECT_EQ(sv::textValue(sv::PuppetAllowedModification::AllowPersonal), "allowPersonal");

    EXPECT_EQ(readName<sv::PhysicsModel>("\"Pendulum\""), sv::PhysicsModel::Pendulum);
    EXPECT_EQ(failureOf<sv::PhysicsModel>("\"pendulum\""),
              "Unable to deserialize string 'pendulum' to PhysicsModelAllowed keys:allowedKeys");
    EXPECT_EQ(failureOf<sv::ParamMapMode>("\"xy\""),
              "Unable to deserialize string 'xy' to ParamMapModeAllowed keys:allowedKeys");
    EXPECT_EQ(failureOf<sv::PuppetAllowedUsers>("\"everyone\""),
              "Unable to deserialize string 'everyone' to PuppetAllowedUsersAllowed keys:allowedKeys");
}

// COUNT has an entry in the names table, so it can be read and written and does not act as a mere
// end marker.
TEST(Enumerations, CountIsAMemberLikeTheOthers) {
    EXPECT_EQ(readName<sv::InterpolateMode>("\"COUNT\""), sv::InterpolateMode::COUNT);
    EXPECT_EQ(written([](sv::JsonWriter& w) { sv::writeEnum(w, sv::InterpolateMode::COUNT); }), "\"COUNT\"");
}

TEST(Enumerations, AbsentValueFailsAsEmpty) {
    Parsed parsed("{}");
    sv::BlendMode mode = sv::BlendMode::Screen;
    try {
        // The key does not exist, so there is no value at all. This fails with its own message,
        // unlike a value of the wrong kind, which is looked up as empty text.
        sv::readEnum(parsed["blend_mode"], mode);
        FAIL();
    } catch (const sv::JsonException& e) {
        EXPECT_STREQ(e.what(), "JSON value is empty");
    }
}

TEST(Enumerations, ValuesThatAreNoMemberHaveNoName) {
    // 19 is one past the last BlendMode member and -1 lies before the first, so both ends of the
    // range are covered. The answer is an empty name and not an exception.
    EXPECT_EQ(sv::enumName(static_cast<sv::BlendMode>(19)), "");
    EXPECT_EQ(sv::enumName(static_cast<sv::BlendMode>(-1)), "");
    EXPECT_TRUE(sv::enumAcceptedNames(static_cast<sv::SineType>(7)).empty());
}

TEST(Enumerations, ReadsListsOfMembers) {
    Parsed parsed(R"(["Nearest","Bezier",null])");
    std::vector<sv::InterpolateMode> modes;
    // The null element is looked up as an empty name, which throws. The error that readList()
    // returns is therefore not the sole way it can fail.
    EXPECT_THROW((void)sv::readList(parsed.root(), modes), sv::JsonException);
    Parsed good(R"(["Nearest","Bezier"])");
    ASSERT_FALSE(sv::readList(good.root(), modes));
    // Nothing from the failed read before is left over in the vector.
    EXPECT_EQ(modes, (std::vector<sv::InterpolateMode>{sv::InterpolateMode::Nearest, sv::InterpolateMode::Bezier}));
}

}  // namespace
