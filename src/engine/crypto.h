#pragma once
// AES in ECB mode with PKCS#7 padding (the key length picks AES-128/192/256), MD5, SHA-256 and
// HMAC-SHA256 as lowercase hex, and standard Base64. Byte strings are held in std::string.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

std::string Base64Encode(std::string_view bytes);
// Nothing when the text is not standard, padded Base64 (no line breaks or blanks allowed).
std::optional<std::string> Base64Decode(std::string_view text);

std::string Md5Hex(std::string_view bytes);
std::string Sha256Hex(std::string_view bytes);
// HMAC-SHA256 of `bytes` under `key`, 64 lowercase hex digits (empty only if OpenSSL fails).
std::string HmacSha256Hex(std::string_view key, std::string_view bytes);

// One AES-ECB key. Keys must be 16, 24 or 32 bytes; any other length makes every call fail.
class AesEcb {
 public:
  explicit AesEcb(std::string_view key);
  ~AesEcb();
  AesEcb(const AesEcb&) = delete;
  AesEcb& operator=(const AesEcb&) = delete;

  bool Valid() const { return _cipher != nullptr; }
  // Enciphers the whole message with PKCS#7 padding; nothing on an invalid key.
  std::optional<std::string> Encrypt(std::string_view plain) const;
  // Nothing when the length is not a whole number of blocks or the padding is wrong.
  std::optional<std::string> Decrypt(std::string_view cipher) const;

 private:
  std::string _key;
  const void* _cipher = nullptr;  // const EVP_CIPHER*
  void* _encrypt = nullptr;       // EVP_CIPHER_CTX* kept for reuse
  void* _decrypt = nullptr;
};

// The form every enciphered text of the game takes (the stored record, the server's requests and
// answers, the host's messages): AES-ECB under a text key whose UTF-8 bytes are the key, the
// cipher bytes written as standard Base64. The one implementation of it: the save cipher, the
// shared text cipher and the server's side of it all hold one of these.
class TextCipher {
 public:
  explicit TextCipher(std::string_view key) : _aes(key) {}
  bool Valid() const { return _aes.Valid(); }
  // Base64 of the enciphered bytes; nothing on an invalid key.
  std::optional<std::string> Encipher(std::string_view plain) const;
  // Nothing when the text is not Base64 or does not decipher.
  std::optional<std::string> Decipher(std::string_view text) const;

 private:
  AesEcb _aes;
};

}  // namespace engine
