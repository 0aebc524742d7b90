// Atlas pages from files that lie: sprite rectangles that only fit the page when their sums wrap
// round, and PNG headers that claim far more pixels than any page we ship; and pages resampled
// again after their shipped pixels were let go.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/desktop/screenshot.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "frontend_support.h"

namespace {

using namespace frontend_test;

class AtlasPages : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = std::make_unique<OffscreenFrame>(64, 64, dir.Path());
    ASSERT_TRUE(frame->Ok());
  }
  void TearDown() override { engine::Settings::Reset(); }

  // The test page (32 x 18 pixels, a 24 x 10 sprite "red" at [4, 4]) with its rects replaced.
  void WritePage(const std::string& rects) {
    WriteAtlas(dir.Path(), {{"red", 24, 10, kRed}});
    std::ofstream(dir.File("page.json")) << R"({"image": "page.png", "sprites": {"red": [24, 10]}, "rects": )"
                                         << rects << "}";
  }

  // Overwrites the width and height the PNG's IHDR claims (the pixels stay as they are).
  void ClaimSize(uint32_t w, uint32_t h) {
    std::ostringstream read;
    read << std::ifstream(dir.File("page.png"), std::ios::binary).rdbuf();
    std::string bytes = read.str();
    ASSERT_GE(bytes.size(), 24u);
    for (int i = 0; i < 4; ++i) {
      bytes[static_cast<size_t>(16 + i)] = static_cast<char>((w >> (24 - 8 * i)) & 0xff);
      bytes[static_cast<size_t>(20 + i)] = static_cast<char>((h >> (24 - 8 * i)) & 0xff);
    }
    std::ofstream(dir.File("page.png"), std::ios::binary) << bytes;
  }

  int Reload() {
    frame->Atlases().Clear();
    return frame->Atlases().LoadFolder(dir.Path());
  }

  TempDir dir{"atlas-pages"};
  engine::LogCapture log;
  std::unique_ptr<OffscreenFrame> frame;
};

