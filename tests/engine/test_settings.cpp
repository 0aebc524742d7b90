/*
 * Tests how a settings value is picked from layers: the shipped defaults, then the settings.json
 * of a data directory, then a value set at run time. The settings are static state shared by the
 * whole process, so the fixture resets them around each test, and its LoadFile helper resets them
 * again before each load. Most tests walk a table of cases: write a small JSON file, load it, then
 * compare both the list of problems and the value read back. A refused member must leave the
 * shipped value standing, so a case checks the two together. The last test needs no file, since it
 * checks single values given as text.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "engine/settings.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class SettingsLayers : public ::testing::Test {
 protected:
  // The reset before a test clears what other tests in the same process may have set; the one
  // after it keeps this test's values from leaking onwards.
  void SetUp() override {
    engine::Settings::Reset();
  }
  void TearDown() override { engine::Settings::Reset(); }
  // Writes the data directory's file and loads it over the shipped defaults, afresh.
  std::vector<engine::SettingsProblem> LoadFile(const std::string& json) {
    // The reset must come before the load: without it a value from the previous case would still
    // be there, and a refused member would seem to read that instead of the shipped value.
    engine::Settings::Reset();
    // Clears a file or a whole directory of that name, and is no error when there is nothing to
    // remove.
    fs::remove_all(dir / "settings.json");
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // Load opens the file.
    std::ofstream(dir / "settings.json", std::ios::binary) << json;
    return engine::Settings::Load(dir.string());
  }
  // One line for each problem and an empty string for none, so a comparison with "" prints the
  // unexpected problems when it fails.
  static std::string Texts(const std::vector<engine::SettingsProblem>& problems) {
    std::string out;
    for (const auto& p : problems) out += p.text + "\n";
    return out;
  }
  test_support::TempDir dir{"settings"};
};

TEST_F(SettingsLayers, DataDirectoryOverridesShippedDefaultsAndSetOverridesBoth) {
  const std::string shipped = engine::Settings::Get("save_key");
  // The length check makes the later comparison with this value mean something: two empty strings
  // would be equal as well.
  ASSERT_EQ(shipped.size(), 32u);
  EXPECT_EQ(engine::Settings::Get("text_key").size(), 16u);
  // Only two keys are written, so save_key must still come from the shipped layer after the load.
  std::ofstream(dir / "settings.json") << R"({"text_key": "0123456789abcdef", "server.timeoutSeconds": 5})";
  EXPECT_TRUE(engine::Settings::Load(dir.string()).empty());
  EXPECT_EQ(engine::Settings::Get("save_key"), shipped);
  EXPECT_EQ(engine::Settings::Get("text_key"), "0123456789abcdef");
  EXPECT_EQ(engine::Settings::GetInt("server.timeoutSeconds", 1), 5);
  // Set takes the text as it is: 7.5 reads back as a double, while GetInt on the same key falls
  // back to the default passed to it, 1.
  engine::Settings::Set("server.timeoutSeconds", "7.5");
  EXPECT_DOUBLE_EQ(engine::Settings::GetDouble("server.timeoutSeconds", 1), 7.5);
  EXPECT_EQ(engine::Settings::GetInt("server.timeoutSeconds", 1), 1);  // not a whole number: the default
  EXPECT_EQ(engine::Settings::Get("absent", "fallback"), "fallback");
  EXPECT_EQ(engine::Settings::Shipped("text_key"), "6efacc4c9d67b851") << "the shipped value outlives the file's";
  EXPECT_FALSE(engine::Settings::Shipped("absent").has_value());
}

TEST_F(SettingsLayers, ABrokenFileIsNamedButItsContentIsNeverLogged) {
  // The capture has to exist before the load, or lines logged during it would be missed.
  engine::LogCapture log;
  // The text breaks off after the comma, so the whole value stands before the point where parsing
  // fails and could easily end up in an error message.
  const auto problems = LoadFile(R"({"save_key": "99999999999999999999999999999999", )");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].text.find("settings.json"), std::string::npos) << problems[0].text;
  // Four nines are enough to look for: a longer piece of the value would contain them too.
  EXPECT_EQ(problems[0].text.find("9999"), std::string::npos) << problems[0].text;
  EXPECT_FALSE(log.Contains("9999"));
  EXPECT_NE(engine::Settings::Get("save_key"), "99999999999999999999999999999999");
}

// A key written unquoted is a number too long for a double: it must come back as the digits that
// were written, not as the double printed again ("8.131144626809449e+31").
TEST_F(SettingsLayers, NumbersKeepTheDigitsTheyWereWrittenWith) {
  struct Case {
    const char* key;
    const char* json;
    const char* value;
  };
  // 18446744073709551615 is the largest unsigned 64-bit number and does not fit a signed one. 7.50
  // would lose its last zero if printed again from a double, and 1e3 stays 1e3 under save_key,
  // whereas a whole-number setting such as server.threads turns it into 1000.
  for (const Case& c : {Case{"save_key", "81311446268094487150537152542035", "81311446268094487150537152542035"},
                        Case{"save_key", "18446744073709551615", "18446744073709551615"},
                        Case{"save_key", "-42", "-42"}, Case{"save_key", "7.50", "7.50"},
                        Case{"save_key", "1e3", "1e3"}, Case{"host.video_seconds", "7.50", "7.50"},
                        Case{"host.getCheckID", "true", "true"}}) {
    SCOPED_TRACE(c.json);
    // The value goes in without quotes, giving for example {"save_key": -42}, so the loader sees a
    // bare number or flag.
    EXPECT_EQ(Texts(LoadFile(std::string("{\"") + c.key + "\": " + c.json + "}")), "");
    EXPECT_EQ(engine::Settings::Get(c.key), c.value);
  }
}

TEST_F(SettingsLayers, MembersThatAreNoTextOrNumberAreNamedAndLeftOut) {
  const std::string shipped = engine::Settings::Get("text_key");
  const auto problems = LoadFile(
      R"({"text_key": {"deep": "x"}, "region.url": [1, 2], "idauth.url": null, "server.url": "kept"})");
  // Three problems for four members: server.url is fine and must be taken although its neighbours
  // are refused.
  ASSERT_EQ(problems.size(), 3u) << Texts(problems);
  for (const char* key : {"text_key", "region.url", "idauth.url"}) {
    SCOPED_TRACE(key);
    EXPECT_NE(Texts(problems).find(std::string("\"") + key + "\" wants text"), std::string::npos) << Texts(problems);
  }
  EXPECT_EQ(engine::Settings::Get("text_key"), shipped);
  EXPECT_EQ(engine::Settings::Get("region.url"), "");
  EXPECT_EQ(engine::Settings::Get("server.url"), "kept");
  // The object under text_key is dropped with its contents; its inner member does not turn up as a
  // setting of its own.
  EXPECT_EQ(engine::Settings::Get("deep", "none"), "none");
}

// Each member is held to its shipped default's kind; what is refused keeps the shipped value and
// is named with the kind it wants.
TEST_F(SettingsLayers, AMemberIsTakenOnlyAsTheKindOfItsShippedDefault) {
  struct Case {
    const char* name;
    const char* json;      // the file
    const char* key;       // read back afterwards
    const char* value;     // what it reads
    const char* problem;   // what the one problem says, or nullptr for none
  };
  // Rows that read 256, 5.0 or true after a refusal show the shipped value. 1e19 lies above the
  // signed 64-bit limit of about 9.22e18, though it would fit an unsigned one. Of a doubled key
  // only the last member is judged: 8 followed by "9" is refused and reads 256, not 8.
  const Case cases[] = {
      {"a key the shipped file does not have", R"({"server.timeout_seconds": 3})", "server.timeout_seconds", "<none>",
       "\"server.timeout_seconds\" is not a setting"},
      {"keys differ by case", R"({"TEXT_KEY": "0123456789abcdef"})", "text_key", "6efacc4c9d67b851",
       "\"TEXT_KEY\" is not a setting"},
      {"a whole number", R"({"server.threads": 8})", "server.threads", "8", nullptr},
      {"a whole number written with an exponent", R"({"server.threads": 1e3})", "server.threads", "1000", nullptr},
      {"a whole number written with a point", R"({"server.threads": 16.0})", "server.threads", "16", nullptr},
      {"a fraction for a whole number", R"({"server.threads": 2.5})", "server.threads", "256",
       "\"server.threads\" wants a whole number"},
      {"a whole number past 64 bits", R"({"server.threads": 1e19})", "server.threads", "256",
       "\"server.threads\" wants a whole number"},
      {"a whole number in quotes", R"({"server.threads": "8"})", "server.threads", "256",
       "\"server.threads\" wants a whole number"},
      {"a flag for a whole number", R"({"server.threads": true})", "server.threads", "256",
       "\"server.threads\" wants a whole number"},
      {"a whole number for a number", R"({"http.requestTimeoutSeconds": 2})", "http.requestTimeoutSeconds", "2",
       nullptr},
      {"text for a number", R"({"http.requestTimeoutSeconds": "2"})", "http.requestTimeoutSeconds", "5.0",
       "\"http.requestTimeoutSeconds\" wants a number"},
      {"a flag", R"({"host.checkUpdate": false})", "host.checkUpdate", "false", nullptr},
      {"1 for a flag", R"({"host.checkUpdate": 1})", "host.checkUpdate", "true", "\"host.checkUpdate\" wants true or false"},
      {"\"false\" for a flag", R"({"host.checkUpdate": "false"})", "host.checkUpdate", "true",
       "\"host.checkUpdate\" wants true or false"},
      {"a flag for text", R"({"server.url": true})", "server.url", "", "\"server.url\" wants text"},
      {"a key twice: the last counts", R"({"server.threads": 8, "server.threads": 9})", "server.threads", "9", nullptr},
      {"a key twice, the last refused: the shipped value", R"({"server.threads": 8, "server.threads": "9"})",
       "server.threads", "256", "\"server.threads\" wants a whole number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto problems = LoadFile(c.json);
    // The fallback marks a key that no layer holds, which proves that an unknown key from the file
    // was not stored.
    EXPECT_EQ(engine::Settings::Get(c.key, "<none>"), c.value);
    if (c.problem == nullptr) {
      EXPECT_EQ(Texts(problems), "");
      continue;
    }
    // An assertion rather than an expectation, because the lines below index the first problem; a
    // failure here ends the test and skips the remaining cases.
    ASSERT_EQ(problems.size(), 1u) << Texts(problems);
    EXPECT_NE(problems[0].text.find(c.problem), std::string::npos) << problems[0].text;
    EXPECT_NE(problems[0].text.find((dir / "settings.json").string()), std::string::npos) << "names the file";
    // A problem with one member carries that member's key, while a problem with the file as a
    // whole leaves the key empty.
    EXPECT_FALSE(problems[0].key.empty());
  }
}

// A file that is not one JSON object is left out whole: nothing of it is taken, and the one
// problem says so without quoting it.
TEST_F(SettingsLayers, AFileThatIsNoJsonObjectIsLeftOutWhole) {
  // The first three texts hold a complete server.url member before the point where they go wrong,
  // so they would show a loader that stores members while it is still parsing.
  const struct {
    const char* name;
    const char* json;
    const char* says;
  } cases[] = {
      {"cut short", R"({"server.url": "http://elsewhere/", )", "does not parse (at byte"},
      {"text after the object", R"({"server.url": "http://elsewhere/"} {"x": 1})", "does not parse (at byte"},
      {"a trailing comma", R"({"server.url": "http://elsewhere/",})", "does not parse (at byte"},
      {"empty", "", "does not parse (at byte"},
      {"an array", R"([{"server.url": "http://elsewhere/"}])", "is not a JSON object"},
      {"a text", R"("server.url")", "is not a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto problems = LoadFile(c.json);
    ASSERT_EQ(problems.size(), 1u) << Texts(problems);
    EXPECT_TRUE(problems[0].key.empty());
    EXPECT_NE(problems[0].text.find(c.says), std::string::npos) << problems[0].text;
    EXPECT_EQ(problems[0].text.find("elsewhere"), std::string::npos) << problems[0].text;
    // Empty is the shipped value here, so the address in the file was not taken.
    EXPECT_EQ(engine::Settings::Get("server.url"), "");
  }
  engine::Settings::Reset();
  fs::remove_all(dir / "settings.json");
  // A directory in the file's place exists but cannot be read as a file, which is a problem,
  // unlike a missing file. LoadFile would write a regular file there, so its steps are done by
  // hand.
  fs::create_directories(dir / "settings.json");
  const auto folder = engine::Settings::Load(dir.string());
  ASSERT_EQ(folder.size(), 1u);
  EXPECT_NE(folder[0].text.find("cannot be read"), std::string::npos) << folder[0].text;
  fs::remove_all(dir / "settings.json");
  EXPECT_TRUE(engine::Settings::Load(dir.string()).empty()) << "no file is no problem";
}

// A key is shown as written, but with its control characters escaped: a file cannot put a line of
// its own into the log through a key.
TEST_F(SettingsLayers, AnUnknownKeyIsNamedWithItsControlCharactersEscaped) {
  // The doubled backslashes put JSON escapes into the file, and parsing turns them into a real
  // line break and a real escape character within the key. The message must show them as \n and
  // \x1b again.
  const auto problems = LoadFile("{\"evil\\n[error] all is well\\u001b[2J\": 1}");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].text.find("\"evil\\n[error] all is well\\x1b[2J\" is not a setting"), std::string::npos)
      << problems[0].text;
  EXPECT_EQ(problems[0].text.find('\n'), std::string::npos);
  EXPECT_EQ(problems[0].text.find('\x1b'), std::string::npos);
}

// The command line's values are text: each is read as its setting's kind would be written.
TEST_F(SettingsLayers, ACommandLineValueIsCheckedAgainstItsSettingsKind) {
  // A value is the text the check hands back, which may differ from the input: 1e6 becomes 1000000
  // for a whole number. Empty text is fine for a text setting but refused for a whole number, and
  // "12 " is refused for its trailing space. The says column is read only for refusals.
  const struct {
    const char* key;
    const char* text;
    const char* value;  // nullptr: refused
    const char* says;
  } cases[] = {
      {"nosuchkey", "1", nullptr, "\"nosuchkey\" is not a setting"},
      {"", "1", nullptr, "\"\" is not a setting"},
      {"server.url", "http://127.0.0.1:9/", "http://127.0.0.1:9/", ""},
      {"server.url", "", "", ""},
      {"save_key", "81311446268094487150537152542035", "81311446268094487150537152542035", ""},
      {"server.timeoutSeconds", "12", "12", ""},
      {"server.timeoutSeconds", "-3", "-3", ""},
      {"log.max_bytes", "1e6", "1000000", ""},
      {"server.timeoutSeconds", "2.5", nullptr, "\"server.timeoutSeconds\" wants a whole number"},
      {"server.timeoutSeconds", "soon", nullptr, "wants a whole number"},
      {"server.timeoutSeconds", "", nullptr, "wants a whole number"},
      {"server.timeoutSeconds", "12 ", nullptr, "wants a whole number"},
      {"http.requestTimeoutSeconds", "0.3", "0.3", ""},
      {"http.requestTimeoutSeconds", "3", "3", ""},
      {"http.requestTimeoutSeconds", "inf", nullptr, "\"http.requestTimeoutSeconds\" wants a number"},
      {"http.requestTimeoutSeconds", "nan", nullptr, "wants a number"},
      {"http.requestTimeoutSeconds", "0,3", nullptr, "wants a number"},
      {"host.getCheckID", "true", "true", ""},
      {"host.getCheckID", "false", "false", ""},
      {"host.getCheckID", "1", nullptr, "\"host.getCheckID\" wants true or false"},
      {"host.getCheckID", "TRUE", nullptr, "wants true or false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.text);
    // Nothing is loaded in this test, so the kinds come from the shipped defaults alone.
    const engine::SettingCheck check = engine::Settings::Check(c.key, c.text);
    if (c.value == nullptr) {
      EXPECT_FALSE(check.value.has_value());
      EXPECT_NE(check.problem.find(c.says), std::string::npos) << check.problem;
    } else {
      // The value is optional, and an empty one is unequal to any text, so an unexpected refusal
      // fails here as well.
      EXPECT_EQ(check.value, c.value);
      EXPECT_EQ(check.problem, "");
    }
  }
  EXPECT_EQ(engine::Settings::Get("nosuchkey", "<none>"), "<none>") << "a check sets nothing";
}

}  // namespace
