/*
 * Checks the text that the save writes for a player record against a plain reference writer. Each
 * case names a set of value pools and a seed. A filler walks the record field by field, drawing
 * values from those pools, and the test then compares the two texts and parses the result as JSON.
 * The generator's sequence is fixed by its seed, so a failing case fails again with the same
 * record.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "player/data_manager.h"
#include "player/player_data.h"
#include "support/reference_json.h"

namespace {

// Every member of the stored record, nested records and lists included, filled from the value
// pools of one kind of record; the text the save writes must be the plain writer's byte for byte.
struct Pools {
  std::vector<int64_t> integers;
  std::vector<double> floats;
  std::vector<std::string> texts;
  // Inclusive upper bound on a filled list's length: 3 gives 0 to 3 items, 0 leaves every list
  // empty.
  size_t maxList = 3;
  size_t cashLog = 0;  // entries of RedRecordList, on top of the random ones
};

template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<std::vector<T>> : std::true_type {};

// Keeps a reference to the pools, so they must outlive it. Successive fills continue one random
// sequence, so the order of calls decides the values.
class Filler {
 public:
  Filler(const Pools& pools, uint32_t seed) : _pools(pools), _rng(seed) {}

  // Picks a branch by the type at compile time and recurses through list items and nested records.
  // The bool branch has to precede the integral one, because bool counts as an integral type too.
  template <class T>
  void Fill(T& v) {
    if constexpr (std::is_same_v<T, bool>) {
      v = (_rng() & 1) != 0;
    } else if constexpr (std::is_enum_v<T>) {
      v = static_cast<T>(_rng() % 4);
    } else if constexpr (std::is_integral_v<T>) {
      const int64_t n = Pick(_pools.integers);
      // Clamping keeps a wide value at the edge of a narrower field: the int64 minimum becomes
      // -2147483648 in a 32-bit field, where a bare cast would give 0.
      v = static_cast<T>(std::clamp<int64_t>(n, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    } else if constexpr (std::is_floating_point_v<T>) {
      const double d = Pick(_pools.floats);
      v = static_cast<T>(d);
    } else if constexpr (std::is_same_v<T, std::string>) {
      v = Pick(_pools.texts);
    } else if constexpr (IsList<T>::value) {
      v.resize(_pools.maxList == 0 ? 0 : _rng() % (_pools.maxList + 1));
      // The items of a vector<bool> are proxies, which auto& cannot bind to, so they are set by
      // index.
      if constexpr (std::is_same_v<T, std::vector<bool>>) {
        for (size_t i = 0; i < v.size(); ++i) v[i] = (_rng() & 1) != 0;
      } else {
        for (auto& item : v) Fill(item);
      }
    } else {
      VisitFields(v, [&](const char*, auto& field) { Fill(field); });
    }
  }

 private:
  // The pool must not be empty: its size is the divisor.
  template <class V>
  const V& Pick(const std::vector<V>& pool) {
    return pool[_rng() % pool.size()];
  }

  const Pools& _pools;
  std::mt19937 _rng;
};

constexpr double kInf = std::numeric_limits<double>::infinity();

const Pools kOrdinary{{0, 1, 2, 5, 41, 276, 1718, 9381, 100000, 20260504}, {0, 2, 0.25, 3584.6892, 1.5, 0.1, 99999},
                      {"", "2026-05-04", "2026-05-04 10:00:00", "icon_head_3", "游客79196", "701302496"}};
// 16777217 is 2^24 + 1, the first whole number a float cannot hold; a float field gets 16777216.
const Pools kExtremes{{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), INT32_MIN, INT32_MAX,
                       -1, 0, 65536},
                      {std::nan(""), kInf, -kInf, -0.0, 3.4e38, -3.4e38, 1e-45, 1e5, -1e5, 99999.5, 16777217},
                      {"", "\xff", "x\"\\\n"}};
const Pools kUnicode{{0, 7},
                     {0.5},
                     {"饺子馆", "😀 emoji", "é\u00e9 combining e\u0301", "quote \" backslash \\ slash /",
                      "controls \b\f\n\r\t\x01\x1f and DEL \x7f", "stray byte \xfe in text", "\xe4\xb8\xad\xe6\x96\x87"}};
const Pools kEmptyLists{{3, -3}, {0.75}, {"a"}, 0};
// The random fill leaves 0 to 3 entries in RedRecordList and the test appends 7000 more.
const Pools kLongCashLog{{2, 46, 1}, {2, 46, 0.5, 27.25}, {"2026-05-04", "2026-05-05"}, 3, 7000};

struct RecordCase {
  const char* name;
  const Pools* pools;  // nullptr: a record as constructed
  uint32_t seed;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class SavedText : public ::testing::TestWithParam<RecordCase> {};

TEST_P(SavedText, IsThePlainWritersTextByteForByte) {
  PlayerData record;
  if (const Pools* pools = GetParam().pools) {
    Filler filler(*pools, GetParam().seed);
    filler.Fill(record);
    for (size_t i = 0; i < pools->cashLog; ++i) {
      RedPocketRecord entry;
      filler.Fill(entry);
      record.RedRecordList.push_back(entry);
    }
  }
  const std::string text = DataManager::PlayerDataToText(record);
  EXPECT_EQ(text, reference_json::Text(record));
  // Equal texts could still both be malformed, so the result must also parse.
  EXPECT_TRUE(engine::OrderedJson::accept(text));
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and free of spaces.
INSTANTIATE_TEST_SUITE_P(Records, SavedText,
                         ::testing::Values(RecordCase{"AsConstructed", nullptr, 0},
                                           RecordCase{"Ordinary", &kOrdinary, 1},
                                           RecordCase{"OrdinaryOtherSeed", &kOrdinary, 2},
                                           RecordCase{"Extremes", &kExtremes, 3},
                                           RecordCase{"ExtremesOtherSeed", &kExtremes, 4},
                                           RecordCase{"Unicode", &kUnicode, 5},
                                           RecordCase{"EmptyLists", &kEmptyLists, 6},
                                           RecordCase{"LongCashLog", &kLongCashLog, 7}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