TEST_F(AtlasPages, RectanglesOutsideThePageAreSkippedWhateverTheirSums) {
  struct Case {
    const char* rect;
    const char* error;  // empty: the sprite loads
  };
  const std::vector<Case> cases = {
      {"[4, 4, 24, 10]", ""},
      {"[2147483647, 0, 1, 1]", "lies outside its page"},  // x + w wraps to a negative int
      {"[0, 2147483647, 1, 1]", "lies outside its page"},
      {"[1, 0, 2147483647, 1]", "lies outside its page"},
      {"[4, 4, 2147483647, 2147483647]", "lies outside its page"},
      {"[-1, 0, 4, 4]", "lies outside its page"},
      {"[0, 0, 0, 4]", "lies outside its page"},
      {"[4294967297, 0, 1, 1]", "needs [x, y, w, h] in whole pixels"},  // 2^32 + 1: 1 as an int
      {"[-4294967295, 0, 1, 1]", "needs [x, y, w, h] in whole pixels"},
      {"[18446744073709551615, 0, 1, 1]", "needs [x, y, w, h] in whole pixels"},
      {"[4, 4, 24.5, 10]", "needs [x, y, w, h] in whole pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect);
    WritePage(std::string(R"({"red": )") + c.rect + "}");
    engine::Log::ClearCaptured();
    EXPECT_EQ(Reload(), 1) << "the page itself is fine";
    const std::string error = c.error;
    if (error.empty()) {
      EXPECT_NE(frame->Atlases().Find("red"), nullptr);
      EXPECT_TRUE(log.Errors().empty());
    } else {
      EXPECT_EQ(frame->Atlases().SpriteCount(), 0);
      EXPECT_TRUE(log.Contains("\"red\" " + error, engine::LogLevel::Error)) << (log.Errors().empty() ? "" : log.Errors()[0]);
    }
  }
}

// A nine-slice border out of form leaves its sprite loaded and stretching whole, with one error.
TEST_F(AtlasPages, BordersOutOfFormLeaveTheSpriteWhole) {
  struct Case {
    const char* borders;
    bool sliced;
    const char* error;  // empty: none
  };
  const std::vector<Case> cases = {
      {R"({"red": [4, 3, 4, 3]})", true, ""},
      {R"({"red": [12, 0, 12, 0]})", true, ""},
      {R"({"red": [13, 0, 12, 0]})", false, "the border of \"red\" needs"},  // wider than the sprite
      {R"({"red": [-1, 0, 1, 0]})", false, "the border of \"red\" needs"},
      {R"({"red": [1, 2, 3]})", false, "the border of \"red\" needs"},
      {R"({"red": "wide"})", false, "the border of \"red\" needs"},
      {R"({"blue": [1, 1, 1, 1]})", false, "the border of \"blue\" needs"},  // no such sprite
      {R"([1, 1, 1, 1])", false, "\"borders\" is not an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.borders);
    WriteAtlas(dir.Path(), {{"red", 24, 10, kRed}});
    std::ofstream(dir.File("page.json")) << R"({"image": "page.png", "sprites": {"red": [24, 10]}, )"
                                         << R"("rects": {"red": [4, 4, 24, 10]}, "borders": )" << c.borders << "}";
    engine::Log::ClearCaptured();
    EXPECT_EQ(Reload(), 1);
    const SpriteRef* red = frame->Atlases().Find("red");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->border.Any(), c.sliced);
    const std::string error = c.error;
    if (error.empty()) {
      EXPECT_TRUE(log.Errors().empty());
    } else {
      EXPECT_TRUE(log.Contains(error, engine::LogLevel::Error)) << (log.Errors().empty() ? "" : log.Errors()[0]);
    }
  }
}

// The header is read before decoding: a claim larger than the largest page we ship is refused
// without a single pixel being allocated.
TEST_F(AtlasPages, PagesLargerThanTheSettingAreRefusedBeforeDecoding) {
  struct Case {
    const char* what;
    uint32_t w, h;       // claimed; 0: the true size is kept
    const char* limit;   // sprites.maxPageSize; null: the shipped setting
    const char* error;   // empty: the page loads
  };
  const std::vector<Case> cases = {
      {"the true size", 0, 0, nullptr, ""},
      {"20000 x 20000", 20000, 20000, nullptr, "claims 20000 x 20000 pixels, outside 1..2048"},
      {"one pixel too wide", 2049, 18, nullptr, "claims 2049 x 18 pixels"},
      {"one pixel too high", 32, 2049, nullptr, "claims 32 x 2049 pixels"},
      {"4 billion wide", 4294967295u, 1, nullptr, "claims 4294967295 x 1 pixels"},
      {"no pixels", 0, 18, nullptr, "claims 0 x 18 pixels"},
      {"a lower limit", 0, 0, "16", "claims 32 x 18 pixels, outside 1..16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WritePage(R"({"red": [4, 4, 24, 10]})");
    if (c.w != 0 || c.h != 0) ClaimSize(c.w, c.h);
    if (c.limit != nullptr) engine::Settings::Set("sprites.maxPageSize", c.limit);
    engine::Log::ClearCaptured();
    const int pages = Reload();
    engine::Settings::Reset();
    const std::string error = c.error;
    if (error.empty()) {
      EXPECT_EQ(pages, 1);
      EXPECT_TRUE(log.Errors().empty());
    } else {
      EXPECT_EQ(pages, 0);
      EXPECT_EQ(log.Errors().size(), 1u);
      EXPECT_TRUE(log.Contains("image " + dir.File("page.png") + " " + error, engine::LogLevel::Error))
          << (log.Errors().empty() ? "" : log.Errors()[0]);
    }
  }
}

TEST_F(AtlasPages, AnImageThatIsNoPngIsRefused) {
  const std::vector<std::string> files = {"", "GIF89a, not a PNG at all", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDX00000000", 24)};
  for (const std::string& bytes : files) {
    SCOPED_TRACE(bytes.substr(0, 8));
    WritePage(R"({"red": [4, 4, 24, 10]})");
    std::ofstream(dir.File("page.png"), std::ios::binary) << bytes;
    engine::Log::ClearCaptured();
    EXPECT_EQ(Reload(), 0);
    EXPECT_TRUE(log.Contains("is refused: it", engine::LogLevel::Error)) << (log.Errors().empty() ? "" : log.Errors()[0]);
  }
}

// A resampled page keeps only its resampled pixels; a second scale reads the file again, and
// without the file the page stays at the scale it has, still drawn.
TEST_F(AtlasPages, AResampledPageIsReadAgainForANewScale) {
  struct Case {
    const char* what;
    bool fileKept;
    int w, h;  // the sprite's pixels on the page after the second scale
  };
  const std::vector<Case> cases = {{"the file is there", true, 48, 20}, {"the file is gone", false, 12, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WritePage(R"({"red": [4, 4, 24, 10]})");
    ASSERT_EQ(Reload(), 1);
    Sprites& atlases = frame->Atlases();
    atlases.PrescaleFor(0.5f);
    const SpriteRef* red = atlases.Find("red");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->rect.w, 12);
    if (!c.fileKept) std::filesystem::remove(dir.File("page.png"));
    engine::Log::ClearCaptured();
    atlases.PrescaleFor(2.0f);
    red = atlases.Find("red");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->rect.w, c.w);
    EXPECT_EQ(red->rect.h, c.h);
    EXPECT_EQ(log.Contains("cannot be read again for the new scale", engine::LogLevel::Error), !c.fileKept);
    const SDL_Surface* pixels = atlases.Pixels(*red);
    ASSERT_NE(pixels, nullptr);
    EXPECT_TRUE(Near(PixelAt(pixels, red->rect.x + red->rect.w / 2, red->rect.y + red->rect.h / 2), kRed));
    EXPECT_NE(atlases.Texture(*red), nullptr);
  }
}

}  // namespace
