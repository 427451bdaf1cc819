// The JSON parser: what it accepts, the tree it builds, and every message it
// fails with, with the byte offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_test_support.hpp"
#include "suvela2d/fmt/json.hpp"

using svtest::Parsed;

namespace {

// One text the parser must refuse, with the reason and the byte offset it must report. The text is
// a std::string so that rows can be put together from long runs of characters, as the limit rows
// are.
struct Refusal {
    std::string text;
    std::string reason;
    std::size_t offset;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << '`' << r.text << '`'; }

class ParserRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(ParserRefuses, WithTheMessageAndOffset) {
    const Refusal& r = GetParam();
    // A parse that succeeds reaches FAIL(), which records the failure and returns. An exception of
    // another type isn't caught here, so GoogleTest reports that as a failure too.
    try {
        (void)sv::JsonDocument::parse(std::string_view(r.text));
        FAIL() << "parsed";
    } catch (const sv::JsonParseError& e) {
        EXPECT_EQ(e.reason(), r.reason);
        EXPECT_EQ(e.offset(), r.offset);
        // what() joins the two parts: for "[1," it reads "unexpected end when start parsing JSON
        // value at byte 3".
        EXPECT_EQ(std::string(e.what()), r.reason + " at byte " + std::to_string(r.offset));
    }
}

// One byte over the limit of 255. The offset expected for both is where the token begins, not
// where the limit is passed: 1 is the first digit after '[' and the opening quote after '{'.
const std::string kLongNumber(256, '1');
const std::string kLongKey(256, 'k');

INSTANTIATE_TEST_SUITE_P(
    Messages, ParserRefuses,
    ::testing::Values(
        Refusal{"", "unexpected end when start parsing JSON value", 0},
        Refusal{" \t\r\n", "unexpected end when start parsing JSON value", 4},
        Refusal{"[1,", "unexpected end when start parsing JSON value", 3},
        Refusal{"{\"a\":", "unexpected end when start parsing JSON value", 5},
        Refusal{"?", "unexpected character when start parsing JSON value", 0},
        Refusal{"[1,]", "unexpected character when start parsing JSON value", 3},
        Refusal{"\f1", "unexpected character when start parsing JSON value", 0},
        Refusal{"+1", "unexpected character when start parsing JSON value", 0},
        Refusal{"{", "unexpected end of input data after '{'", 1},
        Refusal{"{  ", "unexpected end of input data after '{'", 3},
        Refusal{"[", "unexpected end of input data after '['", 1},
        Refusal{"{\"ab", "unexpected end of object key", 4},
        Refusal{"{\"a\"", "unexpected end after object key", 4},
        Refusal{"{\"a\" 1}", "unexpected character after key", 5},
        Refusal{"{\"a\":1", "unexpected end when parsing object", 6},
        Refusal{"{\"a\":1,", "unexpected end when parsing object", 7},
        Refusal{"[1", "unexpected end when parsing array", 2},
        Refusal{"[[]", "unexpected end when parsing array", 3},
        Refusal{"\"abc", "unexpected end when parsing string", 4},
        Refusal{"\"\\", "unexpected end when parsing string", 2},
        Refusal{"\"\\u12", "unexpected end when parsing string", 5},
        Refusal{"\"a\x01\"", "unexpected character when parsing string", 2},
        Refusal{"\"a\nb\"", "unexpected character when parsing string", 2},
        Refusal{"\"\\x\"", "unexpected character when parsing string", 2},
        Refusal{"\"\\u12G4\"", "unexpected character when parsing string", 5},
        Refusal{"[\"x\\a\"]", "unexpected character when parsing string", 4},
        Refusal{"trUe", "unexpected character when parsing 'true'", 2},
        Refusal{"falze", "unexpected character when parsing 'false'", 3},
        Refusal{"nuLL", "unexpected character when parsing 'null'", 2},
        Refusal{"tru", "unexpected end when parsing 'true'", 3},
        Refusal{"[fals", "unexpected end when parsing 'false'", 5},
        Refusal{"n", "unexpected end when parsing 'null'", 1},
        Refusal{"\"\\uDC00\"", "invalid UTF value", 1},
        Refusal{"\"ab\\uDFFF\"", "invalid UTF value", 3},
        Refusal{"\"\\uD800x\"", "invalid UTF-16 trail surrogate", 7},
        Refusal{"\"\\uD800\\u0041\"", "invalid UTF-16 trail surrogate", 7},
        Refusal{"\"\\uD800\\n\"", "invalid UTF-16 trail surrogate", 7},
        Refusal{"[" + kLongNumber + "]", "number length is limited to 255 characters", 1},
        Refusal{"{\"" + kLongKey + "\":1}", "key length is limited to 255 characters", 1},
        Refusal{"{1:2}", "expected '\"' when start parsing object key", 1},
        Refusal{"{\"a\":1,}", "expected '\"' when start parsing object key", 7},
        Refusal{"[1 2]", "expected ',' or `]` when parsing array", 3},
        Refusal{"[1x]", "expected ',' or `]` when parsing array", 2},
        Refusal{"[1}", "expected ',' or `]` when parsing array", 2},
        Refusal{"{\"a\":1 \"b\":2}", "expected ',' or `}` when parsing object", 7},
        Refusal{"{\"a\":1]", "expected ',' or `}` when parsing object", 6},
        Refusal{"1 2", "unexpected character after the root value", 2},
        Refusal{"{}x", "unexpected character after the root value", 2},
        Refusal{std::string(513, '[') + std::string(513, ']'), "nesting depth is limited to 512 levels", 512},
        Refusal{"{\"a\":" + std::string(600, '['), "nesting depth is limited to 512 levels", 516}));

TEST(JsonParser, AcceptsNestingUpToTheLimit) {
    // Exactly 512 levels; one more is refused at byte 512 in the table above.
    Parsed parsed(std::string(512, '[') + std::string(512, ']'));
    sv::JsonNode node = parsed.root();
    int depth = 0;
    while (node.kind() == sv::JsonKind::array) {
        ++depth;
        // The innermost array is empty, so this ends the walk before begin() of an empty list is
        // dereferenced.
        if (node.size() == 0) break;
        node = *node.elements().begin();
    }
    EXPECT_EQ(depth, 512);
}

TEST(JsonParser, AcceptsTheFourWhitespaceBytesBetweenTokens) {
    // Space, tab, CR and LF stand before, between and after the tokens here. A form feed is no
    // whitespace to the parser: "\f1" fails at byte 0 in the table of refusals.
    Parsed parsed(" \t\r\n{ \"a\" :\t[ 1 ,\n2 ] ,\r\"b\" : null } \n");
    EXPECT_EQ(parsed["a"].size(), 2u);
    EXPECT_EQ(parsed["b"].kind(), sv::JsonKind::null_);
}

TEST(JsonParser, BuildsTheTreeWithKinds) {
    Parsed parsed(R"({"n":null,"t":true,"f":false,"i":-12,"s":"x","a":[1,[2],{}],"o":{"k":"v"}})");
    const sv::JsonNode root = parsed.root();
    EXPECT_EQ(root.kind(), sv::JsonKind::object);
    EXPECT_EQ(root.size(), 7u);
    EXPECT_EQ(parsed["n"].kind(), sv::JsonKind::null_);
    EXPECT_EQ(parsed["t"].kind(), sv::JsonKind::true_);
    EXPECT_EQ(parsed["f"].kind(), sv::JsonKind::false_);
    EXPECT_EQ(parsed["i"].kind(), sv::JsonKind::number);
    EXPECT_EQ(parsed["i"].token(), "-12");
    EXPECT_EQ(parsed["s"].kind(), sv::JsonKind::string);
    EXPECT_EQ(parsed["a"].kind(), sv::JsonKind::array);
    EXPECT_EQ(parsed["o"].get("k").token(), "v");

    std::vector<sv::JsonKind> kinds;
    for (const sv::JsonNode e : parsed["a"].elements()) kinds.push_back(e.kind());
    EXPECT_EQ(kinds, (std::vector<sv::JsonKind>{sv::JsonKind::number, sv::JsonKind::array, sv::JsonKind::object}));

    std::vector<std::string> keys;
    for (const sv::JsonMember m : root.members()) keys.emplace_back(m.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"n", "t", "f", "i", "s", "a", "o"}));
}

