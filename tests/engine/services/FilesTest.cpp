#include "engine/Files.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/JsonStore.h"

namespace fs = std::filesystem;
namespace files = eng::files;
using nlohmann::json;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("brawlorix-files-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "docs" / "sub");
    fs::create_directories(root / "res" / "images");
    files::setDocumentsDir(root / "docs");
    files::setResourceDir(root / "res");
    eng::events().clear();
  }
  void TearDown() override {
    files::setWriteFault({});
    fs::remove_all(root);
  }
  // Every file in the documents folder (temporaries included), by name.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(root / "docs")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path root;
};

TEST_F(FilesTest, WriteReplacesTheFileAndReadsBack) {
  EXPECT_FALSE(files::readDocument("hits.data"));
  ASSERT_TRUE(files::writeDocument("hits.data", "12"));
  EXPECT_EQ(files::readDocument("hits.data"), "12");
  ASSERT_TRUE(files::writeDocument("hits.data", "7"));  // shorter text: no leftovers
  EXPECT_EQ(files::readDocument("hits.data"), "7");
  ASSERT_TRUE(files::writeDocument("hits.data", ""));
  EXPECT_EQ(files::readDocument("hits.data"), "");
  EXPECT_EQ(listing(), (std::vector<std::string>{"hits.data", "sub"}));
  EXPECT_FALSE(files::readDocument("sub"));  // a folder is no document
}

TEST_F(FilesTest, AFailedWriteAtAnyStageLeavesTheOldFileAndNoTemporary) {
  ASSERT_TRUE(files::writeDocument("highScore1.data", "41"));
  for (auto stage : {files::WriteStage::Open, files::WriteStage::Write, files::WriteStage::Sync,
                     files::WriteStage::Rename}) {
    files::setWriteFault([stage](files::WriteStage s) { return s == stage; });
    EXPECT_FALSE(files::writeDocument("highScore1.data", "99")) << int(stage);
    EXPECT_EQ(files::readDocument("highScore1.data"), "41") << int(stage);
    EXPECT_EQ(listing(), (std::vector<std::string>{"highScore1.data", "sub"})) << int(stage);
  }
  // Interrupted before the rename, a first write leaves no file at all.
  files::setWriteFault([](files::WriteStage s) { return s == files::WriteStage::Rename; });
  EXPECT_FALSE(files::writeDocument("m.data", "3"));
  EXPECT_FALSE(files::documentExists("m.data"));
  files::setWriteFault({});
  EXPECT_TRUE(files::writeDocument("highScore1.data", "99"));
  EXPECT_EQ(files::readDocument("highScore1.data"), "99");
}

TEST_F(FilesTest, NamesThatCouldLeaveTheFolderAreRefused) {
  std::ofstream(root / "x") << "outside";
  std::ofstream(root / "docs" / "sub" / "b") << "inside a folder";
  for (const std::string& name : std::vector<std::string>{"../x", "a/b", "sub/b", "/tmp/x", "..", ".", "", "a\\b", std::string("a\0b", 3)}) {
    EXPECT_FALSE(files::isPlainName(name)) << name;
    EXPECT_FALSE(files::writeDocument(name, "overwritten")) << name;
    EXPECT_FALSE(files::readDocument(name)) << name;
    EXPECT_FALSE(eng::jsonStore::save(json::array({1}), name)) << name;
  }
  EXPECT_EQ(files::readDocument("x"), std::nullopt);
  std::ifstream outside(root / "x");
  std::string text((std::istreambuf_iterator<char>(outside)), {});
  EXPECT_EQ(text, "outside");
  EXPECT_EQ(listing(), (std::vector<std::string>{"sub"}));
  EXPECT_FALSE(eng::events().ofType("file").empty());
}

TEST_F(FilesTest, ResourcesReadByRelativePathInsideTheirFolderOnly) {
  std::ofstream(root / "res" / "images" / "a.txt") << "pixels";
  std::ofstream(root / "secret") << "no";
  EXPECT_EQ(files::readResource("images/a.txt"), "pixels");
  EXPECT_FALSE(files::readResource("images/missing.txt"));
  for (const char* bad : {"../secret", "images/../../secret", "/etc/passwd", "images//a.txt", ""})
    EXPECT_FALSE(files::resourcePath(bad)) << bad;
}

TEST_F(FilesTest, WithoutFoldersOfTheirOwnFilesUseTheAppsPaths) {
  auto saved = eng::paths();
  eng::paths().documents = (root / "sub").string();
  eng::paths().resources = (root / "res" / "images").string();
  files::setDocumentsDir({});
  files::setResourceDir({});
  std::ofstream(root / "res" / "images" / "b.txt") << "b";
  EXPECT_TRUE(files::writeDocument("selectedArena.data", "2"));
  EXPECT_TRUE(fs::exists(root / "sub" / "selectedArena.data"));
  EXPECT_EQ(files::readResource("b.txt"), "b");
  eng::paths() = saved;
}

TEST_F(FilesTest, StoreRoundTripsArraysAndObjects) {
  json flags = json::array({1, 0, 0, 1, 0});
  json controls = {{"swipe", 1}};
  json defSet = {{"adCounter", 3}, {"appID", 0}, {"nested", {{"list", {3, 2, 1}}}}};
  ASSERT_TRUE(eng::jsonStore::save(flags, "boughtCharacters.json"));
  ASSERT_TRUE(eng::jsonStore::save(controls, "controls.json"));
  ASSERT_TRUE(eng::jsonStore::save(defSet, "defSet.json"));
  EXPECT_EQ(eng::jsonStore::load("boughtCharacters.json"), flags);
  EXPECT_EQ(eng::jsonStore::load("controls.json"), controls);
  EXPECT_EQ(eng::jsonStore::load("defSet.json"), defSet);
  // Saving again replaces the whole value.
  ASSERT_TRUE(eng::jsonStore::save(json::array({1}), "boughtCharacters.json"));
  EXPECT_EQ(eng::jsonStore::load("boughtCharacters.json"), json::array({1}));
}

TEST_F(FilesTest, StoreGivesNothingForAMissingOrBrokenFile) {
  EXPECT_EQ(eng::jsonStore::load("boughtArenas.json"), std::nullopt);
  EXPECT_TRUE(eng::events().ofType("console").empty());  // a missing file is no error

  for (const char* broken : {"[1, 1, 0", "", "{\"swipe\": }", "\x01\x02garbage"}) {
    eng::events().clear();
    ASSERT_TRUE(files::writeDocument("boughtArenas.json", broken));
    EXPECT_EQ(eng::jsonStore::load("boughtArenas.json"), std::nullopt) << broken;
    auto lines = eng::events().ofType("console");
    ASSERT_EQ(lines.size(), 1u) << broken;
    EXPECT_NE(lines[0].dump().find("boughtArenas.json"), std::string::npos);
  }
}

}  // namespace
