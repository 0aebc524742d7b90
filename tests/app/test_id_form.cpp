// The real-name form as the player sees it, drawn off-screen at the window's 450 x 800 from its
// shipped layout: every sprite there, the texts drawn, and the prompts giving way to what is typed.
#include <gtest/gtest.h>

#include <memory>

#include "app/desktop/screenshot.h"
#include "engine/scene.h"
#include "frontend_support.h"
#include "support/game_fixture.h"
#include "ui/startup/id_page.h"

namespace {

using namespace frontend_test;

class IdFormShot : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    engine::Node* n = engine::SceneLoader::Load("startup/id_page");
    ASSERT_NE(n, nullptr);
    form = n->GetComponent<IdPage>();
    ASSERT_NE(form, nullptr);
    n->SetActive(true);
    form->onOpen(nullptr);
    frame = std::make_unique<OffscreenFrame>(450, 800);
    ASSERT_TRUE(frame->Ok());
  }

  int TextsDrawn() {
    frame->Render(engine_->Root());
    return frame->Draw().Stats().texts;
  }

  IdPage* form = nullptr;
  std::unique_ptr<OffscreenFrame> frame;
};

TEST_F(IdFormShot, TheFormDrawsWithItsPicturesAndTexts) {
  const int empty = TextsDrawn();
  EXPECT_EQ(frame->Draw().Stats().placeholders, 0) << "sprites the atlases lack";
  // Title, notice, two field titles, two prompts, the agreement link and the button's label.
  EXPECT_GE(empty, 8);

  form->txtName->SetText("李四");
  engine_->Tick(0.02f);
  EXPECT_FALSE(form->namePlaceholder->ActiveSelf());
  EXPECT_TRUE(form->idPlaceholder->ActiveSelf());

  form->btnXieyi->Click();
  EXPECT_GT(TextsDrawn(), empty) << "the agreement panel lies over the form";
  EXPECT_EQ(frame->Draw().Stats().placeholders, 0);
}

}  // namespace
