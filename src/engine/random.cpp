#include "engine/random.h"

#include <openssl/rand.h>

#include <cstring>

namespace engine {
namespace {

struct RandomState {
  Pcg32 gen{0x5eed1234u};
  bool seeded = false;
  bool initialised = false;
};

RandomState& State() {
  static RandomState state;
  if (!state.initialised) {
    state.initialised = true;
    uint32_t seed = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&seed), sizeof seed) != 1) seed = 0x9e3779b9u;
    state.gen = Pcg32(seed);
  }
  return state;
}

}  // namespace

Pcg32::Pcg32(uint32_t seed) {
  _state = 0;
  Next();
  _state += seed;
  Next();
}

uint32_t Pcg32::Next() {
  const uint64_t old = _state;
  _state = old * 6364136223846793005ULL + 1442695040888963407ULL;
  const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rot = static_cast<uint32_t>(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

uint32_t Pcg32::Below(uint32_t bound) {
  if (bound == 0) return 0;
  // Rejection keeps the draw unbiased for bounds that do not divide 2^32.
  const uint32_t threshold = (0u - bound) % bound;
  for (;;) {
    const uint32_t r = Next();
    if (r >= threshold) return r % bound;
  }
}

void Random::Seed(uint32_t seed) {
  RandomState& s = State();
  s.gen = Pcg32(seed);
  s.seeded = true;
}

uint32_t Random::NextU32() { return State().gen.Next(); }

int Random::Range(int from, int to) {
  if (to <= from) return from;
  const auto span = static_cast<uint32_t>(static_cast<int64_t>(to) - from + 1);
  if (span == 0) return static_cast<int>(NextU32());  // the whole int range
  return static_cast<int>(static_cast<int64_t>(from) + State().gen.Below(span));
}

float Random::Value01() {
  return static_cast<float>(NextU32() >> 8) / static_cast<float>((1u << 24) - 1);
}

float Random::RangeF(float from, float to) { return from + Value01() * (to - from); }

uint32_t Random::CryptoSeed() {
  RandomState& s = State();
  if (s.seeded) return s.gen.Next();
  unsigned char bytes[4];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return s.gen.Next();
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

std::string Random::NewGuid() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(32, '0');
  for (int i = 0; i < 4; ++i) {
    uint32_t r = NextU32();
    for (int j = 0; j < 8; ++j) {
      out[static_cast<size_t>(i * 8 + j)] = kHex[r & 15u];
      r >>= 4;
    }
  }
  return out;
}

}  // namespace engine
