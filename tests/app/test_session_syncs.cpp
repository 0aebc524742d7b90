// A headless run on a folder of its own, removed when it ends, syncs none of its stores (the
// record, its last good copy, the embedded server's database); a run on a data directory the
// player keeps syncs them as ever.
#include <gtest/gtest.h>

#include <string>

#include "app/headless/headless.h"
#include "frontend_support.h"
#include "support/sync_counting_vfs.h"

namespace {

using namespace frontend_test;

TEST(SessionSyncs, OnlyAFolderOfTheRunsOwnGoesUnsynced) {
  struct Case {
    const char* name;
    bool ownFolder;
    bool syncs;
  };
  for (const Case& c : {Case{"a folder of the run's own", true, false}, Case{"the player's data directory", false, true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir("session-syncs");
    HeadlessOptions run;
    if (!c.ownFolder) run.dataDir = dir.Path();
    run.forSeconds = 1;
    SyncCountingVfs vfs;
    ASSERT_EQ(RunHeadless(run), 0);
    if (c.syncs) EXPECT_GT(vfs.Syncs(), 0);
    else EXPECT_EQ(vfs.Syncs(), 0);
  }
}

}  // namespace
