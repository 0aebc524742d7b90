#pragma once
// The engine's one shared pseudo-random generator. Seed it and the whole game replays the same.
#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

class Random {
 public:
  // Fills `n` bytes; false when the source has none to give.
  using EntropySource = bool (*)(unsigned char* out, size_t n);

  // Reseeds the shared generator and makes every draw reproducible from here on, including the
  // seeds handed out by CryptoSeed and the GUIDs.
  static void Seed(uint64_t seed);
  // Back to an unseeded run: the shared generator seeded from 64 bits of the cryptographic
  // source, seeds and GUIDs drawn from that source. A run starts this way.
  static void SeedFromSystem();
  // Replaces the cryptographic source (OpenSSL's generator); nullptr puts it back. For tests
  // that must see what an unseeded run makes of its entropy. Takes effect at the next draw
  // from the source; call SeedFromSystem to reseed the shared generator from it.
  static void SetEntropySource(EntropySource source);
  static uint32_t NextU32();
  // Uniform integer in [from, to], both ends included; from > to gives from.
  static int Range(int from, int to);
  // Uniform float in [0, 1], both ends included.
  static float Value01();
  // Uniform float in [from, to].
  static float RangeF(float from, float to);
  // A 32-bit seed for a private generator. From the system's cryptographic source, unless the
  // game runs seeded (tests, headless replays), where it comes from the shared generator so that
  // a seeded run stays reproducible.
  static uint32_t CryptoSeed();
  // A new random GUID as 32 lowercase hexadecimal digits, no hyphens: 128 bits from the
  // cryptographic source, since it names the player to the game server; from the shared
  // generator in a seeded run, so that a replay makes the same player.
  static std::string NewGuid();
};

// A small seedable generator for code that must own one (the weighted picker).
class Pcg32 {
 public:
  explicit Pcg32(uint64_t seed);
  uint32_t Next();
  // Uniform integer in [0, bound); bound 0 gives 0.
  uint32_t Below(uint32_t bound);

 private:
  uint64_t _state = 0;
};

}  // namespace engine
