/*
 * Turns text into AES-enciphered Base64 and back, and makes hex digests. TextCipher::Encipher
 * sends the plain bytes through AesEcb and then Base64Encode; Decipher takes the same path
 * backwards and stops at the first stage that yields nothing. Both AES directions end in Run,
 * which differs for them only by its flag and the context handed in. Those contexts belong to the
 * AesEcb object and are rewritten by its const methods, so calls in the same direction on one
 * object must not overlap.
 */
#include "engine/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>

namespace engine {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a byte to its 6-bit value, or -1 outside the alphabet: 'A' gives 0, '/' gives 63. '=' gives
// -1 too, which is how Base64Decode catches padding in the wrong place.
constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr auto kDecode = MakeDecodeTable();

EVP_CIPHER_CTX* Ctx(void* p) { return static_cast<EVP_CIPHER_CTX*>(p); }

std::optional<std::string> Run(void* ctxp, const void* cipher, const std::string& key, bool encrypt,
                               std::string_view input) {
  if (!cipher || !ctxp) return std::nullopt;
  EVP_CIPHER_CTX* ctx = Ctx(ctxp);
  const auto* c = static_cast<const EVP_CIPHER*>(cipher);
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  // Setting cipher and key again on each call drops whatever the previous message left in the
  // reused context, even one that failed halfway. ECB takes no IV, hence the null.
  if (EVP_CipherInit_ex(ctx, c, nullptr, k, nullptr, encrypt ? 1 : 0) != 1) return std::nullopt;
  EVP_CIPHER_CTX_set_padding(ctx, 1);
  // Padding adds 1 to 16 bytes, so one spare block is enough: 5 bytes become 16, and 16 become 32.
  std::string out(input.size() + 16, '\0');
  int len1 = 0, len2 = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx, o, &len1, reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<int>(input.size())) != 1)
    return std::nullopt;
  // Enciphering, this writes the padded last block; deciphering, it checks and strips the padding,
  // and fails if that is malformed. Deciphering 32 bytes that hold 20 gives len1 = 16 and len2 =
  // 4.
  if (EVP_CipherFinal_ex(ctx, o + len1, &len2) != 1) return std::nullopt;
  out.resize(static_cast<size_t>(len1 + len2));
  return out;
}

}  // namespace

// OpenSSL counts in int: longer inputs go in pieces of whole groups (3 bytes in, 4 characters out).
constexpr size_t kBase64Piece = size_t{3} << 28;

std::string Base64Encode(std::string_view bytes) {
  // OpenSSL's encoder: this runs on every save of the record. It writes a closing NUL, hence + 1.
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t done = 0; done < bytes.size();) {
    const size_t n = std::min(kBase64Piece, bytes.size() - done);
    // The return value leaves out the closing NUL, so the next piece overwrites it. Only the last
    // piece can end in '=', as the others are multiples of 3 bytes.
    o += EVP_EncodeBlock(o, b + done, static_cast<int>(n));
    done += n;
  }
  out.resize(out.size() - 1);
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  // OpenSSL's decoder is lenient (it skips blanks at either end, stops at '-', reads '=' anywhere
  // as zero bits), so the text is checked here first: groups of four alphabet characters, and at
  // most two '=' closing the last group.
  if (text.size() % 4 != 0) return std::nullopt;
  size_t pad = 0;
  // A non-empty text has at least four characters here, so size() - 2 stays in range.
  if (!text.empty() && text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
  // Only the counted padding is exempt: "ab=c" fails at index 2, and "A===" at index 1.
  for (size_t i = 0; i < text.size() - pad; ++i)
    if (kDecode[static_cast<unsigned char>(text[i])] < 0) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const size_t piece = kBase64Piece / 3 * 4;
  for (size_t done = 0; done < text.size();) {
    const size_t n = std::min(piece, text.size() - done);
    // Counts three bytes for each group, padding included: "QQ==" gives 'A' and two zero bytes,
    // and the resize below leaves just 'A'.
    const int written = EVP_DecodeBlock(o, t + done, static_cast<int>(n));
    if (written < 0) return std::nullopt;
    o += written;
    done += n;
  }
  out.resize(out.size() - pad);  // the padding decodes as zero bytes
  return out;
}

namespace {

std::string Hex(const unsigned char* digest, unsigned int len) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

std::string DigestHex(std::string_view bytes, const EVP_MD* md) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // len comes back as 16 for MD5 and 32 for SHA-256, giving 32 or 64 hex digits.
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, md, nullptr);
  return Hex(digest, len);
}

}  // namespace

std::string Md5Hex(std::string_view bytes) { return DigestHex(bytes, EVP_md5()); }

std::string Sha256Hex(std::string_view bytes) { return DigestHex(bytes, EVP_sha256()); }

std::string HmacSha256Hex(std::string_view key, std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // An empty key is a key of no bytes; OpenSSL wants a pointer all the same.
  static const unsigned char kNoKey = 0;
  const void* keyBytes = key.empty() ? static_cast<const void*>(&kNoKey) : key.data();
  if (HMAC(EVP_sha256(), keyBytes, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(bytes.data()),
           bytes.size(), digest, &len) == nullptr)
    return {};
  return Hex(digest, len);
}

AesEcb::AesEcb(std::string_view key) : _key(key) {
  switch (key.size()) {
    case 16: _cipher = EVP_aes_128_ecb(); break;
    case 24: _cipher = EVP_aes_192_ecb(); break;
    case 32: _cipher = EVP_aes_256_ecb(); break;
    // Both contexts stay null, which Run refuses and the destructor can free harmlessly.
    default: _cipher = nullptr; return;
  }
  _encrypt = EVP_CIPHER_CTX_new();
  _decrypt = EVP_CIPHER_CTX_new();
}

AesEcb::~AesEcb() {
  EVP_CIPHER_CTX_free(Ctx(_encrypt));
  EVP_CIPHER_CTX_free(Ctx(_decrypt));
}

std::optional<std::string> AesEcb::Encrypt(std::string_view plain) const {
  return Run(_encrypt, _cipher, _key, true, plain);
}

std::optional<std::string> AesEcb::Decrypt(std::string_view cipher) const {
  // Padding makes even an empty message one full block, so empty input can't be a cipher text.
  if (cipher.empty() || cipher.size() % 16 != 0) return std::nullopt;
  return Run(_decrypt, _cipher, _key, false, cipher);
}

std::optional<std::string> TextCipher::Encipher(std::string_view plain) const {
  std::optional<std::string> bytes = _aes.Encrypt(plain);
  if (!bytes) return std::nullopt;
  return Base64Encode(*bytes);
}

std::optional<std::string> TextCipher::Decipher(std::string_view text) const {
  const std::optional<std::string> bytes = Base64Decode(text);
  if (!bytes) return std::nullopt;
  return _aes.Decrypt(*bytes);
}

}  // namespace engine
