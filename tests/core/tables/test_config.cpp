/*
 * Checks reading typed settings out of the settings table, with rows given as inline JSON. Each
 * test installs its own rows through SetRows before it reads, because the table lives in a static
 * registry that outlasts a test. Config::Get then converts the stored text to the requested type
 * or falls back to the default.
 */
#include <gtest/gtest.h>

#include "core/tables/config.h"
#include "core/tables/table_manager.h"
#include "engine/log.h"

namespace {

void SetRows(const std::string& json) { TableManager::RefreshTbl("Config", json); }

TEST(ConfigGet, ConvertsTextValues) {
  SetRows(R"([{"key":"I","value":" -70 "},{"key":"P","value":"+3"},{"key":"F","value":"2.5"},
              {"key":"F3","value":"3"},{"key":"S","value":"4,7,10"},{"key":"adcd","value":"9"}])");
  EXPECT_EQ(Config::Get<int>("I", 0), -70);
  EXPECT_EQ(Config::Get<int>("P", 0), 3);
  EXPECT_FLOAT_EQ(Config::Get<float>("F", 0.0f), 2.5f);
  EXPECT_FLOAT_EQ(Config::Get<float>("F3", 0.0f), 3.0f);
  EXPECT_EQ(Config::Get("S", "1,2,3"), "4,7,10");
  // Keys are case-sensitive.
  EXPECT_EQ(Config::Get<int>("ADCD", 3), 3);
}

TEST(ConfigGet, MissingKeysAndBadValuesGiveTheDefault) {
  engine::LogCapture log;
  SetRows(R"([{"key":"Bad","value":"abc"},{"key":"Comma","value":"2,5"},{"key":"Empty","value":""}])");
  EXPECT_EQ(Config::Get<int>("Missing", 11), 11);
  EXPECT_TRUE(log.Errors().empty());  // a missing key is silent
  EXPECT_EQ(Config::Get<int>("Bad", 4), 4);
  EXPECT_FLOAT_EQ(Config::Get<float>("Comma", 1.5f), 1.5f);
  EXPECT_EQ(Config::Get<int>("Empty", 6), 6);
  // Bad, Comma and Empty log one error each. The count is taken before the read without a default,
  // which logs an error of its own.
  EXPECT_EQ(log.Errors().size(), 3u);
  EXPECT_EQ(Config::Get<int>("Missing"), 0);
  EXPECT_TRUE(log.Contains("不存在的配置,key:Missing", engine::LogLevel::Error));
}

TEST(ConfigGet, ARefreshTakesEffectAtTheNextRead) {
  SetRows(R"([{"key":"CustomerMoveSpeed","value":"85"}])");
  EXPECT_EQ(Config::Get<int>("CustomerMoveSpeed", 70), 85);
  SetRows(R"([{"key":"CustomerMoveSpeed","value":"90"}])");
  EXPECT_EQ(Config::Get<int>("CustomerMoveSpeed", 70), 90);
  // An empty list still parses, so it replaces the table and the read falls back to 70 instead of
  // staying at 90.
  SetRows("[]");
  EXPECT_EQ(Config::Get<int>("CustomerMoveSpeed", 70), 70);
}

}  // namespace
