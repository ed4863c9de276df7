// The service's replay in place: a run replayed in a warm process leaves its documents
// folder as it found it (the profile of a replay lives in memory).
#include <gtest/gtest.h>

#include "GameLaunch.h"
#include "Replay.h"
#include "engine/Files.h"

namespace {

using namespace gametest;

std::vector<std::string> filesUnder(const fs::path& dir) {
  std::vector<std::string> out;
  for (auto& f : fs::recursive_directory_iterator(dir))
    if (!f.is_directory()) out.push_back(f.path().lexically_relative(dir).string());
  return out;
}

TEST(ReplayInPlace, WritesNoProfileFile) {
  const fs::path docs = freshDocuments("online-replay");
  online::RunRecord run;
  run.build = online::buildId();
  run.seed = 1234;
  run.screenWidth = 720;
  run.screenHeight = 1280;
  run.hero = 1;
  run.swipe = false;
  for (int i = 0; i < online::kPoolSize; ++i) run.pool[i] = 2 + i;
  run.rewardedVideos = false;
  run.input = "30 touch began 160 100\n31 touch ended 160 100\n";
  {
    replay::Replayer r(BRAWLORIX_TEST_RESOURCES, docs.string());
    const replay::Result first = r.replay(run);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_GT(first.frames, 30);
    EXPECT_TRUE(filesUnder(docs).empty()) << filesUnder(docs).front();
    // The next replay starts from the same nothing and ends the same way.
    const replay::Result second = r.replay(run);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.score, first.score);
    EXPECT_EQ(second.frames, first.frames);
    EXPECT_TRUE(r.pristine()) << r.spoiled();
    EXPECT_TRUE(filesUnder(docs).empty());
  }
  eng::files::keepDocumentsInMemory(false);
  startup::shutdown();
  eng::app().shutdown();
  fs::remove_all(docs);
}

TEST(MemoryDocuments, ReadWriteRemoveAndExistStayInMemory) {
  const fs::path docs = freshDocuments("online-memory");
  eng::files::setDocumentsDir(docs);
  eng::files::keepDocumentsInMemory(true);
  EXPECT_FALSE(eng::files::readDocument("hits.data"));
  EXPECT_EQ(eng::files::readDocumentChecked("hits.data").status, eng::files::ReadStatus::Missing);
  ASSERT_TRUE(eng::files::writeDocument("hits.data", "12"));
  EXPECT_TRUE(eng::files::documentExists("hits.data"));
  EXPECT_EQ(eng::files::readDocument("hits.data").value_or(""), "12");
  EXPECT_TRUE(eng::files::readDocumentChecked("hits.data", 1).tooLarge);
  EXPECT_FALSE(eng::files::writeDocument("../escape", "x"));  // names are checked as on disk
  EXPECT_TRUE(filesUnder(docs).empty());
  EXPECT_TRUE(eng::files::removeDocument("hits.data"));
  EXPECT_FALSE(eng::files::documentExists("hits.data"));
  ASSERT_TRUE(eng::files::writeDocument("m.data", "3"));
  eng::files::keepDocumentsInMemory(false);  // back on the disk, and the table is gone
  EXPECT_FALSE(eng::files::documentExists("m.data"));
  ASSERT_TRUE(eng::files::writeDocument("m.data", "4"));
  EXPECT_EQ(filesUnder(docs), std::vector<std::string>{"m.data"});
  eng::files::setDocumentsDir({});
  fs::remove_all(docs);
}

}  // namespace
