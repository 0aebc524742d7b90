/*
 * Each test writes its own settings.json into a per-process temp directory, loads that directory
 * through the static engine::Settings and reads values back with the typed getters. The store is
 * shared by the whole process, so the fixture resets it before and after each test. Load reports
 * bad input through the log, so a test that checks messages creates its LogCapture before calling
 * Load.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "engine/settings.h"

namespace {

namespace fs = std::filesystem;

class SettingsLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test runs apart. Tests within one process share this path, so
    // TearDown must delete it or a later test could load an old settings.json.
    dir = fs::temp_directory_path() / ("dumpling-settings-" + std::to_string(getpid()));
    fs::create_directories(dir);
    engine::Settings::Reset();
  }
  void TearDown() override {
    engine::Settings::Reset();
    fs::remove_all(dir);
  }
  fs::path dir;
};

TEST_F(SettingsLayers, DataDirectoryOverridesShippedDefaultsAndSetOverridesBoth) {
  const std::string shipped = engine::Settings::Get("save_key");
  ASSERT_EQ(shipped.size(), 32u);
  EXPECT_EQ(engine::Settings::Get("text_key").size(), 16u);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before Load opens it.
  std::ofstream(dir / "settings.json") << R"({"text_key": "0123456789abcdef", "timeout": 5})";
  engine::Settings::Load(dir.string());
  EXPECT_EQ(engine::Settings::Get("save_key"), shipped);
  EXPECT_EQ(engine::Settings::Get("text_key"), "0123456789abcdef");
  EXPECT_EQ(engine::Settings::GetInt("timeout", 1), 5);
  engine::Settings::Set("timeout", "7.5");
  EXPECT_DOUBLE_EQ(engine::Settings::GetDouble("timeout", 1), 7.5);
  EXPECT_EQ(engine::Settings::GetInt("timeout", 1), 1);  // not a whole number: the default
  EXPECT_EQ(engine::Settings::Get("absent", "fallback"), "fallback");
}

TEST_F(SettingsLayers, ABrokenFileIsNamedButItsContentIsNeverLogged) {
  // The text stops after the comma and the object is never closed. The member before the break is
  // readable, yet it must not be applied.
  std::ofstream(dir / "settings.json") << R"({"save_key": "99999999999999999999999999999999", )";
  engine::LogCapture log;
  engine::Settings::Load(dir.string());
  EXPECT_TRUE(log.Contains("settings.json", engine::LogLevel::Error));
  EXPECT_FALSE(log.Contains("9999"));
  EXPECT_NE(engine::Settings::Get("save_key"), "99999999999999999999999999999999");
}

// A key written unquoted is a number too long for a double: it must come back as the digits that
// were written, not as the double printed again ("8.131144626809449e+31").
TEST_F(SettingsLayers, NumbersKeepTheDigitsTheyWereWrittenWith) {
  struct Case {
    const char* json;
    const char* value;
  };
  for (const Case& c : {Case{"81311446268094487150537152542035", "81311446268094487150537152542035"},
                        Case{"18446744073709551615", "18446744073709551615"}, Case{"-42", "-42"},
                        Case{"7.50", "7.50"}, Case{"1e3", "1e3"}, Case{"true", "true"}}) {
    SCOPED_TRACE(c.json);
    std::ofstream(dir / "settings.json") << "{\"n\": " << c.json << "}";
    // Nothing resets the store between rows, so each Load must also replace the "n" left by the
    // row before.
    engine::Settings::Load(dir.string());
    EXPECT_EQ(engine::Settings::Get("n"), c.value);
  }
}

TEST_F(SettingsLayers, MembersThatAreNoTextOrNumberAreNamedAndLeftOut) {
  std::ofstream(dir / "settings.json") << R"({"a": {"deep": "x"}, "b": [1, 2], "c": null, "d": "kept"})";
  engine::LogCapture log;
  engine::Settings::Load(dir.string());
  for (const char* key : {"a", "b", "c"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(log.Contains(std::string("value of ") + key + " is not a text or number", engine::LogLevel::Error));
    EXPECT_EQ(engine::Settings::Get(key, "none"), "none");
  }
  EXPECT_EQ(engine::Settings::Get("d"), "kept");
  EXPECT_EQ(engine::Settings::Get("deep", "none"), "none");
  EXPECT_EQ(log.Errors().size(), 3u);
}

}  // namespace
