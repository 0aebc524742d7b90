/*
 * Checks that records listed with DH_RECORD become JSON text and come back from it without loss.
 * The small structs here are the test data: they go through engine::ToJsonText, and either
 * engine::ParseRecord reads the text back or reference_json::Text supplies the text to compare
 * with. Reading is tested for defaults, refusals and number ranges, with the failing member named
 * in the error. Writing is tested for exact bytes, because the same value must give the same text
 * on each save. The tests share no state, and the random one uses a fixed seed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "engine/json.h"
#include "support/reference_json.h"

namespace {

struct Inner {
  int a = 7;
  std::string s = "x";
};
DH_RECORD(Inner, a, s)

struct Outer {
  bool flag = true;
  int64_t big = 0;
  float f = 0.5f;
  std::string text;
  std::vector<int> ids;
  Inner inner;
  std::vector<Inner> inners;
};
DH_RECORD(Outer, flag, big, f, text, ids, inner, inners)

TEST(JsonRecord, WritesMembersInDeclarationOrder) {
  Outer o;
  o.big = 1234567890123LL;
  o.text = "饺子";
  o.ids = {3, 1};
  // Only inners is filled; inner keeps its defaults, so it must appear as {"a":7,"s":"x"} and not
  // be left out.
  o.inners = {Inner{1, "a"}};
  EXPECT_EQ(engine::ToJsonText(o),
            R"({"flag":true,"big":1234567890123,"f":0.5,"text":"饺子","ids":[3,1],"inner":{"a":7,"s":"x"},"inners":[{"a":1,"s":"a"}]})");
}

TEST(JsonRecord, MissingMembersKeepDefaultsAndUnknownOnesAreIgnored) {
  Outer o;
  // The inner object names only s, so a must stay 7: a nested record is filled in place, not
  // replaced. The unknown member holds a list, which has to be skipped as a whole.
  ASSERT_TRUE(engine::ParseRecord(R"({"big": 5, "inner": {"s": "y"}, "extra": [1,2]})", o));
  EXPECT_EQ(o.big, 5);
  EXPECT_TRUE(o.flag);
  EXPECT_FLOAT_EQ(o.f, 0.5f);
  EXPECT_EQ(o.inner.a, 7);
  EXPECT_EQ(o.inner.s, "y");
}

TEST(JsonRecord, WrongTypesAndBrokenTextAreRefused) {
  // The first three are valid JSON with a value of the wrong shape for its member. The last three
  // are not JSON at all: cut short, followed by stray text, and empty.
  for (const char* text : {R"({"big": "five"})", R"({"ids": {"a": 1}})", R"({"inner": 3})", "{", "[]x", ""}) {
    SCOPED_TRACE(text);
    // Record and error are new for each text, so a message left by the previous one cannot satisfy
    // the check below.
    Outer o;
    std::string error;
    EXPECT_FALSE(engine::ParseRecord(text, o, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(JsonRecord, TextIsEscapedAndInvalidUtf8IsReplaced) {
  Inner i;
  // The spaces after \x01 and \xff end those escapes; without the second one, the e and d of "end"
  // would be read as more hex digits.
  i.s = "q\"b\\n\n\t\x01 \xff end";
  const std::string text = engine::ToJsonText(i);
  EXPECT_NE(text.find("\\u0001"), std::string::npos);
  Inner back;
  ASSERT_TRUE(engine::ParseRecord(text, back)) << text;
  // EF BF BD is the UTF-8 form of U+FFFD, the replacement character. The single bad byte becomes
  // one of these, and everything else, the control character included, comes back unchanged.
  EXPECT_EQ(back.s, "q\"b\\n\n\t\x01 \xEF\xBF\xBD end");
  // A cut-off sequence is replaced byte by byte, as stored records always had it.
  EXPECT_EQ(engine::ToJsonText(Inner{1, "a\xe4\xb8"}), "{\"a\":1,\"s\":\"a\xEF\xBF\xBD\xEF\xBF\xBD\"}");
}

TEST(JsonRecord, FloatsRoundTripExactlyAndNonFiniteBecomesZero) {
  Outer o;
  for (float f : {0.1f, 1.0f / 3.0f, 123456.78f, -2.5e-7f, 3.4e38f}) {
    o.f = f;
    Outer back;
    ASSERT_TRUE(engine::ParseRecord(engine::ToJsonText(o), back));
    // Compared with EXPECT_EQ and not EXPECT_FLOAT_EQ, since a result one step away from the
    // stored float would already be a changed record.
    EXPECT_EQ(back.f, f);
  }
  o.f = std::numeric_limits<float>::quiet_NaN();
  Outer back;
  ASSERT_TRUE(engine::ParseRecord(engine::ToJsonText(o), back));
  // The default of f is 0.5, so reading 0 proves that a zero was written for the NaN; a member
  // left out would have read back as 0.5.
  EXPECT_EQ(back.f, 0.0f);
}

// Numbers are read exactly or refused, naming the member: converting would wrap (3000000000 into
// an int) or be undefined (1e30 into an int64), and either turns a damaged record into a wrong one.
enum class Kind : int8_t { A = 1 };

// One member for each kind of target a number can land in: wide and narrow integers, a float, a
// list element, a nested member, an enum and an unsigned type. The names matter, as the error must
// spell the path to them.
struct Numbers {
  int64_t big = 0;
  float f = 0.0f;
  std::vector<int> ids;
  Inner inner;
  std::vector<Inner> inners;
  Kind kind = Kind::A;
  uint16_t port = 0;
};
DH_RECORD(Numbers, big, f, ids, inner, inners, kind, port)

struct NumberCase {
  const char* text;
  const char* member;  // nullptr: the text reads
};

// GoogleTest finds this by argument-dependent lookup and shows the JSON text of a failing case
// instead of its raw bytes.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.text; }

class NumberFit : public ::testing::TestWithParam<NumberCase> {};

// A case without a member must read, and nothing more is asked of it here;
// NumbersThatFitReadExactly checks values. A case with a member must fail with both the member's
// path and the words "does not fit".
TEST_P(NumberFit, OutOfRangeAndFractionsAreRefusedByMember) {
  const NumberCase& c = GetParam();
  Numbers n;
  std::string error;
  const bool read = engine::ParseRecord(c.text, n, &error);
  if (!c.member) {
    EXPECT_TRUE(read) << error;
    return;
  }
  ASSERT_FALSE(read);
  // The path is searched for as part of the message, so a case gives it in full, such as inner.a
  // or ids[1], to show that nesting and list positions are reported.
  EXPECT_NE(error.find(std::string(c.member) + ": "), std::string::npos) << error;
  EXPECT_NE(error.find("does not fit"), std::string::npos) << error;
}

// Limits come in pairs: 2147483647 reads into an int and 2147483648 does not. A whole number
// written with a fraction, like 5.0, fits. 9.2233720368547758e18 is 2^63, one past the largest
// int64, while its negative is exactly the smallest. An enum takes the range of its underlying
// type, so kind accepts 127 although only 1 has a name. Tests are named by index because JSON text
// is not a valid test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberFit,
    ::testing::Values(
        NumberCase{R"({"inner": {"a": 2147483647}})", nullptr}, NumberCase{R"({"inner": {"a": -2147483648}})", nullptr},
        NumberCase{R"({"inner": {"a": 2147483648}})", "inner.a"}, NumberCase{R"({"inner": {"a": -2147483649}})", "inner.a"},
        NumberCase{R"({"inner": {"a": 3000000000}})", "inner.a"}, NumberCase{R"({"inner": {"a": 5.0}})", nullptr},
        NumberCase{R"({"inner": {"a": -0.0}})", nullptr}, NumberCase{R"({"inner": {"a": 1.5}})", "inner.a"},
        NumberCase{R"({"inner": {"a": 2147483647.5}})", "inner.a"}, NumberCase{R"({"inner": {"a": 1e30}})", "inner.a"},
        NumberCase{R"({"inner": {"a": -1e300}})", "inner.a"},
        NumberCase{R"({"big": 9223372036854775807})", nullptr}, NumberCase{R"({"big": -9223372036854775808})", nullptr},
        NumberCase{R"({"big": 9223372036854775808})", "big"}, NumberCase{R"({"big": 18446744073709551615})", "big"},
        NumberCase{R"({"big": 9.2233720368547758e18})", "big"}, NumberCase{R"({"big": -9.2233720368547758e18})", nullptr},
        NumberCase{R"({"big": 1e30})", "big"}, NumberCase{R"({"big": 0.001})", "big"},
        NumberCase{R"({"f": 3e38})", nullptr}, NumberCase{R"({"f": 7})", nullptr},
        NumberCase{R"({"f": 18446744073709551615})", nullptr}, NumberCase{R"({"f": 1e39})", "f"},
        NumberCase{R"({"f": -1e300})", "f"},
        NumberCase{R"({"ids": [1, 2147483648]})", "ids[1]"},
        NumberCase{R"({"inners": [{"a": 1}, {"a": 1e10}]})", "inners[1].a"},
        NumberCase{R"({"kind": 127})", nullptr}, NumberCase{R"({"kind": 128})", "kind"},
        NumberCase{R"({"port": 65535})", nullptr}, NumberCase{R"({"port": -1})", "port"},
        NumberCase{R"({"port": 65536.0})", "port"}),
    [](const auto& p) { return "case" + std::to_string(p.index); });

TEST(JsonRecord, NumbersThatFitReadExactly) {
  Outer o;
  // Covers the crossings between forms: 12.0 and 4.0 go into integers, 2 goes into a float, and
  // the smallest int64 must not pass through a double or lose its sign.
  ASSERT_TRUE(engine::ParseRecord(R"({"big": -9223372036854775808, "inner": {"a": 12.0}, "f": 2, "ids": [4.0]})", o));
  EXPECT_EQ(o.big, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(o.inner.a, 12);
  EXPECT_EQ(o.f, 2.0f);
  EXPECT_EQ(o.ids, std::vector<int>{4});
}

// The writer is held byte for byte to a plain one (support/reference_json.h): the stored record's
// text must not change with the writer that makes it.
enum class Tint : int8_t { Low = -128, High = 127 };

struct Leaf {
  std::string name;
  float share = 0;
};
DH_RECORD(Leaf, name, share)

struct NoFields {};
// NoFields has nothing to list, so its VisitFields is written by hand and never calls the visitor.
// It tests an object with no members in the middle of a record.
template <class Visitor>
void VisitFields(const NoFields&, Visitor&&) {}

struct Mixed {
  bool on = false;
  int i = 0;
  int64_t big = 0;
  uint16_t port = 0;
  Tint tint = Tint::Low;
  float f = 0;
  double d = 0;
  std::string text;
  std::vector<int> ids;
  std::vector<std::string> names;
  std::vector<float> shares;
  Leaf leaf;
  std::vector<Leaf> leaves;
  std::vector<std::vector<int>> grid;
  NoFields none;
  // std::vector<bool> hands out proxy objects, not references to bool, so a writer that goes by
  // the element's type meets a different one here.
  std::vector<bool> flags;
};
DH_RECORD(Mixed, on, i, big, port, tint, f, d, text, ids, names, shares, leaf, leaves, grid, none, flags)

struct WriterCase {
  const char* name;
  // Receives a default Mixed and sets just the members the case is about; the others are still
  // written and compared.
  std::function<void(Mixed&)> fill;
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

class RecordText : public ::testing::TestWithParam<WriterCase> {};

// Equality alone would pass if both writers made the same malformed text, so the result must also
// be accepted by the JSON parser. The message is cut to 200 characters because the largest case
// runs to more than half a million.
TEST_P(RecordText, IsTheTextOfThePlainWriter) {
  Mixed m;
  GetParam().fill(m);
  const std::string text = engine::ToJsonText(m);
  EXPECT_EQ(text, reference_json::Text(m));
  EXPECT_TRUE(engine::OrderedJson::accept(text)) << text.substr(0, 200);
}

constexpr float kFloatNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kFloatInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordText,
    ::testing::Values(
        WriterCase{"Defaults", [](Mixed&) {}},
        WriterCase{"SmallestIntegers",
                   [](Mixed& m) {
                     // The smallest integers have no positive counterpart: negating them to print
                     // the digits would overflow.
                     m.i = std::numeric_limits<int>::min();
                     m.big = std::numeric_limits<int64_t>::min();
                     m.ids = {std::numeric_limits<int>::min(), -1, 0};
                   }},
        WriterCase{"LargestIntegers",
                   [](Mixed& m) {
                     m.on = true;
                     m.i = std::numeric_limits<int>::max();
                     m.big = std::numeric_limits<int64_t>::max();
                     m.port = 65535;
                     m.tint = Tint::High;
                     m.ids = {std::numeric_limits<int>::max(), 1000000000, 9};
                   }},
        WriterCase{"FloatEdges",
                   [](Mixed& m) {
                     m.f = -0.0f;
                     m.d = -0.0;
                     // Values around the switch to exponent form. std::to_chars takes the shorter
                     // form and prefers plain digits on a tie: 10000 stays as it is, 100000
                     // becomes 1e+05, and 120000 stays, since 1.2e+05 is longer.
                     m.shares = {1e5f, -1e5f, 99999.0f, -99999.0f, 99999.5f, 16777216.0f, 2e9f, 0.1f, 1.0f / 3.0f,
                                 123456.78f, -2.5e-7f, std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::lowest(),
                                 1e-5f, 10000.0f, 120000.0f};
                   }},
        WriterCase{"DoubleEdges", [](Mixed& m) { m.d = std::numeric_limits<double>::max(); }},
        WriterCase{"DoubleFraction", [](Mixed& m) { m.d = 0.1; }},
        WriterCase{"DoubleWholeAtTheExponentForm", [](Mixed& m) { m.d = 1e5; }},
        WriterCase{"NotANumberOrInfinite",
                   [](Mixed& m) {
                     m.f = kFloatNaN;
                     m.d = -std::numeric_limits<double>::infinity();
                     // The finite 1.5 at the end shows that a replaced element does not disturb
                     // the ones after it.
                     m.shares = {kFloatInf, -kFloatInf, kFloatNaN, 1.5f};
                     m.leaf.share = kFloatNaN;
                   }},
        WriterCase{"EscapesAndUnicode",
                   [](Mixed& m) {
                     m.text = "q\"b\\/\n\r\t\b\f\x01\x1f\x7f 饺子 é 😀 end";
                     // The literal "a\xff\xfe" "b" is split because b is a hex digit and would
                     // otherwise join the escape before it.
                     m.names = {"", "\xff", "a\xff\xfe" "b", "\\", "\"\"", "游客79196"};
                     m.leaf.name = "\t";
                   }},
        WriterCase{"EmptyListsInsideLists",
                   [](Mixed& m) {
                     // Empty lists at the start and end check the commas and brackets around
                     // elements that write nothing themselves. Below, a list holding one empty
                     // string must differ from an empty list.
                     m.grid = {{}, {1}, {}};
                     m.leaves = {Leaf{}, Leaf{"", -0.0f}};
                     m.names = {""};
                   }},
        WriterCase{"NestedRecords",
                   [](Mixed& m) {
                     m.leaf = Leaf{"饺子", 2.0f};
                     m.leaves = {Leaf{"a", 0.25f}, Leaf{"b\n", 3.0f}, Leaf{"c", 1e-3f}};
                     m.flags = {true, false, true};
                   }},
        // Longer than any first guess of the size: the buffer grows mid-record and mid-string.
        WriterCase{"LargerThanTheGuess",
                   [](Mixed& m) {
                     for (int k = 0; k < 20000; ++k) m.leaves.push_back(Leaf{"leaf" + std::to_string(k), k * 0.75f});
                     m.text.assign(100000, 'x');
                     m.text += "\n";
                     m.text.append(100000, '\x01');
                   }}),
    [](const auto& p) { return std::string(p.param.name); });

// "-0" reads back as the integer 0, so a negative zero written that way came back as +0 and the
// next save wrote another text (found by the record fuzzers).
struct SignedZeros {
  float f = 0;
  double d = 0;
  std::vector<float> fs;
};
DH_RECORD(SignedZeros, f, d, fs)

TEST(JsonRecord, NegativeZeroReadsBackWithItsSign) {
  const SignedZeros zeros{-0.0f, -0.0, {-0.0f, 0.0f}};
  const std::string text = engine::ToJsonText(zeros);
  // Starts from 1 so that a member the reader skipped would fail the sign checks. Those use
  // signbit because -0.0 == 0.0 is true.
  SignedZeros back{1, 1, {}};
  ASSERT_TRUE(engine::ParseRecord(text, back)) << text;
  EXPECT_TRUE(std::signbit(back.f) && std::signbit(back.d)) << text;
  ASSERT_EQ(back.fs.size(), 2u) << text;
  EXPECT_TRUE(std::signbit(back.fs[0]) && !std::signbit(back.fs[1])) << text;
  EXPECT_EQ(engine::ToJsonText(back), text);
}

// Every whole number about the shortcut's edge (10^5), and bit patterns at random, read through
// the writer and through std::to_chars: the same text or the stored numbers change.
struct FloatList {
  std::vector<float> f;
};
DH_RECORD(FloatList, f)
struct DoubleList {
  std::vector<double> d;
};
DH_RECORD(DoubleList, d)

template <class List>
void ExpectSameText(const List& list) {
  const std::string text = engine::ToJsonText(list);
  const std::string want = reference_json::Text(list);
  if (text == want) return;
  size_t at = 0;
  while (at < text.size() && at < want.size() && text[at] == want[at]) ++at;
  // Shows 60 characters starting up to 30 before the difference: at 100 the window starts at 70,
  // at 12 it starts at 0. The position never passes the end of either text, so substr is in range
  // even when one text is the beginning of the other.
  const size_t from = at < 30 ? 0 : at - 30;
  ADD_FAILURE() << "first difference at " << at << ": " << text.substr(from, 60) << " | " << want.substr(from, 60);
}

TEST(JsonRecord, NumbersAreTheShortestTextThatReadsBack) {
  std::mt19937 bits(20260504);
  FloatList floats;
  DoubleList doubles;
  for (int k = -120000; k <= 120000; ++k) {
    floats.f.push_back(static_cast<float>(k));
    // Halves are exact in a float at this size: below 131072 neighbouring floats are at most 1/128
    // apart.
    floats.f.push_back(static_cast<float>(k) + 0.5f);
    doubles.d.push_back(static_cast<double>(k));
    doubles.d.push_back(static_cast<double>(k) + 0.5);
  }
  for (int k = 0; k < 200000; ++k) {
    // Copying random bits into the number reaches all exponents, so tiny values, NaNs and
    // infinities turn up along with ordinary ones. A double needs two draws, as the generator
    // gives 32 bits at a time.
    const uint32_t b = bits();
    float f;
    std::memcpy(&f, &b, sizeof f);
    floats.f.push_back(f);
    const uint64_t b2 = static_cast<uint64_t>(bits()) << 32 | bits();
    double d;
    std::memcpy(&d, &b2, sizeof d);
    doubles.d.push_back(d);
  }
  ExpectSameText(floats);
  ExpectSameText(doubles);
}

TEST(JsonRecord, AppendersKeepWhatTheStringHeld) {
  std::string line = "{\"method\":";
  engine::AppendJsonString(line, "say\n");
  line += ",\"args\":[";
  engine::AppendJsonNumber(line, int64_t{-5});
  line += ',';
  engine::AppendJsonNumber(line, 0.5);
  line += ',';
  engine::AppendJsonNumber(line, 2.0f);
  line += ']';
  // In this raw string \n is a backslash and an n, as the escaped text must have it. The float 2.0
  // is written as 2, without a fraction.
  EXPECT_EQ(line, R"({"method":"say\n","args":[-5,0.5,2])");
}

}  // namespace
