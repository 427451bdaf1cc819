// Typed reads, number conversion, vector reads and the generic list, map and
// record reads and writes.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "json_test_support.hpp"
#include "suvela2d/fmt/enums.hpp"
#include "suvela2d/fmt/json.hpp"
#include "svmath/linalg.hpp"

using sv::JsonResult;
using svtest::messageOf;
using svtest::Parsed;
using svtest::written;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// --- readFloat ----------------------------------------------------------------

struct FloatRead {
    const char* json;
    float expected;  // NaN: expect NaN
};

void PrintTo(const FloatRead& r, std::ostream* os) { *os << r.json; }

class ReadFloatAccepts : public ::testing::TestWithParam<FloatRead> {};

TEST_P(ReadFloatAccepts, Value) {
    Parsed parsed(GetParam().json);
    // No row expects this number, so a read that reports success but stores nothing fails the
    // check.
    float value = 12345.0f;
    ASSERT_EQ(messageOf(parsed.root().readFloat(value)), "");
    // NaN is unequal to itself, so it gets its own test, which leaves its sign and payload open.
    // The other values are compared by their bits: == would take 0.0 for -0.0.
    if (std::isnan(GetParam().expected))
        EXPECT_TRUE(std::isnan(value)) << value;
    else
        EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(GetParam().expected)) << value;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Number tokens, null and strings reach a float here. 16777217 is 2^24 + 1, halfway between the
// floats 16777216 and 16777218; the tie goes to the even mantissa, 16777216. The tail in
// 16777217.000000001 breaks the tie upward to 16777218, so digits far behind the point can't be
// dropped. 16777219 lies between 16777218 and 16777220 and goes to 16777220. In strings, "1_0.2_5"
// is 10.25 and "1.5d2" is 150.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReadFloatAccepts,
    ::testing::Values(
        FloatRead{"1.5", 1.5f}, FloatRead{"-0", -0.0f}, FloatRead{"0.1", 0.1f}, FloatRead{"9.8", 9.8f},
        FloatRead{"1e+6", 1e6f}, FloatRead{"1E-7", 1e-7f}, FloatRead{"007", 7.0f}, FloatRead{"-12", -12.0f},
        FloatRead{"null", kNaN},
        FloatRead{"\"inf\"", kInf}, FloatRead{"\"Inf\"", kInf}, FloatRead{"\"INF\"", kInf},
        FloatRead{"\"+inf\"", kInf}, FloatRead{"\"+Inf\"", kInf}, FloatRead{"\"+INF\"", kInf},
        FloatRead{"\"-inf\"", -kInf}, FloatRead{"\"-Inf\"", -kInf}, FloatRead{"\"-INF\"", -kInf},
        FloatRead{"\"nan\"", kNaN}, FloatRead{"\"NaN\"", kNaN}, FloatRead{"\"NAN\"", kNaN},
        FloatRead{"\"+nan\"", kNaN}, FloatRead{"\"-nan\"", kNaN}, FloatRead{"\"-NaN\"", kNaN},
        FloatRead{"\"+NAN\"", kNaN},
        // Number texts in strings: sign, "_" between digits, "." first or last, d/D exponents.
        FloatRead{"\"12.5\"", 12.5f}, FloatRead{"\"+3\"", 3.0f}, FloatRead{"\"1_000.5\"", 1000.5f},
        FloatRead{"\"1_0.2_5\"", 10.25f}, FloatRead{"\".5\"", 0.5f}, FloatRead{"\"-.5\"", -0.5f},
        FloatRead{"\"5.\"", 5.0f}, FloatRead{"\"1.5d2\"", 150.0f}, FloatRead{"\"2D-1\"", 0.2f},
        FloatRead{"\"1e+2\"", 100.0f}, FloatRead{"\"0000.25\"", 0.25f},
        // Beyond the float range: the nearest float is infinity or zero.
        FloatRead{"1e39", kInf}, FloatRead{"-1e39", -kInf}, FloatRead{"1e-50", 0.0f}, FloatRead{"-1e-50", -0.0f},
        FloatRead{"1e400", kInf}, FloatRead{"3.4028235e38", std::numeric_limits<float>::max()},
        FloatRead{"1.4e-45", std::numeric_limits<float>::denorm_min()},
        // Many digits and exact halfway cases round to nearest, ties to even.
        FloatRead{"0.1000000000000000055511151231257827", 0.1f}, FloatRead{"16777217", 16777216.0f},
        FloatRead{"16777219", 16777220.0f}, FloatRead{"16777217.000000001", 16777218.0f},
        FloatRead{"16777216.5", 16777216.0f}, FloatRead{"123456789012345678901234567890", 123456789012345678901234567890.0f},
        FloatRead{"0.000000000000000000000000000000000000000000001", 1e-45f}));

struct Refused {
    const char* json;
    const char* message;
};

void PrintTo(const Refused& r, std::ostream* os) { *os << r.json; }

class ReadFloatRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(ReadFloatRefuses, LeavingTheTargetUnchanged) {
    Parsed parsed(GetParam().json);
    // The target holds a known value beforehand: a failed read must leave it, so callers can keep
    // a default there.
    float value = 42.0f;
    EXPECT_EQ(messageOf(parsed.root().readFloat(value)), GetParam().message);
    EXPECT_EQ(value, 42.0f);
}

