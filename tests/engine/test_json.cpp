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

}  // namespace