TEST(JsonParser, KeepsNumbersAsTheirTokensUntilRead) {
    // A number is the longest run of number characters; it is judged only when read.
    Parsed parsed("[1-2,01,-,1.2.3e+-,1E5]");
    // The commas part the text into five tokens. "1-2" stays one token, since '-' is a number
    // character wherever it stands.
    std::vector<std::string> tokens;
    for (const sv::JsonNode e : parsed.root().elements()) tokens.emplace_back(e.token());
    EXPECT_EQ(tokens, (std::vector<std::string>{"1-2", "01", "-", "1.2.3e+-", "1E5"}));
    Parsed longest("[" + std::string(255, '9') + "]");
    EXPECT_EQ((*longest.root().elements().begin()).token().size(), 255u);
}

// Long number lists are scanned a block of text at a time: a fault in one is
// still met where it stands, wherever that falls in a block, and what a list
// may hold (whitespace, any number token) is taken as in a short one.
TEST(JsonParser, MeetsFaultsInLongNumberListsWhereTheyStand) {
    // The text is put right after the element "3.5", so a row without a leading comma or space
    // touches that element.
    struct Fault {
        std::string text;  // follows an element
        std::string reason;
        std::size_t at;  // offset of the fault in `text`
    };
    // In ", ,1" the space is skipped and the second comma, at 2, is the fault. "x,1" fails at 0,
    // because x directly follows a complete element, where a comma or the bracket must come.
    const std::vector<Fault> faults = {
        {",,1", "unexpected character when start parsing JSON value", 1},
        {",]", "unexpected character when start parsing JSON value", 1},
        {",.5", "unexpected character when start parsing JSON value", 1},
        {",+1", "unexpected character when start parsing JSON value", 1},
        {",x", "unexpected character when start parsing JSON value", 1},
        {", ,1", "unexpected character when start parsing JSON value", 2},
        {" x", "expected ',' or `]` when parsing array", 1},
        {"x,1", "expected ',' or `]` when parsing array", 0},
        {"\"a\",1", "expected ',' or `]` when parsing array", 0},
        {"," + std::string(256, '1'), "number length is limited to 255 characters", 1},
    };
    for (const Fault& fault : faults) {
        // The leading elements are 6 or 2 bytes long, so each step moves the fault to another
        // place in the text. With two of them the text is "[-0.75,2,3.5", 12 bytes, and ",,1" must
        // fail at 12 + 1 = 13.
        for (int before = 0; before < 48; ++before) {
            std::string text = "[";
            for (int i = 0; i < before; ++i) text += i % 3 ? "2," : "-0.75,";
            text += "3.5";
            const std::size_t offset = text.size() + fault.at;
            text += fault.text;
            for (int i = 0; i < 40; ++i) text += ",1";
            text += "]";
            try {
                (void)sv::JsonDocument::parse(std::string_view(text));
                ADD_FAILURE() << "parsed " << text;
            } catch (const sv::JsonParseError& e) {
                EXPECT_EQ(e.reason(), fault.reason) << text;
                EXPECT_EQ(e.offset(), offset) << text;
            }
        }
    }
    // Texts that end inside a long list.
    for (int before = 0; before < 48; ++before) {
        std::string text = "[";
        for (int i = 0; i < before + 40; ++i) text += i % 3 ? "2," : "-0.75,";
        for (const std::string& end : {std::string(), std::string("1.5"), std::string("1.5 ")}) {
            // An odd count cuts the last comma. An added "1.5" then runs into the last element, as
            // in "2" + "1.5" = "21.5", which is still a single number token.
            const std::string cut = text.substr(0, text.size() - static_cast<std::size_t>(before % 2)) + end;
            try {
                (void)sv::JsonDocument::parse(std::string_view(cut));
                ADD_FAILURE() << "parsed " << cut;
            } catch (const sv::JsonParseError& e) {
                // The last byte settles the message: after a comma a value is awaited, after a
                // number or a space a comma or bracket.
                const bool afterComma = cut.back() == ',';
                EXPECT_EQ(e.reason(), afterComma ? "unexpected end when start parsing JSON value"
                                                 : "unexpected end when parsing array")
                    << cut;
                EXPECT_EQ(e.offset(), cut.size()) << cut;
            }
        }
    }
}