// Two kinds of failure. A string or number token whose text is no float gives the conversion
// message; the parser lets "1-2" and "1.2.3" through as tokens, so this read is the first to judge
// them. A boolean, array or object gives the message with its kind. null is not here because it
// reads as NaN.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ReadFloatRefuses,
    ::testing::Values(Refused{"\"abc\"", "fromString failed to parse float"},
                      Refused{"\"\"", "fromString failed to parse float"},
                      Refused{"\"infinity\"", "fromString failed to parse float"},
                      Refused{"\"iNf\"", "fromString failed to parse float"},
                      Refused{"\"+-inf\"", "fromString failed to parse float"},
                      Refused{"\"1__0\"", "fromString failed to parse float"},
                      Refused{"\"_1\"", "fromString failed to parse float"},
                      Refused{"\"1_\"", "fromString failed to parse float"},
                      Refused{"\"1_.5\"", "fromString failed to parse float"},
                      Refused{"\"1e\"", "fromString failed to parse float"},
                      Refused{"\"1e+\"", "fromString failed to parse float"},
                      Refused{"\".\"", "fromString failed to parse float"},
                      Refused{"\"+\"", "fromString failed to parse float"},
                      Refused{"\"1.5.5\"", "fromString failed to parse float"},
                      Refused{"\"0x10\"", "fromString failed to parse float"},
                      Refused{"\" 1\"", "fromString failed to parse float"},
                      Refused{"\"1 \"", "fromString failed to parse float"},
                      Refused{"1-2", "fromString failed to parse float"},
                      Refused{"-", "fromString failed to parse float"},
                      Refused{"1.2.3", "fromString failed to parse float"},
                      Refused{"true", "Unexpected JSON value: expected number, got true_"},
                      Refused{"false", "Unexpected JSON value: expected number, got false_"},
                      Refused{"[1]", "Unexpected JSON value: expected number, got array"},
                      Refused{"{}", "Unexpected JSON value: expected number, got object"}));

// The conversion gives the correctly rounded float for any decimal text.
TEST(ReadFloat, MatchesCorrectRoundingOnRandomDecimals) {
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937_64 random(20240607);
    std::string json = "[";
    std::vector<std::string> texts;
    // n may be 0 and gives an empty text. A fraction of no digits then leaves a number that ends
    // in its point, such as "12.", which is valid input here too.
    auto digits = [&](int n) {
        std::string d;
        for (int k = 0; k < n; ++k) d += static_cast<char>('0' + random() % 10);
        return d;
    };
    for (int i = 0; i < 200000; ++i) {
        std::string t = (random() & 1) ? "-" : "";
        if (i % 2) {
            // The plain form files mostly hold: up to 8 digits on each side.
            t += digits(1 + static_cast<int>(random() % 8));
            if (random() % 4) t += "." + digits(static_cast<int>(random() % 9));
        } else {
            t += digits(1 + static_cast<int>(random() % 12));
            if (random() % 3) t += "." + digits(1 + static_cast<int>(random() % 10));
            // The exponent runs from -50 to 39, so some texts pass the float range at either end;
            // those are skipped below.
            t += "e" + std::to_string(static_cast<int>(random() % 90) - 50);
        }
        texts.push_back(t);
        json += (i ? "," : "") + t;
    }
    json += "]";
    Parsed parsed(json);
    std::size_t i = 0;
    for (const sv::JsonNode e : parsed.root().elements()) {
        // The index moves on before the skip below, so texts and elements stay in step.
        const std::string& t = texts[i++];
        float expected = 0;
        // std::from_chars rounds correctly to the nearest float and serves as the reference.
        const auto r = std::from_chars(t.data(), t.data() + t.size(), expected);
        if (r.ec != std::errc()) continue;  // out of range: checked by the table above
        float value = 0;
        ASSERT_FALSE(e.readFloat(value)) << t;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(expected)) << t;
    }
}

// Tokens deep in a text and tokens at its very start read alike, whatever
// way the parser prepared them.
TEST(ReadFloat, PlainTokensReadAlikeAnywhereInTheText) {
    const std::vector<std::string> tokens = {
        "0", "-0", "1", "-1", "1.", "-0.", "-.5", "-.0", "0.5", "12345678", "-12345678", "12345678.12345678",
        "99999999.99999999", "0.00000001", "00000000.1", "123456789", "1.123456789", "16777217", "16777217.0",
        "33554433", "4.5", "100000000.5", "3.4028235", "0.1", "0.30000001", "-123.456", "9007199.254740993",
        "16777216.5", "0.000000015", "7.0000005", "1e5", "-2.5E-3", "123456789012345678"};
    for (const std::string& token : tokens) {
        float expected = 0;
        ASSERT_EQ(std::from_chars(token.data(), token.data() + token.size(), expected).ec, std::errc()) << token;
        // The same token stands alone, in a list by itself, after 13 bytes of other elements, and
        // there with 40 spaces behind it. The bytes before and after a token must not change its
        // value.
        for (const std::string& text : {token, "[" + token + "]", "[0,0,0,0,0,0," + token + "]",
                                        "[0,0,0,0,0,0," + token + std::string(40, ' ') + "]"}) {
            Parsed parsed(text);
            // A number has no elements, so for the bare token the loop doesn't run and last stays
            // the root. In the lists it ends at the token.
            sv::JsonNode last = parsed.root();
            for (const sv::JsonNode e : parsed.root().elements()) last = e;
            float value = -1;
            ASSERT_FALSE(last.readFloat(value)) << text;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(expected)) << text;
        }
    }
    // These parse as tokens but are no numbers. With bytes to spare on both sides, the read must
    // still fail and leave the 5 in place.
    for (const std::string token : {"1-2", "1.2.3", "-", "--1", "1+", "1e", "1E+", "-.", "1.-2"}) {
        Parsed parsed("[0,0,0,0,0,0," + token + std::string(40, ' ') + "]");
        sv::JsonNode last;
        for (const sv::JsonNode e : parsed.root().elements()) last = e;
        float value = 5;
        EXPECT_EQ(messageOf(last.readFloat(value)), "fromString failed to parse float") << token;
        EXPECT_EQ(value, 5.0f);
    }
}

