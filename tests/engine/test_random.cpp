#include <gtest/gtest.h>

#include <set>

#include "engine/random.h"

namespace {

TEST(Random, SeededRunsRepeat) {
  engine::Random::Seed(42);
  std::vector<uint32_t> first;
  for (int i = 0; i < 10; ++i) first.push_back(engine::Random::NextU32());
  const std::string guid = engine::Random::NewGuid();
  const uint32_t seed = engine::Random::CryptoSeed();
  engine::Random::Seed(42);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(engine::Random::NextU32(), first[static_cast<size_t>(i)]);
  EXPECT_EQ(engine::Random::NewGuid(), guid);
  EXPECT_EQ(engine::Random::CryptoSeed(), seed);
}

TEST(Random, RangesStayInsideTheirBounds) {
  engine::Random::Seed(7);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int v = engine::Random::Range(-2, 2);
    ASSERT_GE(v, -2);
    ASSERT_LE(v, 2);
    seen.insert(v);
    const float f = engine::Random::Value01();
    ASSERT_GE(f, 0.0f);
    ASSERT_LE(f, 1.0f);
  }
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(engine::Random::Range(3, 3), 3);
  EXPECT_EQ(engine::Random::Range(5, 1), 5);
  const int wide = engine::Random::Range(INT32_MIN, INT32_MAX);
  (void)wide;
}

TEST(Random, GuidIsThirtyTwoLowercaseHexDigits) {
  const std::string g = engine::Random::NewGuid();
  ASSERT_EQ(g.size(), 32u);
  for (char c : g) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << g;
}

}  // namespace
