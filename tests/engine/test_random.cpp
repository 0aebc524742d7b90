#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "engine/random.h"

namespace {

TEST(Random, SeededRunsRepeat) {
  engine::Random::Seed(42);
  std::vector<uint32_t> first;
  for (int i = 0; i < 10; ++i) first.push_back(engine::Random::NextU32());
  const std::string guid = engine::Random::NewGuid();
  const uint32_t seed = engine::Random::CryptoSeed();
  engine::Random::Seed(42);
  // The replay makes the same calls in the same order as the first pass, so the comparison holds
  // even if GUIDs and numbers draw on one shared state.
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
  // Both ends are inclusive, so -2 to 2 gives five values.
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(engine::Random::Range(3, 3), 3);
  // Reversed bounds return the first argument instead of failing.
  EXPECT_EQ(engine::Random::Range(5, 1), 5);
  // The full int span holds 2^32 values, one more than a 32-bit count can express. Any result is
  // in bounds, so only the call itself is exercised.
  const int wide = engine::Random::Range(INT32_MIN, INT32_MAX);
  (void)wide;
}

TEST(Random, SeededGuidsAreTheOnesEarlierVersionsMade) {
  // A replay of a seeded run must create the same player, byte for byte, as it always did.
  engine::Random::Seed(42);
  EXPECT_EQ(engine::Random::NewGuid(), "6db75f2c9a4c70b6b92b7b2738351244");
  EXPECT_EQ(engine::Random::NextU32(), 4121910957u);
  engine::Random::Seed(7);
  EXPECT_EQ(engine::Random::NewGuid(), "7d887eb4cd9ca6afae19fe8682f3a23e");
}

// An unseeded run, with the cryptographic source replaced by bytes the test chose.
class UnseededRandom : public ::testing::Test {
 protected:
  // The first use of the generator seeds it; that must not take the test's bytes.
  void SetUp() override { engine::Random::SeedFromSystem(); }
  void TearDown() override {
    // The scripted source goes first; otherwise the reseed below would still draw from it.
    engine::Random::SetEntropySource(nullptr);
    engine::Random::SeedFromSystem();
  }

  // The source hands out `bytes` in order, then zeros.
  static void Supply(std::vector<unsigned char> bytes) {
    Bytes() = std::move(bytes);
    Next() = 0;
    engine::Random::SetEntropySource(&Scripted);
  }
  static std::vector<uint32_t> Stream(int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(engine::Random::NextU32());
    return out;
  }

  static std::vector<unsigned char>& Bytes() {
    static std::vector<unsigned char> bytes;
    return bytes;
  }
  static size_t& Next() {
    static size_t next = 0;
    return next;
  }
  static bool Scripted(unsigned char* out, size_t n) {
    // The position keeps advancing past the end of the bytes, which is what yields the zeros.
    for (size_t i = 0; i < n; ++i, ++Next()) out[i] = Next() < Bytes().size() ? Bytes()[Next()] : 0;
    return true;
  }
  static bool Dry(unsigned char*, size_t) { return false; }
};

TEST_F(UnseededRandom, TheGameGeneratorIsSeededFromSixtyFourBits) {
  // Seeds differing in any one of their eight bytes give different streams.
  Supply({1, 2, 3, 4, 5, 6, 7, 8});
  engine::Random::SeedFromSystem();
  const std::vector<uint32_t> base = Stream(4);
  for (size_t byte = 0; byte < 8; ++byte) {
    SCOPED_TRACE(byte);
    std::vector<unsigned char> other = {1, 2, 3, 4, 5, 6, 7, 8};
    // Flips the top bit of one byte, so 1 becomes 0x81. A seed that ignored this byte would
    // reproduce the base stream.
    other[byte] ^= 0x80;
    Supply(other);
    engine::Random::SeedFromSystem();
    EXPECT_NE(Stream(4), base);
  }
}

TEST_F(UnseededRandom, GuidsAreOneHundredTwentyEightBitsOfTheSource) {
  // Eight bytes for the seed, then sixteen for each of two GUIDs.
  std::vector<unsigned char> bytes(8 + 16 + 16);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(0x11 * (i % 16) + i / 16);
  Supply(bytes);
  engine::Random::SeedFromSystem();  // takes the first eight
  const std::vector<uint32_t> stream = Stream(3);

  Supply(bytes);
  engine::Random::SeedFromSystem();
  const std::string first = engine::Random::NewGuid();
  const std::string second = engine::Random::NewGuid();
  std::string expected;
  static constexpr char kHex[] = "0123456789abcdef";
  // Each byte is written low digit first: byte 17 is 0x12 and appears as "21".
  for (size_t i = 8; i < 24; ++i) expected += {kHex[bytes[i] & 15u], kHex[bytes[i] >> 4]};
  EXPECT_EQ(first, expected);
  EXPECT_NE(second, first);
  // Making a player does not move the game's own stream.
  EXPECT_EQ(Stream(3), stream);
}

TEST_F(UnseededRandom, ASourceThatFailsIsLoggedAndTheGuidStillMade) {
  engine::LogCapture log;
  engine::Random::SetEntropySource(&Dry);
  engine::Random::SeedFromSystem();
  const std::string guid = engine::Random::NewGuid();
  EXPECT_EQ(guid.size(), 32u);
  EXPECT_NE(engine::Random::NewGuid(), guid);
  EXPECT_TRUE(engine::Log::Contains("cryptographic source", engine::LogLevel::Error));
}

TEST(Random, GuidIsThirtyTwoLowercaseHexDigits) {
  const std::string g = engine::Random::NewGuid();
  ASSERT_EQ(g.size(), 32u);
  for (char c : g) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << g;
}

// The server's request threads make ids from the one generator at once: a seeded run hands out
// exactly the ids one thread would have drawn, none twice (and the tsan tree sees no race).
TEST(Random, IdsDrawnOnTwoThreadsAtOnceAreTheSequenceOneThreadDraws) {
  constexpr int kEach = 2000;
  engine::Random::Seed(7);
  std::set<std::string> alone;
  for (int i = 0; i < 2 * kEach; ++i) alone.insert(engine::Random::NewGuid());
  ASSERT_EQ(alone.size(), 2u * kEach);

  engine::Random::Seed(7);
  std::vector<std::string> a, b;
  std::thread other([&b] {
    for (int i = 0; i < kEach; ++i) b.push_back(engine::Random::NewGuid());
  });
  for (int i = 0; i < kEach; ++i) a.push_back(engine::Random::NewGuid());
  other.join();
  std::set<std::string> together(a.begin(), a.end());
  together.insert(b.begin(), b.end());
  EXPECT_EQ(together, alone);
}

}  // namespace