// Long number lists are scanned a block of text at a time and short tokens
// are read through a quick conversion: a token reads the same wherever it
// stands in a list, and a token that is no number fails alike.
TEST(ReadFloat, TokensReadAlikeAtEveryPlaceOfALongList) {
    const std::vector<std::string> tokens = {
        "0", "-0", "7", "-7.", "-.5", "12.5", "-344.0442", "0.000001", "123456789012345", "-12345678.901234",
        "1234567890123456", "0.1000000000000000055511151231257827", "16777217", "16777216.5", "9007199.254740993",
        "0.30000001", "3.4028235", "1e5", "-2.5E-3", "1E+2", "1-2", "1.2.3", "-", "--1", "1e", "1+", "-."};
    for (const std::string& token : tokens) {
        float expected = 0;
        const auto r = std::from_chars(token.data(), token.data() + token.size(), expected);
        // from_chars stops at the first byte it can't use: in "1-2" it reads 1 and stops at the
        // minus. The token counts as a number only if nothing is left over.
        const bool number = r.ec == std::errc() && r.ptr == token.data() + token.size();
        // The fillers take 6 or 2 bytes, so the forty rounds put the token at different places of
        // a block.
        for (std::size_t before = 0; before < 40; ++before) {
            std::string text = "[";
            for (std::size_t i = 0; i < before; ++i) text += i % 3 ? "5," : "-1.25,";
            text += token;
            for (int i = 0; i < 30; ++i) text += ",0.5";
            text += "]";
            Parsed parsed(text);
            const auto elements = parsed.root().elements();
            ASSERT_EQ(elements.size(), before + 31) << text;
            auto element = elements.begin();
            for (std::size_t i = 0; i < before; ++i) ++element;
            EXPECT_EQ((*element).token(), token);
            // No token in the list reads as -3, so a store on failure or a missing store on
            // success shows.
            float value = -3;
            const JsonResult error = (*element).readFloat(value);
            if (number) {
                ASSERT_FALSE(error) << text;
                EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(expected)) << text;
            } else {
                EXPECT_EQ(messageOf(error), "fromString failed to parse float") << text;
                EXPECT_EQ(value, -3.0f);
            }
        }
    }
}

// The tokens at the very start of a text have fewer bytes before them than
// the quick conversion loads: they read alike all the same (and, under the
// address sanitizer, without a read before the text).
TEST(ReadFloat, ShortTokensAtTheStartOfALongList) {
    std::string text = "[";
    // Every fourth element gets a half, so the text begins "[0,1,2,3.5,4,5,6,7.5," and the first
    // token has a single byte before it.
    for (int i = 0; i < 60; ++i) text += std::to_string(i % 10) + (i % 4 == 3 ? ".5," : ",");
    text.back() = ']';
    Parsed parsed(text);
    int i = 0;
    for (const sv::JsonNode e : parsed.root().elements()) {
        float value = -1;
        ASSERT_FALSE(e.readFloat(value)) << i;
        EXPECT_EQ(value, static_cast<float>(i % 10) + (i % 4 == 3 ? 0.5f : 0.0f)) << i;
        ++i;
    }
    // The loop would pass unnoticed on a list that came out short; the count rules that out.
    EXPECT_EQ(i, 60);
}

// Short decimals that lie on, or a hair beside, a point halfway between two
// floats: the quick conversion must not decide those that double arithmetic
// leaves in doubt.
TEST(ReadFloat, RoundsShortDecimalsNearHalfwayPoints) {
    // The points halfway between floats one, a half and two apart, written
    // with up to six more zeros (the product with a power of ten that is not
    // exact in binary then falls beside them, most of all near the top of a
    // binade), and decimals a hair beside them.
    std::vector<std::string> texts;
    for (std::uint32_t i = 0; i < 3000; ++i) {
        // x goes up in odd jumps of 2089, so both even and odd numbers come up. The modulo would
        // keep x below 2^24 if the loop count grew; with 3000 rounds the product stays below 2^23
        // and is not cut.
        const std::uint32_t x = 8388608u + i * 2089u % 8388608u;  // [2^23, 2^24): floats one apart
        const std::string zeros(i % 7, '0');
        // An exact tie, which goes to the even neighbour: 8388608.5 gives 8388608, and 8390697.5
        // in the next round gives 8390698.
        texts.push_back(std::to_string(x) + ".5" + zeros);
        // A ten-millionth above or below the tie settles the direction: for x = 8388608 this text
        // gives 8388609 and the next one 8388608.
        texts.push_back(std::to_string(x) + ".5000001");
        texts.push_back(std::to_string(x) + ".4999999");
        // Halving x moves to floats half apart, where .25 and .75 are the ties: 4194304.75 lies
        // between 4194304.5 and 4194305.
        texts.push_back(std::to_string(x / 2) + (i % 2 ? ".25" : ".75") + zeros);  // [2^22, 2^23)
        // 2x + 1 is odd where floats are two apart, so it is a tie itself: 16777217 goes to
        // 16777216. With no zeros the text ends in its point.
        texts.push_back("-" + std::to_string(2 * x + 1) + "." + zeros);             // [2^24, 2^25)
    }
    std::string list;
    for (const std::string& t : texts) list += "," + t;
    list[0] = '[';
    Parsed parsed(list + "]");
    auto text = texts.begin();
    for (const sv::JsonNode e : parsed.root().elements()) {
        float expected = 0, value = 0;
        ASSERT_EQ(std::from_chars(text->data(), text->data() + text->size(), expected).ec, std::errc()) << *text;
        ASSERT_FALSE(e.readFloat(value)) << *text;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(expected)) << *text;
        ++text;
    }
    EXPECT_EQ(text, texts.end());
}

