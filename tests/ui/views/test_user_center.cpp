// The user centre tells the player who they are and when their record was last backed up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/widgets.h"
#include "player/save_backups.h"
#include "ui/views/views_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class UserCenter : public ViewsFixture {
 protected:
  void SetUp() override {
    ViewsFixture::SetUp();
    SaveBackups::Install(folder.string());
  }
  void TearDown() override {
    SaveBackups::Install({});
    ViewsFixture::TearDown();
  }

  UserCenterView& Show() {
    ui->ShowUI("ui_usercenter", {});
    Frames(1);
    return *Must(ViewAs<UserCenterView>("ui_usercenter"));
  }

  test_support::TempDir scratch{"usercenter"};
  fs::path folder = scratch / "backups";  // made by the backups themselves
};

TEST_F(UserCenter, ShowsThePlayerIdAndTheLastBackup) {
  Open();  // a new record: nothing loaded yet, so no backup
  UserCenterView* center = &Show();
  ASSERT_NE(center->Backup, nullptr);
  EXPECT_TRUE(Shown(center->Backup));
  EXPECT_EQ(center->Id->text(), Player().Id);
  EXPECT_EQ(center->Backup->text(), "尚无备份");

  SetNow("2026-05-05 08:30:00");
  Restart();  // the record loads: the day's backup
  center = &Show();
  EXPECT_EQ(center->Backup->text(), "上次备份：2026-05-05 08:30:00");
  EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
}

// A run whose record had to come from a backup (the store and its last good copy both lost) says
// which backup; the next run, on the record saved since, shows the last backup again.
TEST_F(UserCenter, ARunRestoredFromABackupSaysWhichBackup) {
  Open();
  SetNow("2026-05-05 08:30:00");
  Restart();  // the day's backup
  store.DeleteKey(DataManager::kPlayerKey);
  store.DeleteKey(DataManager::kPlayerBackupKey);

  SetNow("2026-05-06 09:00:00");
  Restart();
  EXPECT_FALSE(Player().IsNewPlayer);
  UserCenterView* center = &Show();
  EXPECT_EQ(center->Backup->text(), "存档已从备份恢复：2026-05-05 08:30:00");

  Restart();
  center = &Show();
  EXPECT_EQ(center->Backup->text(), "上次备份：2026-05-06 09:00:00");
}

}  // namespace