TEST(JsonParser, TakesLongNumberListsAsShortOnes) {
    std::vector<std::string> tokens;
    std::string text = "[";
    const std::vector<std::string> forms = {"1",  "-0.5", "1e5",  "-2.5E-3", "1E+2", "1-2", "1.2.3", "-", "--1",
                                            "7.", "-.5",  "0.25", "1e",      "-+",   "123456789012345678901234567890"};
    for (int i = 0; i < 200; ++i) {
        tokens.push_back(forms[static_cast<std::size_t>(i * 7) % forms.size()]);
        // At multiples of 17 the comma has whitespace on both sides, at multiples of 13 a space
        // after it. None of this may end up in a token. The first element has no separator.
        if (i) text += i % 17 == 0 ? " ,\n\t" : i % 13 == 0 ? ", " : ",";
        text += tokens.back();
    }
    text += "]";
    Parsed parsed(text);
    std::vector<std::string> read;
    for (const sv::JsonNode e : parsed.root().elements()) read.emplace_back(e.token());
    EXPECT_EQ(read, tokens);
    EXPECT_EQ(parsed.root().size(), tokens.size());
}

TEST(JsonParser, ResolvesEscapes) {
    Parsed parsed(R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20AC", "\uD83D\uDE00", "\u0000x", "a\u0041b"])");
    std::vector<std::string> texts;
    for (const sv::JsonNode e : parsed.root().elements()) texts.emplace_back(e.token());
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], "\"\\/\b\f\n\r\t");
    EXPECT_EQ(texts[1], "\xc3\xa9\xe2\x82\xac");
    // A surrogate pair becomes one code point: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, four
    // bytes in UTF-8.
    EXPECT_EQ(texts[2], "\xf0\x9f\x98\x80");
    // The length is given because a zero byte would end a plain C string; the token keeps the zero
    // and what follows.
    EXPECT_EQ(texts[3], std::string("\0x", 2));
    EXPECT_EQ(texts[4], "aAb");
}