// --- readBool, readInt, readUnsigned, readUshort, readText --------------------

TEST(ReadBool, TakesOnlyTheTwoLiterals) {
    // Neither 1 nor the string "true" is turned into a boolean, and null, which readFloat and
    // readText take, is refused.
    Parsed parsed(R"([true,false,null,1,"true"])");
    std::vector<std::string> results;
    for (const sv::JsonNode e : parsed.root().elements()) {
        bool value = false;
        const auto error = e.readBool(value);
        results.push_back(error ? error->message : (value ? "true" : "false"));
    }
    EXPECT_EQ(results, (std::vector<std::string>{"true", "false", "Unexpected JSON value: expected boolean, got null_",
                                                 "Unexpected JSON value: expected boolean, got number",
                                                 "Unexpected JSON value: expected boolean, got string"}));
}

// The case type is shared by the three integer reads. std::int64_t holds both -2147483648 and
// 4294967295, which no 32-bit type does.
struct IntegerRead {
    const char* json;
    std::int64_t value;  // the value stored when `message` is empty
    const char* message;
};

void PrintTo(const IntegerRead& r, std::ostream* os) { *os << r.json; }

// The read to test is a template argument, a pointer to a member function, so the int, unsigned
// and ushort suites share one check.
template <class T, JsonResult (sv::JsonNode::*Read)(T&) const>
void checkIntegerRead(const IntegerRead& c) {
    Parsed parsed(c.json);
    T value = 77;
    EXPECT_EQ(messageOf((parsed.root().*Read)(value)), c.message);
    // *c.message is the terminating zero for an empty message, that is, for success. Otherwise the
    // target must still hold its 77.
    EXPECT_EQ(value, *c.message ? T(77) : static_cast<T>(c.value));
}

class ReadInt : public ::testing::TestWithParam<IntegerRead> {};
TEST_P(ReadInt, Case) { checkIntegerRead<std::int32_t, &sv::JsonNode::readInt>(GetParam()); }
// The message tells how the text failed. No digits after the sign, or a value outside the range,
// is "failed to parse": 2147483648 is one more than the largest int. If digits were read and
// something is left, as ".0" in "1.0" or "e5" in "1e5", the remaining input is named. A string is
// refused even if it holds a number.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ReadInt,
    ::testing::Values(IntegerRead{"-5", -5, ""}, IntegerRead{"0", 0, ""}, IntegerRead{"-0", 0, ""},
                      IntegerRead{"007", 7, ""}, IntegerRead{"2147483647", 2147483647, ""},
                      IntegerRead{"-2147483648", -2147483648ll, ""},
                      IntegerRead{"2147483648", 0, "fromString failed to parse int"},
                      IntegerRead{"-2147483649", 0, "fromString failed to parse int"},
                      IntegerRead{"99999999999999999999999", 0, "fromString failed to parse int"},
                      IntegerRead{"-", 0, "fromString failed to parse int"},
                      IntegerRead{"--5", 0, "fromString failed to parse int"},
                      IntegerRead{"1.0", 0, "fromString: remaining input is not empty after parsing int"},
                      IntegerRead{"1e5", 0, "fromString: remaining input is not empty after parsing int"},
                      IntegerRead{"1-2", 0, "fromString: remaining input is not empty after parsing int"},
                      IntegerRead{"\"5\"", 0, "Unexpected JSON value: expected number, got string"},
                      IntegerRead{"null", 0, "Unexpected JSON value: expected number, got null_"}));

class ReadUnsigned : public ::testing::TestWithParam<IntegerRead> {};
TEST_P(ReadUnsigned, Case) { checkIntegerRead<std::uint32_t, &sv::JsonNode::readUnsigned>(GetParam()); }
// A minus sign is refused for an unsigned target, even in "-0". 4294967295 is the largest value
// and one more fails. A fraction or exponent is left over after the digits, so "3E2" isn't read as
// 300.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ReadUnsigned,
    ::testing::Values(IntegerRead{"0", 0, ""}, IntegerRead{"4294967295", 4294967295ll, ""},
                      IntegerRead{"4294967296", 0, "fromString failed to parse uint"},
                      IntegerRead{"-1", 0, "fromString failed to parse uint"},
                      IntegerRead{"-0", 0, "fromString failed to parse uint"},
                      IntegerRead{"1.0", 0, "fromString: remaining input is not empty after parsing uint"},
                      IntegerRead{"3E2", 0, "fromString: remaining input is not empty after parsing uint"},
                      IntegerRead{"true", 0, "Unexpected JSON value: expected number, got true_"},
                      IntegerRead{"[]", 0, "Unexpected JSON value: expected number, got array"}));

