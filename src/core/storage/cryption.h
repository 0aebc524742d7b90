#pragma once
// The shared text cipher for texts exchanged with the game server and the host app: AES-ECB with
// PKCS#7 under a text key (its UTF-8 bytes are the key), Base64 text outside.
#include <memory>
#include <optional>
#include <string>

#include "engine/crypto.h"

class ICryption {
 public:
  virtual ~ICryption() = default;
  virtual std::string ConductEncryption(const std::string& input) = 0;
  // Nothing when the input is not Base64 or does not decipher.
  virtual std::optional<std::string> ConductDecrypt(const std::string& input) = 0;
};

class Cryption final : public ICryption {
 public:
  explicit Cryption(const std::string& key);
  std::string ConductEncryption(const std::string& input) override;
  std::optional<std::string> ConductDecrypt(const std::string& input) override;

 private:
  engine::TextCipher _cipher;  // made once, reused for every call
};

class NoCryption final : public ICryption {
 public:
  std::string ConductEncryption(const std::string& input) override { return input; }
  std::optional<std::string> ConductDecrypt(const std::string& input) override { return input; }
};

// The one cipher under the built-in text key (the "text_key" setting).
class AES {
 public:
  static std::string Encrypt(const std::string& input);
  static std::optional<std::string> Decrypt(const std::string& input);
  // The key itself, for the few callers that build their own Cryption with it.
  static std::string Key();

 private:
  static Cryption& Instance();
};