TEST(JsonParser, TakesRawBytesAboveAsciiAsTheyAre) {
    // 0x7F and a lone 0xFF pass, though 0xFF can't occur in UTF-8: the parser doesn't check the
    // encoding of raw bytes.
    Parsed parsed("\"caf\xc3\xa9\x7f\xff\"");
    EXPECT_EQ(parsed.root().token(), "caf\xc3\xa9\x7f\xff");
}

TEST(JsonParser, AcceptsKeysOfAtMost255Bytes) {
    const std::string key(255, 'k');
    Parsed parsed("{\"" + key + "\":1}");
    EXPECT_EQ(parsed[key].token(), "1");
    // The limit holds for the key as read, after its escapes are resolved.
    std::string escaped;
    // 255 escapes of six bytes make 1530 bytes of text but a key of 255 bytes, which is within the
    // limit.
    for (int i = 0; i < 255; ++i) escaped += "\\u0041";
    Parsed escapedKey("{\"" + escaped + "\":2}");
    EXPECT_EQ(escapedKey[std::string(255, 'A')].token(), "2");
}

TEST(JsonParser, DuplicateKeysFirstThroughGetAllThroughMembers) {
    // The parser doesn't refuse or merge equal keys, so a reader that must not accept them has to
    // check for itself.
    Parsed parsed(R"({"mode":"Mask","x":1,"mode":"DodgeMask"})");
    EXPECT_EQ(parsed["mode"].token(), "Mask");
    std::vector<std::string> values;
    for (const sv::JsonMember m : parsed.root().members())
        if (m.key == "mode") values.emplace_back(m.value.token());
    EXPECT_EQ(values, (std::vector<std::string>{"Mask", "DodgeMask"}));
}

TEST(JsonParser, KeyMatchingIsExactAndCaseSensitive) {
    Parsed parsed(R"({"Name":1,"name ":2})");
    EXPECT_TRUE(parsed["name"].isEmpty());
    EXPECT_TRUE(parsed["Name "].isEmpty());
    EXPECT_FALSE(parsed["Name"].isEmpty());
}

TEST(JsonNode, AbsentValues) {
    Parsed parsed(R"({"a":null,"arr":[1],"obj":{"k":1}})");
    // A member that is null is there and has a kind; a member that is not in the text gives an
    // empty node. Callers tell the two apart with isEmpty().
    EXPECT_FALSE(parsed["a"].isEmpty()) << "null is not empty";
    EXPECT_FALSE(sv::isEmpty(parsed["a"]));
    const sv::JsonNode missing = parsed["b"];
    EXPECT_TRUE(missing.isEmpty());
    // kind() has nothing to give for an empty node and throws. The calls below give empty results
    // instead, so lookups can be chained without a check after each step.
    EXPECT_THROW((void)missing.kind(), sv::JsonException);
    EXPECT_TRUE(missing.elements().empty());
    EXPECT_TRUE(missing.members().empty());
    EXPECT_TRUE(missing.get("x").isEmpty());
    EXPECT_EQ(missing.size(), 0u);
    // get on what is not an object, elements and members of the wrong kind: nothing.
    EXPECT_TRUE(parsed["arr"].get("k").isEmpty());
    EXPECT_TRUE(parsed["obj"].elements().empty());
    EXPECT_TRUE(parsed["arr"].members().empty());
    EXPECT_TRUE(sv::JsonNode().isEmpty());
    EXPECT_TRUE(sv::JsonDocument().root().isEmpty());
}

TEST(JsonDocument, NodesStayValidWhenTheDocumentMoves) {
    const std::string text = R"({"a":[1,2,3]})";
    sv::JsonDocument first = sv::JsonDocument::parse(text);
    // The node is taken before the move and used after it, so it must not depend on the address of
    // the document object.
    const sv::JsonNode a = first.root().get("a");
    sv::JsonDocument moved = std::move(first);
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(moved.root().get("a").size(), 3u);
}

TEST(JsonDocument, WritesAParsedValueBackCompact) {
    // Numbers are written back as their tokens, so 1.50 keeps its zero, and the control character
    // is escaped again. Empty arrays and objects stay [] and {}, while writeList and writeMap
    // write null for empty ones.
    Parsed parsed(" { \"a\" : [ 1.50 , -0 , \"q\\\"\\u0001\" ] , \"b\" : { } , \"c\" : [ ] , \"d\" : true } ");
    const std::string back = svtest::written([&](sv::JsonWriter& w) { sv::writeValue(w, parsed.root()); });
    EXPECT_EQ(back, R"({"a":[1.50,-0,"q\"\u0001"],"b":{},"c":[],"d":true})");
}

}  // namespace