class ReadUshort : public ::testing::TestWithParam<IntegerRead> {};
TEST_P(ReadUshort, Case) { checkIntegerRead<std::uint16_t, &sv::JsonNode::readUshort>(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Inputs, ReadUshort,
    ::testing::Values(IntegerRead{"65535", 65535, ""}, IntegerRead{"12", 12, ""},
                      IntegerRead{"65536", 0, "fromString failed to parse ushort"},
                      IntegerRead{"-3", 0, "fromString failed to parse ushort"},
                      IntegerRead{"2.5", 0, "fromString: remaining input is not empty after parsing ushort"},
                      IntegerRead{"{}", 0, "Unexpected JSON value: expected number, got object"}));

TEST(ReadText, StringsNullAndRefusals) {
    // null reads as an empty text; the other kinds are not turned into their spelling.
    Parsed parsed(R"(["a\nb\u00e9",null,5,false,{}])");
    std::vector<std::string> results;
    for (const sv::JsonNode e : parsed.root().elements()) {
        // Set anew for each element, and added to the message after an error, so the comparison
        // also shows that a refused read left it alone.
        std::string text = "unchanged";
        const auto error = e.readText(text);
        results.push_back(error ? error->message + " / " + text : text);
    }
    EXPECT_EQ(results, (std::vector<std::string>{"a\nb\xc3\xa9", "",
                                                 "Unexpected JSON value: expected string, got number / unchanged",
                                                 "Unexpected JSON value: expected string, got false_ / unchanged",
                                                 "Unexpected JSON value: expected string, got object / unchanged"}));
}

TEST(ReadText, EmptyTextRoundTrip) {
    Parsed parsed(R"({"a":null})");
    std::string text = "x";
    ASSERT_FALSE(parsed["a"].readText(text));
    EXPECT_EQ(text, "");
    // Reading loses the difference between null and an empty string, so the writing call decides:
    // putTextOrNull gives null for an empty text, putText gives two quotes.
    EXPECT_EQ(written([&](sv::JsonWriter& w) { w.putTextOrNull(text); }), "null");
    EXPECT_EQ(written([&](sv::JsonWriter& w) { w.putText(text); }), "\"\"");
}

TEST(TypedReads, OfAnAbsentValueThrowThatTheValueIsEmpty) {
    Parsed parsed("{}");
    const sv::JsonNode missing = parsed["missing"];
    float f = 0;
    bool b = false;
    std::int32_t i = 0;
    std::uint32_t u = 0;
    std::uint16_t s = 0;
    std::string t;
    std::vector<float> list;
    std::map<std::string, float> map;
    // An absent value throws, while a value of the wrong kind returns an error. Code that reads an
    // optional member has to ask isEmpty() first.
    auto expectEmpty = [](auto&& read) {
        try {
            read();
            ADD_FAILURE() << "no exception";
        } catch (const sv::JsonException& e) {
            EXPECT_STREQ(e.what(), "JSON value is empty");
        }
    };
    expectEmpty([&] { (void)missing.readFloat(f); });
    expectEmpty([&] { (void)missing.readBool(b); });
    expectEmpty([&] { (void)missing.readInt(i); });
    expectEmpty([&] { (void)missing.readUnsigned(u); });
    expectEmpty([&] { (void)missing.readUshort(s); });
    expectEmpty([&] { (void)missing.readText(t); });
    expectEmpty([&] { (void)sv::readList(missing, list); });
    expectEmpty([&] { (void)sv::readMap(missing, map); });
}

TEST(NonFinite, EverySpellingReadsBack) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float v : {nan, -nan, kInf, -kInf}) {
        // Both float writers are tried, putFloat in the first round and putFloatMember in the
        // second, as readFloat must take the spelling of either.
        for (int member = 0; member < 2; ++member) {
            Parsed parsed(written([&](sv::JsonWriter& w) { member ? w.putFloatMember(v) : w.putFloat(v); }));
            float back = 0;
            ASSERT_FALSE(parsed.root().readFloat(back));
            if (std::isnan(v))
                EXPECT_TRUE(std::isnan(back));
            else
                EXPECT_EQ(back, v);
        }
    }
}

// --- Vectors --------------------------------------------------------------------

TEST(VectorRead, TakesTheElementsThatAreThereAndReadable) {
    Parsed parsed(R"({"one":[1],"three":[1,2,3],"bad":[1,true],"text":"abc","nulls":[null,"-inf"],"v3":[4,5,6,7]})");
    // Both components start at 9, which no input holds, so a 9 in the result marks a component
    // that was not written.
    auto read2 = [&](const char* key) {
        svmath::vec2 v(9.0f, 9.0f);
        sv::readVec(parsed[key], v);
        return v;
    };
    EXPECT_EQ(read2("one").x, 1.0f);
    EXPECT_EQ(read2("one").y, 9.0f);
    EXPECT_EQ(read2("three").x, 1.0f);
    EXPECT_EQ(read2("three").y, 2.0f);
    // The boolean can't be read as a float, so y stays 9, while x, read before it, is kept. The
    // failure is not thrown, so a caller sees it only by the unchanged component.
    EXPECT_EQ(read2("bad").x, 1.0f);
    EXPECT_EQ(read2("bad").y, 9.0f);
    EXPECT_EQ(read2("text").x, 9.0f);
    EXPECT_EQ(read2("text").y, 9.0f);
    // A missing member leaves the vector alone, unlike the typed reads, which throw on an absent
    // value. A caller can set defaults and skip the isEmpty() check.
    EXPECT_EQ(read2("missing").x, 9.0f);
    EXPECT_TRUE(std::isnan(read2("nulls").x));
    EXPECT_EQ(read2("nulls").y, -kInf);

    svmath::vec3 v3;
    sv::readVec(parsed["v3"], v3);
    EXPECT_EQ(v3.x, 4.0f);
    EXPECT_EQ(v3.y, 5.0f);
    EXPECT_EQ(v3.z, 6.0f);

    // -1 is no unsigned number, so y keeps its 5; the component type decides which values are
    // readable.
    svmath::vec2u u(5u, 5u);
    Parsed unsignedPair("[1,-1]");
    sv::readVec(unsignedPair.root(), u);
    EXPECT_EQ(u.x, 1u);
    EXPECT_EQ(u.y, 5u);
}

