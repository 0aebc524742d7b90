/*
 * Wraps the engine's text cipher, with one shared instance behind the static AES calls.
 */
#include "core/storage/cryption.h"

#include "engine/log.h"
#include "engine/settings.h"

Cryption::Cryption(const std::string& key) : _cipher(key) {
  if (!_cipher.Valid()) engine::Log::Error("text cipher: the key must be 16, 24 or 32 bytes");
}

// A cipher failure comes out as an empty string here, while ConductDecrypt passes it on as
// nullopt.
std::string Cryption::ConductEncryption(const std::string& input) { return _cipher.Encipher(input).value_or(""); }

std::optional<std::string> Cryption::ConductDecrypt(const std::string& input) { return _cipher.Decipher(input); }

std::string AES::Key() { return engine::Settings::Get("text_key"); }

Cryption& AES::Instance() {
  // Built on the first call, so a later change of text_key does not reach this instance.
  static Cryption cryption(Key());
  return cryption;
}

std::string AES::Encrypt(const std::string& input) { return Instance().ConductEncryption(input); }
std::optional<std::string> AES::Decrypt(const std::string& input) { return Instance().ConductDecrypt(input); }
