#include <gtest/gtest.h>

#include <limits>

#include "engine/json.h"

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
  o.inners = {Inner{1, "a"}};
  EXPECT_EQ(engine::ToJsonText(o),
            R"({"flag":true,"big":1234567890123,"f":0.5,"text":"饺子","ids":[3,1],"inner":{"a":7,"s":"x"},"inners":[{"a":1,"s":"a"}]})");
}

TEST(JsonRecord, MissingMembersKeepDefaultsAndUnknownOnesAreIgnored) {
  Outer o;
  ASSERT_TRUE(engine::ParseRecord(R"({"big": 5, "inner": {"s": "y"}, "extra": [1,2]})", o));
  EXPECT_EQ(o.big, 5);
  EXPECT_TRUE(o.flag);
  EXPECT_FLOAT_EQ(o.f, 0.5f);
  EXPECT_EQ(o.inner.a, 7);
  EXPECT_EQ(o.inner.s, "y");
}

TEST(JsonRecord, WrongTypesAndBrokenTextAreRefused) {
  for (const char* text : {R"({"big": "five"})", R"({"ids": {"a": 1}})", R"({"inner": 3})", "{", "[]x", ""}) {
    SCOPED_TRACE(text);
    Outer o;
    std::string error;
    EXPECT_FALSE(engine::ParseRecord(text, o, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(JsonRecord, TextIsEscapedAndInvalidUtf8IsReplaced) {
  Inner i;
  i.s = "q\"b\\n\n\t\x01 \xff end";
  const std::string text = engine::ToJsonText(i);
  EXPECT_NE(text.find("\\u0001"), std::string::npos);
  Inner back;
  ASSERT_TRUE(engine::ParseRecord(text, back)) << text;
  EXPECT_EQ(back.s, "q\"b\\n\n\t\x01 \xEF\xBF\xBD end");
}

TEST(JsonRecord, FloatsRoundTripExactlyAndNonFiniteBecomesZero) {
  Outer o;
  for (float f : {0.1f, 1.0f / 3.0f, 123456.78f, -2.5e-7f, 3.4e38f}) {
    o.f = f;
    Outer back;
    ASSERT_TRUE(engine::ParseRecord(engine::ToJsonText(o), back));
    EXPECT_EQ(back.f, f);
  }
  o.f = std::numeric_limits<float>::quiet_NaN();
  Outer back;
  ASSERT_TRUE(engine::ParseRecord(engine::ToJsonText(o), back));
  EXPECT_EQ(back.f, 0.0f);
}

// Numbers are read exactly or refused, naming the member: converting would wrap (3000000000 into
// an int) or be undefined (1e30 into an int64), and either turns a damaged record into a wrong one.
enum class Kind : int8_t { A = 1 };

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

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.text; }

class NumberFit : public ::testing::TestWithParam<NumberCase> {};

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
  EXPECT_NE(error.find(std::string(c.member) + ": "), std::string::npos) << error;
  EXPECT_NE(error.find("does not fit"), std::string::npos) << error;
}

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
  ASSERT_TRUE(engine::ParseRecord(R"({"big": -9223372036854775808, "inner": {"a": 12.0}, "f": 2, "ids": [4.0]})", o));
  EXPECT_EQ(o.big, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(o.inner.a, 12);
  EXPECT_EQ(o.f, 2.0f);
  EXPECT_EQ(o.ids, std::vector<int>{4});
}

}  // namespace