TEST(VectorWrite, ComponentsWithTheMemberFloatSpelling) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // JSON has no NaN or infinity, so they are written as strings that readFloat takes. Whole
    // floats keep their ".0", while unsigned components are written without it.
    EXPECT_EQ(written([&](sv::JsonWriter& w) { sv::writeVec(w, svmath::vec2(1.0f, nan)); }), "[1.0,\"nan\"]");
    EXPECT_EQ(written([&](sv::JsonWriter& w) { sv::writeVec(w, svmath::vec3(0.5f, kInf, -0.0f)); }),
              "[0.5,\"inf\",-0.0]");
    EXPECT_EQ(written([&](sv::JsonWriter& w) { sv::writeVec(w, svmath::vec2u(3u, 4u)); }), "[3,4]");
    EXPECT_EQ(written([&](sv::JsonWriter& w) { sv::writeVec(w, svmath::vec4(1.0f, 2.0f, 3.0f, 4.0f)); }),
              "[1.0,2.0,3.0,4.0]");
}

// --- Records used by the generic reads -------------------------------------------

// A keyframe-like record: every member required.
struct Frame {
    // These defaults show up in the tests: a member that isn't read keeps its value, so tension
    // stays 0.5.
    std::int32_t frame = 0;
    float value = 0;
    float tension = 0.5f;

    void serialize(sv::JsonWriter& w) const {
        w.beginObject();
        w.key("frame");
        w.putInteger(frame);
        w.key("value");
        w.putFloatMember(value);
        w.key("tension");
        w.putFloatMember(tension);
        w.endObject();
    }
    sv::JsonResult deserializeFromJson(const sv::JsonNode& v) {
        // The position in this table is the index f in the callback, so the order here and the
        // tests on f must change together. A row holds the JSON key, the name used in messages,
        // and whether the member is required.
        static constexpr sv::JsonField fields[] = {
            {"frame", "frame", true}, {"value", "value", true}, {"tension", "tension", true}};
        return sv::readRecord(v, "Keyframe", fields, [this](std::size_t f, const sv::JsonNode& m) -> sv::JsonResult {
            // readRecord passes the index and the member's value. An error returned from here ends
            // the record read, and the members after it keep their values.
            if (f == 0) return m.readInt(frame);
            return m.readFloat(f == 1 ? value : tension);
        });
    }
};

// A mask-binding-like record: a member whose declared name differs from its key.
struct Binding {
    std::uint32_t maskSrcUUID = 0;
    sv::MaskingMode mode = sv::MaskingMode::Mask;

    sv::JsonResult deserializeFromJson(const sv::JsonNode& v) {
        // The key is "source" but errors name the member maskSrcUUID, so the tests can tell the
        // two columns apart here.
        static constexpr sv::JsonField fields[] = {{"source", "maskSrcUUID", true}, {"mode", "mode", true}};
        return sv::readRecord(v, "MaskBinding", fields, [this](std::size_t f, const sv::JsonNode& m) -> sv::JsonResult {
            if (f == 0) return m.readUnsigned(maskSrcUUID);
            // readEnum reports a wrong name by throwing, so there is no result to pass on, and
            // reaching the next line is a success.
            sv::readEnum(m, mode);
            return std::nullopt;
        });
    }
};

struct RecordCase {
    const char* json;
    const char* message;
};

void PrintTo(const RecordCase& r, std::ostream* os) { *os << r.json; }

class GenericRecordRead : public ::testing::TestWithParam<RecordCase> {};

TEST_P(GenericRecordRead, Case) {
    Parsed parsed(GetParam().json);
    Frame frame;
    EXPECT_EQ(messageOf(frame.deserializeFromJson(parsed.root())), GetParam().message);
}

// Key order doesn't matter, and an unknown key such as "extra" is passed over. Missing members are
// looked for in table order, so {} names 'frame' though three are missing. Keys match by case:
// "Frame" counts as unknown, and 'frame' is then missing. An error from a member's own read, as
// for 1.5, is passed on unchanged.
INSTANTIATE_TEST_SUITE_P(
    Inputs, GenericRecordRead,
    ::testing::Values(
        RecordCase{R"({"frame":3,"value":1.5,"tension":0})", ""},
        RecordCase{R"({"tension":0,"extra":[1,2],"value":1,"frame":2})", ""},
        RecordCase{"[]", "Cann't deserialize Keyframe. Unexpected data: array"},
        RecordCase{"null", "Cann't deserialize Keyframe. Unexpected data: null_"},
        RecordCase{"true", "Cann't deserialize Keyframe. Unexpected data: true_"},
        RecordCase{"false", "Cann't deserialize Keyframe. Unexpected data: false_"},
        RecordCase{"1", "Cann't deserialize Keyframe. Unexpected data: number"},
        RecordCase{"\"x\"", "Cann't deserialize Keyframe. Unexpected data: string"},
        RecordCase{"{}", "Invalid JSON record: non-optional member 'frame' in Keyframe is missing."},
        RecordCase{R"({"value":1,"tension":0})", "Invalid JSON record: non-optional member 'frame' in Keyframe is missing."},
        RecordCase{R"({"frame":1,"tension":0})", "Invalid JSON record: non-optional member 'value' in Keyframe is missing."},
        RecordCase{R"({"frame":1,"frame":2,"value":0,"tension":0})",
                   "Invalid JSON record: multiple keys for member 'frame' in Keyframe are not allowed."},
        RecordCase{R"({"frame":1.5,"value":0,"tension":0})",
                   "fromString: remaining input is not empty after parsing int"},
        RecordCase{R"({"Frame":1,"value":0,"tension":0})",
                   "Invalid JSON record: non-optional member 'frame' in Keyframe is missing."}));

