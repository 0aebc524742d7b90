#include <gtest/gtest.h>

#include "engine/crypto.h"

namespace {

TEST(Base64, KnownVectors) {
  struct Case { const char* plain; const char* encoded; };
  for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                        Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"}}) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(engine::Base64Encode(c.plain), c.encoded);
    EXPECT_EQ(engine::Base64Decode(c.encoded), std::string(c.plain));
  }
}

TEST(Base64, RefusesMalformedText) {
  for (const char* bad : {"Zg=", "Zg===", "Z===", "Zm9v\n", "Zm9v YmFy", "Zm=v", "Zm9-", "====", "Zg==Zg=="}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(engine::Base64Decode(bad).has_value());
  }
}

TEST(Md5, LowercaseHex) {
  EXPECT_EQ(engine::Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(engine::Md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
}

TEST(AesEcb, Fips197Aes128Vector) {
  // FIPS-197 appendix C.1 key and block; with PKCS#7 a full block of padding follows.
  std::string key, block;
  for (int i = 0; i < 16; ++i) key.push_back(static_cast<char>(i));
  for (int i = 0; i < 16; ++i) block.push_back(static_cast<char>(i * 0x11));
  engine::AesEcb aes(key);
  auto out = aes.Encrypt(block);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 32u);
  EXPECT_EQ(engine::Base64Encode(out->substr(0, 16)), engine::Base64Encode(std::string(
      "\x69\xc4\xe0\xd8\x6a\x7b\x04\x30\xd8\xcd\xb7\x80\x70\xb4\xc5\x5a", 16)));
  EXPECT_EQ(aes.Decrypt(*out), block);
}

TEST(AesEcb, RoundTripsEveryLengthAndKeySize) {
  for (size_t keyLen : {16u, 24u, 32u}) {
    engine::AesEcb aes(std::string(keyLen, '7'));
    ASSERT_TRUE(aes.Valid());
    for (size_t len : {0u, 1u, 15u, 16u, 17u, 1000u}) {
      SCOPED_TRACE(testing::Message() << keyLen << "/" << len);
      const std::string plain(len, 'x');
      auto cipher = aes.Encrypt(plain);
      ASSERT_TRUE(cipher.has_value());
      EXPECT_EQ(cipher->size() % 16, 0u);
      EXPECT_GT(cipher->size(), len);
      EXPECT_EQ(aes.Decrypt(*cipher), plain);
    }
  }
}

TEST(AesEcb, RefusesBadKeysAndBadCipherText) {
  EXPECT_FALSE(engine::AesEcb("short").Valid());
  EXPECT_FALSE(engine::AesEcb("short").Encrypt("x").has_value());
  engine::AesEcb aes(std::string(32, '1'));
  EXPECT_FALSE(aes.Decrypt("").has_value());
  EXPECT_FALSE(aes.Decrypt(std::string(15, 'a')).has_value());
  // Deciphered with another key, the padding is almost surely wrong.
  auto cipher = engine::AesEcb(std::string(32, '2')).Encrypt("hello");
  EXPECT_FALSE(aes.Decrypt(*cipher).has_value());
}

}  // namespace
