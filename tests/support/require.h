#pragma once
// Checks for fixture helpers. An ASSERT_* inside a helper only returns from the helper, so the test
// goes on against a broken fixture and may even pass; Require stops the whole test instead: it
// records the failure where the helper was called from and throws, and GoogleTest ends the test
// (or skips its body when the throw comes from SetUp).
#include <gtest/gtest.h>

#include <source_location>
#include <stdexcept>
#include <string>

struct FixtureBroken : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline void Require(bool ok, const std::string& what,
                    const std::source_location where = std::source_location::current()) {
  if (ok) return;
  ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "fixture broken: " << what;
  throw FixtureBroken(what);
}

// The pointer, which must not be null: stops the test (as Require) when it is.
template <class T>
[[gnu::returns_nonnull]] T* Must(T* pointer, const std::source_location where = std::source_location::current()) {
  Require(pointer != nullptr, "a null pointer where the fixture needs one", where);
  return pointer;
}

// "prefix" followed by n: built by appending, since g++ 12 reports a false overlap (-Wrestrict) in
// "literal" + std::to_string(n).
inline std::string Numbered(const char* prefix, long long n) {
  std::string text = prefix;
  text += std::to_string(n);
  return text;
}