TEST(GenericRecordRead, ReadsMembersInTextOrderUntilTheFirstFailure) {
    // value comes first in the text and is stored; frame fails on true. The record isn't rolled
    // back, so after an error the target may be half filled.
    Parsed parsed(R"({"value":2,"frame":true,"tension":7})");
    Frame frame;
    EXPECT_EQ(messageOf(frame.deserializeFromJson(parsed.root())), "Unexpected JSON value: expected number, got true_");
    EXPECT_EQ(frame.value, 2.0f);
    EXPECT_EQ(frame.tension, 0.5f) << "members after the failing one are not read";
}

TEST(GenericRecordRead, DuplicateKeyYieldsTheFirstThroughGetAndFailsAsARecord) {
    Parsed parsed(R"({"source":4,"mode":"DodgeMask","mode":"Mask"})");
    // A lookup by key takes the first member and sees no conflict; the record read goes through
    // the members and does.
    EXPECT_EQ(parsed["mode"].token(), "DodgeMask");
    Binding binding;
    EXPECT_EQ(messageOf(binding.deserializeFromJson(parsed.root())),
              "Invalid JSON record: multiple keys for member 'mode' in MaskBinding are not allowed.");
    Parsed twice(R"({"source":4,"source":5,"mode":"Mask"})");
    EXPECT_EQ(messageOf(binding.deserializeFromJson(twice.root())),
              "Invalid JSON record: multiple keys for member 'maskSrcUUID' in MaskBinding are not allowed.");
}

TEST(GenericRecordRead, ThrownFailuresPassThrough) {
    // "mask" isn't the name Mask: enum names match by case.
    Parsed parsed(R"({"source":4,"mode":"mask"})");
    Binding binding;
    // readRecord doesn't turn an exception into a result. Callers have to handle both ways a read
    // can fail.
    EXPECT_THROW((void)binding.deserializeFromJson(parsed.root()), sv::JsonException);
    EXPECT_THROW((void)binding.deserializeFromJson(parsed["absent"]), sv::JsonException);
}

// --- Generic lists ------------------------------------------------------------------

TEST(GenericList, ReadsNullArraysAndRefusesOtherKinds) {
    Parsed parsed(R"({"n":null,"f":[1,2.5,"inf"],"nested":[[1],[],null,[2,3]],"s":["a",null],"bad":[1,true,3],"obj":{}})");
    // The 7 shows that null empties a list that had content.
    std::vector<float> floats = {7};
    ASSERT_FALSE(sv::readList(parsed["n"], floats));
    EXPECT_TRUE(floats.empty());
    ASSERT_FALSE(sv::readList(parsed["f"], floats));
    EXPECT_EQ(floats, (std::vector<float>{1, 2.5f, kInf}));

    std::vector<std::vector<float>> nested;
    // null inside a list of lists gives an empty inner list, the same as [].
    ASSERT_FALSE(sv::readList(parsed["nested"], nested));
    EXPECT_EQ(nested, (std::vector<std::vector<float>>{{1}, {}, {}, {2, 3}}));

    std::vector<std::string> texts;
    ASSERT_FALSE(sv::readList(parsed["s"], texts));
    EXPECT_EQ(texts, (std::vector<std::string>{"a", ""}));

    // The first failing element ends the read; the list keeps every element,
    // the unread ones at their defaults (floats unset).
    EXPECT_EQ(messageOf(sv::readList(parsed["bad"], floats)), "Unexpected JSON value: expected number, got true_");
    // floats still held 1, 2.5 and infinity from the read above, so the NaN in the last two shows
    // that the elements were reset and no old value stayed.
    ASSERT_EQ(floats.size(), 3u);
    EXPECT_EQ(floats[0], 1.0f);
    EXPECT_TRUE(std::isnan(floats[1]));
    EXPECT_TRUE(std::isnan(floats[2]));

    // Grids of flags, as parameter bindings keep them.
    Parsed flags(R"([[true,false],[],[true,1,false]])");
    std::vector<std::vector<bool>> grid;
    EXPECT_EQ(messageOf(sv::readList(flags.root(), grid)), "Unexpected JSON value: expected boolean, got number");
    // The third row stops at the 1 and still has three flags, the last two false by default.
    EXPECT_EQ(grid, (std::vector<std::vector<bool>>{{true, false}, {}, {true, false, false}}));

    // The 9 must survive: the kind is checked before the list is touched.
    std::vector<std::uint32_t> ids = {9};
    EXPECT_EQ(messageOf(sv::readList(parsed["obj"], ids)), "Unexpected JSON value: expected array, got object");
    EXPECT_EQ(ids, std::vector<std::uint32_t>{9}) << "a refused kind leaves the list as it was";
}

