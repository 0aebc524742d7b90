#include "engine/random.h"

#include <openssl/rand.h>

#include <mutex>

#include "engine/log.h"

namespace engine {
namespace {

bool OpenSslBytes(unsigned char* out, size_t n) { return RAND_bytes(out, static_cast<int>(n)) == 1; }

// One generator for the process: the server's request threads draw from it (session tokens, ids)
// while the game's thread does, so every draw holds the lock. A seeded run still replays: each
// thread's draws come from the one sequence, in the order they take the lock.
struct RandomState {
  std::mutex mutex;
  Pcg32 gen{0};
  bool seeded = false;
  Random::EntropySource source = &OpenSslBytes;
};

// Entropy runs while State() is still initialising, so it reads the source here; calling State()
// from there would re-enter its static initialiser.
RandomState& RawState() {
  static RandomState state;
  return state;
}

bool Entropy(unsigned char* out, size_t n) {
  if (RawState().source(out, n)) return true;
  Log::Error("random: the cryptographic source gave no bytes; drawing from the game's generator instead");
  return false;
}

// The last byte is shifted in first and ends up highest: 01 02 gives 0x0201. More than 8 bytes
// would not fit.
uint64_t LittleEndian(const unsigned char* bytes, size_t n) {
  uint64_t v = 0;
  for (size_t i = n; i-- > 0;) v = v << 8 | bytes[i];
  return v;
}

void SeedFromEntropy(RandomState& s) {
  // 64 bits: with 32, two of some 77,000 players would share a stream at even odds.
  unsigned char bytes[8];
  s.gen = Pcg32(Entropy(bytes, sizeof bytes) ? LittleEndian(bytes, sizeof bytes) : 0x9e3779b97f4a7c15ULL);
  s.seeded = false;
}

RandomState& State() {
  static RandomState& state = [] () -> RandomState& {
    SeedFromEntropy(RawState());
    return RawState();
  }();
  return state;
}

}  // namespace

Pcg32::Pcg32(uint64_t seed) {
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
  // The mask matters when rot is 0: a shift by 32 would be undefined, while 32 & 31 shifts by 0.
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

void Random::Seed(uint64_t seed) {
  RandomState& s = State();
  std::lock_guard lock(s.mutex);
  s.gen = Pcg32(seed);
  s.seeded = true;
}

void Random::SeedFromSystem() {
  RandomState& s = State();
  std::lock_guard lock(s.mutex);
  SeedFromEntropy(s);
}

void Random::SetEntropySource(EntropySource source) {
  RandomState& s = RawState();
  std::lock_guard lock(s.mutex);
  s.source = source ? source : &OpenSslBytes;
}

uint32_t Random::NextU32() {
  RandomState& s = State();
  std::lock_guard lock(s.mutex);
  return s.gen.Next();
}

int Random::Range(int from, int to) {
  if (to <= from) return from;
  const auto span = static_cast<uint32_t>(static_cast<int64_t>(to) - from + 1);
  if (span == 0) return static_cast<int>(NextU32());  // the whole int range
  RandomState& s = State();
  std::lock_guard lock(s.mutex);
  return static_cast<int>(static_cast<int64_t>(from) + s.gen.Below(span));
}

float Random::Value01() {
  // A float holds 24 bits exactly, so the top 24 are kept; dividing by 2^24 - 1 makes the largest
  // draw exactly 1.
  return static_cast<float>(NextU32() >> 8) / static_cast<float>((1u << 24) - 1);
}

float Random::RangeF(float from, float to) { return from + Value01() * (to - from); }

uint32_t Random::CryptoSeed() {
  RandomState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.seeded) return s.gen.Next();
  unsigned char bytes[4];
  if (!Entropy(bytes, sizeof bytes)) return s.gen.Next();
  return static_cast<uint32_t>(LittleEndian(bytes, sizeof bytes));
}

std::string Random::NewGuid() {
  RandomState& s = State();
  unsigned char bytes[16];
  std::unique_lock lock(s.mutex);
  if (s.seeded || !Entropy(bytes, sizeof bytes)) {
    for (size_t i = 0; i < sizeof bytes; i += 4) {
      const uint32_t r = s.gen.Next();
      for (size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<unsigned char>(r >> (8 * j));
    }
  }
  lock.unlock();
  // Low digit of each byte first: seeded runs make the GUIDs they always made.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (unsigned char b : bytes) {
    out += kHex[b & 15u];
    out += kHex[b >> 4];
  }
  return out;
}

}  // namespace engine
