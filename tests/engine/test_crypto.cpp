/*
 * Holds the Base64, MD5, HMAC-SHA256 and AES-ECB helpers to published vectors, then to round trips
 * over many lengths. Vectors catch an encoder and decoder that agree with each other but not with
 * the standard; round trips reach the lengths that vectors leave out. Refusals are checked as
 * well: decoding and the cipher calls answer with an empty optional, and a bad key shows in
 * Valid().
 */
#include <gtest/gtest.h>

#include "engine/crypto.h"

namespace {

TEST(Base64, KnownVectors) {
  struct Case { const char* plain; const char* encoded; };
  for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                        Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"}}) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(engine::Base64Encode(c.plain), c.encoded);
    // The optional is compared with a string, so a refused text fails even where the expected
    // plain text is empty.
    EXPECT_EQ(engine::Base64Decode(c.encoded), std::string(c.plain));
  }
}

// Only standard, padded Base64 decodes: the stored record and the server's cipher texts are
// written so, and anything else is damage. OpenSSL's own decoder would skip blanks at either end,
// stop at '-' and read '=' anywhere as zero bits.
struct Malformed {
  // Becomes part of the test's name, so it must be unique and hold only letters and digits.
  const char* name;
  // A std::string rather than a char pointer, because the NulByte case carries a zero byte that
  // would end a C string early.
  std::string text;
};

// GoogleTest finds this by argument lookup and prints the name in place of the struct's raw bytes.
void PrintTo(const Malformed& c, std::ostream* os) { *os << c.name; }

class Base64Refuses : public ::testing::TestWithParam<Malformed> {};

TEST_P(Base64Refuses, MalformedText) { EXPECT_FALSE(engine::Base64Decode(GetParam().text).has_value()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Refuses,
    ::testing::Values(
        Malformed{"PaddingShort", "Zg="}, Malformed{"PaddingLong", "Zg==="}, Malformed{"ThreePads", "Z==="},
        Malformed{"OnlyPadding", "===="}, Malformed{"PaddingMissing", "Zg"}, Malformed{"PaddingThenData", "Zg==Zg=="},
        Malformed{"PadInsideGroup", "Zm=v"}, Malformed{"PadBeforeLastGroup", "Zm9=Zm9v"},
        Malformed{"PadThenLetter", "Zg=v"}, Malformed{"UrlSafeMinus", "Zm9-"}, Malformed{"UrlSafeUnderscore", "Zm9_"},
        Malformed{"EndMarkerMinus", "Zm9v-"}, Malformed{"EndMarkerGroup", "Zm9v----"},
        Malformed{"Dot", "Zm9.Zm9v"}, Malformed{"NulByte", std::string("Zm9\0", 4)},
        Malformed{"HighByte", "Zm9\xC3"}, Malformed{"TrailingNewline", "Zm9v\n"},
        Malformed{"TrailingCrLf", "Zm9vYmFy\r\n"}, Malformed{"LeadingBlank", " Zm9v"},
        Malformed{"LeadingBlanks", "    Zm9v"}, Malformed{"TrailingBlanks", "Zm9v    "},
        Malformed{"BlankInside", "Zm9v YmFy"}, Malformed{"TabInside", "Zm9v\tYmF"},
        Malformed{"LineBreakInside", "Zm9v\nYmFy"}, Malformed{"BlankAfterPadding", "Zg== "}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Base64, EveryByteAtEveryLengthRoundTrips) {
  std::string bytes;
  for (int len = 0; len <= 300; ++len) {
    SCOPED_TRACE(len);
    const std::string encoded = engine::Base64Encode(bytes);
    // Every started group of three bytes takes four characters: 1 byte gives (1 + 2) / 3 * 4 = 4,
    // and 4 bytes give 8.
    EXPECT_EQ(encoded.size(), (bytes.size() + 2) / 3 * 4);
    EXPECT_EQ(engine::Base64Decode(encoded), bytes);
    // 37 is odd, so 256 steps in a row pass through every byte value once; the 300 lengths cover
    // them all.
    bytes.push_back(static_cast<char>(len * 37 + 11));
  }
}

TEST(Md5, LowercaseHex) {
  EXPECT_EQ(engine::Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(engine::Md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
}

// RFC 4231's cases 1, 2 and 6 (a key longer than the block is hashed first), and the empty key.
TEST(HmacSha256, Rfc4231Vectors) {
  const struct {
    std::string key;
    std::string data;
    const char* mac;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(engine::HmacSha256Hex(c.key, c.data), c.mac);
  }
}

TEST(AesEcb, Fips197Aes128Vector) {
  // FIPS-197 appendix C.1 key and block; with PKCS#7 a full block of padding follows.
  std::string key, block;
  for (int i = 0; i < 16; ++i) key.push_back(static_cast<char>(i));
  // Gives the bytes 00, 11, 22 up to ff, as the standard's example block has them.
  for (int i = 0; i < 16; ++i) block.push_back(static_cast<char>(i * 0x11));
  engine::AesEcb aes(key);
  auto out = aes.Encrypt(block);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 32u);
  // Only the first 16 bytes are compared, since the vector knows nothing of the padding block.
  // Base64 keeps a failure message readable.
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
      // Padding is added even to whole blocks, so the cipher text is strictly longer: 15 bytes
      // give 16, 16 give 32 and an empty text gives 16.
      EXPECT_GT(cipher->size(), len);
      EXPECT_EQ(aes.Decrypt(*cipher), plain);
    }
  }
}

TEST(AesEcb, RefusesBadKeysAndBadCipherText) {
  // A key of five bytes leaves an object that can still be called: Valid() is false and Encrypt
  // returns nothing.
  EXPECT_FALSE(engine::AesEcb("short").Valid());
  EXPECT_FALSE(engine::AesEcb("short").Encrypt("x").has_value());
  engine::AesEcb aes(std::string(32, '1'));
  // Padded cipher text holds at least one block and only whole blocks, so both 0 and 15 bytes are
  // refused.
  EXPECT_FALSE(aes.Decrypt("").has_value());
  EXPECT_FALSE(aes.Decrypt(std::string(15, 'a')).has_value());
  // Deciphered with another key, the padding is almost surely wrong.
  auto cipher = engine::AesEcb(std::string(32, '2')).Encrypt("hello");
  EXPECT_FALSE(aes.Decrypt(*cipher).has_value());
}

}  // namespace