TEST(GenericList, OfRecordsAndOfRecordReferences) {
    Parsed parsed(R"({"frames":[{"frame":1,"value":2,"tension":3},{"frame":4}],"refs":[{"frame":1,"value":2,"tension":3},null]})");
    std::vector<Frame> frames;
    EXPECT_EQ(messageOf(sv::readList(parsed["frames"], frames)),
              "Invalid JSON record: non-optional member 'value' in Keyframe is missing.");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].tension, 3.0f);
    // The second record's frame was stored before the error came: missing members are noticed
    // after those present are read.
    EXPECT_EQ(frames[1].frame, 4);

    // The list read makes the objects that the references point to. null is passed to the record's
    // read, which refuses it, so the list read fails there with the first record kept.
    std::vector<std::unique_ptr<Frame>> refs;
    EXPECT_EQ(messageOf(sv::readList(parsed["refs"], refs)), "Cann't deserialize Keyframe. Unexpected data: null_");
    ASSERT_EQ(refs.size(), 2u);
    ASSERT_TRUE(refs[0]);
    EXPECT_EQ(refs[0]->value, 2.0f);
}

TEST(GenericList, WritesEmptyListsAsNull) {
    // Empty lists go out as null, which readList takes back as an empty list.
    EXPECT_EQ(written([](sv::JsonWriter& w) { sv::writeList(w, std::vector<float>{}); }), "null");
    EXPECT_EQ(written([](sv::JsonWriter& w) { sv::writeList(w, std::vector<float>{1, -0.0f, kInf}); }),
              "[1.0,-0.0,\"inf\"]");
    EXPECT_EQ(written([](sv::JsonWriter& w) {
                  sv::writeList(w, std::vector<std::vector<float>>{{}, {0.25f}});
              }),
              "[null,[0.25]]");
    EXPECT_EQ(written([](sv::JsonWriter& w) { sv::writeList(w, std::vector<std::uint16_t>{0, 65535}); }), "[0,65535]");
    EXPECT_EQ(written([](sv::JsonWriter& w) { sv::writeList(w, std::vector<bool>{true, false}); }), "[true,false]");
    std::vector<std::shared_ptr<Frame>> refs;
    refs.push_back(std::make_shared<Frame>());
    refs.push_back(nullptr);
    EXPECT_EQ(written([&](sv::JsonWriter& w) { sv::writeList(w, refs); }),
              "[{\"frame\":0,\"value\":0.0,\"tension\":0.5},null]");
    EXPECT_EQ(written([](sv::JsonWriter& w) {
                  sv::writeList(w, std::vector<sv::BlendMode>{sv::BlendMode::Screen, sv::BlendMode::Normal});
              }),
              "[\"Screen\",\"Normal\"]");
}

TEST(GenericList, RoundTrip) {
    // 0.1 and 1e-7 have no exact binary form, so the equality below needs enough written digits to
    // give back the same floats.
    const std::vector<std::vector<float>> axes = {{0, 0.5f, 1}, {0.1f, 1e-7f}};
    Parsed parsed(written([&](sv::JsonWriter& w) { sv::writeList(w, axes); }));
    std::vector<std::vector<float>> back;
    ASSERT_FALSE(sv::readList(parsed.root(), back));
    EXPECT_EQ(back, axes);
}

// --- Generic maps ------------------------------------------------------------------

TEST(GenericMap, ReadsRecordsByKey) {
    Parsed parsed(R"({"walk":{"frame":1,"value":1,"tension":1},"idle":{"frame":2,"value":2,"tension":2},
                     "walk":{"frame":3,"value":3,"tension":3}})");
    std::map<std::string, Frame> map;
    // The stale entry must be gone afterwards: the read replaces the map's content and doesn't add
    // to it.
    map["stale"] = Frame{};
    ASSERT_FALSE(sv::readMap(parsed.root(), map));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("walk").frame, 3) << "a key met again replaces the earlier record";
    EXPECT_EQ(map.at("idle").frame, 2);
}

TEST(GenericMap, NullFailuresAndOtherKinds) {
    std::map<std::string, Frame> map;
    map["x"] = Frame{};
    Parsed null("null");
    ASSERT_FALSE(sv::readMap(null.root(), map));
    EXPECT_TRUE(map.empty());

    // Records are read in text order: a is stored, b lacks its value and ends the read, c isn't
    // reached.
    Parsed failing(R"({"a":{"frame":1,"value":1,"tension":1},"b":{"frame":2},"c":{"frame":3,"value":3,"tension":3}})");
    EXPECT_EQ(messageOf(sv::readMap(failing.root(), map)),
              "Invalid JSON record: non-optional member 'value' in Keyframe is missing.");
    // a stays although the read failed, so after an error the map may be partly filled.
    EXPECT_EQ(map.count("a"), 1u);
    EXPECT_EQ(map.count("c"), 0u) << "records after the failing one are not read";

    Parsed array("[]");
    EXPECT_EQ(messageOf(sv::readMap(array.root(), map)), "Unexpected JSON value: expected object, got array");
}

TEST(GenericMap, WritesEmptyMapsAsNullAndRoundTrips) {
    std::map<std::string, Frame> map;
    EXPECT_EQ(written([&](sv::JsonWriter& w) { sv::writeMap(w, map); }), "null");
    // The quote in this key has to be escaped in the text and resolved again on reading.
    map["a\"b"] = Frame{1, 2, 3};
    map["c"] = Frame{4, 5, 6};
    const std::string text = written([&](sv::JsonWriter& w) { sv::writeMap(w, map); });
    // std::map goes through its keys in sorted order, so the text is the same in whatever order
    // the records were added.
    EXPECT_EQ(text, R"({"a\"b":{"frame":1,"value":2.0,"tension":3.0},"c":{"frame":4,"value":5.0,"tension":6.0}})");
    Parsed parsed(text);
    std::map<std::string, std::shared_ptr<Frame>> back;
    ASSERT_FALSE(sv::readMap(parsed.root(), back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.at("a\"b")->tension, 3.0f);
}

}  // namespace
