#include "engine/crypto.h"

#include <openssl/evp.h>

#include <array>

namespace engine {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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
  if (EVP_CipherInit_ex(ctx, c, nullptr, k, nullptr, encrypt ? 1 : 0) != 1) return std::nullopt;
  EVP_CIPHER_CTX_set_padding(ctx, 1);
  std::string out(input.size() + 16, '\0');
  int len1 = 0, len2 = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx, o, &len1, reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<int>(input.size())) != 1)
    return std::nullopt;
  if (EVP_CipherFinal_ex(ctx, o + len1, &len2) != 1) return std::nullopt;
  out.resize(static_cast<size_t>(len1 + len2));
  return out;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  // Sized once and written through a pointer: this runs on every save of the record.
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  char* o = out.data();
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = static_cast<uint32_t>(b[i]) << 16 | static_cast<uint32_t>(b[i + 1]) << 8 | b[i + 2];
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t v = static_cast<uint32_t>(b[i]) << 16;
    if (rest == 2) v |= static_cast<uint32_t>(b[i + 1]) << 8;
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    if (rest == 2) *o++ = kAlphabet[(v >> 6) & 63];
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char ch = text[i + static_cast<size_t>(k)];
      if (ch == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad) return std::nullopt;  // data after padding
      v[k] = kDecode[static_cast<unsigned char>(ch)];
      if (v[k] < 0) return std::nullopt;
    }
    const uint32_t n = static_cast<uint32_t>(v[0]) << 18 | static_cast<uint32_t>(v[1]) << 12 |
                       static_cast<uint32_t>(v[2]) << 6 | static_cast<uint32_t>(v[3]);
    out.push_back(static_cast<char>(n >> 16));
    if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 255));
    if (pad < 1) out.push_back(static_cast<char>(n & 255));
  }
  return out;
}

std::string Md5Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

AesEcb::AesEcb(std::string_view key) : _key(key) {
  switch (key.size()) {
    case 16: _cipher = EVP_aes_128_ecb(); break;
    case 24: _cipher = EVP_aes_192_ecb(); break;
    case 32: _cipher = EVP_aes_256_ecb(); break;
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
  if (cipher.empty() || cipher.size() % 16 != 0) return std::nullopt;
  return Run(_decrypt, _cipher, _key, false, cipher);
}

}  // namespace engine
