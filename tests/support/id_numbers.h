#pragma once
// Identity-card numbers for tests, with their check character worked out here on its own (the
// weights and the character table of the national standard), so a test does not take the code
// under test's word for what a valid number is.
#include <string>

inline char IdCheckCharacterForTest(const std::string& first17) {
  static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  int sum = 0;
  for (int i = 0; i < 17; ++i) sum += (first17[static_cast<size_t>(i)] - '0') * weights[i];
  return "10X98765432"[sum % 11];
}

// A valid number of a person born on year-month-day.
inline std::string IdNumberBornOn(int year, int month, int day, const std::string& region = "110105",
                                  const std::string& sequence = "123") {
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02d%02d", year, month, day);
  std::string first17 = region + date + sequence;
  return first17 + IdCheckCharacterForTest(first17);
}

// The same number with a wrong check character.
inline std::string WithWrongCheck(std::string number) {
  number.back() = number.back() == '0' ? '1' : '0';
  return number;
}
