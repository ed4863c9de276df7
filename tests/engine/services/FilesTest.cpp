/*
 * Exercises document writes and reads, resource lookup, the JSON store on top of them, and the
 * choice of the per-user folder, against real files in a scratch folder. The documents and
 * resource folders, the injected write fault, the app paths and the event log are shared by the
 * whole process, so the fixture sets up the folders and empties the log before a test body runs,
 * and clears the fault after it. Failures are produced in two ways: by a fault callback that makes
 * a chosen write stage fail, and by real obstacles such as a folder standing where a file belongs.
 * A test that changes the app paths or the environment puts them back itself.
 */
#include "engine/Files.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/JsonStore.h"
#include "../../Scratch.h"

namespace fs = std::filesystem;
namespace files = eng::files;
using nlohmann::json;

namespace {

// Reads straight from disk, past the code under test, so paths outside the configured documents
// folder can be checked. A file that cannot be opened gives the same empty string as an empty
// file.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Gives each test its own folder tree, with docs and res as the configured roots. Files placed
// directly in root lie outside both, which the path tests use to show that nothing escapes.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep tests running in parallel processes out of
    // each other's folders.
    root = testscratch::root() / ("brawlorix-files-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left this folder behind, and its files would upset
    // the exact listings.
    fs::remove_all(root);
    // The folder sub is there from the start, so it appears in the expected listings and serves as
    // an entry that exists but is no document.
    fs::create_directories(root / "docs" / "sub");
    fs::create_directories(root / "res" / "images");
    files::setDocumentsDir(root / "docs");
    files::setResourceDir(root / "res");
    eng::events().clear();
  }
  void TearDown() override {
    // The fault outlives the test object. Clearing it here also covers a test that a failed ASSERT
    // ended early; otherwise the next test's writes would fail.
    files::setWriteFault({});
    fs::remove_all(root);
  }
  // Every file in the documents folder (temporaries included), by name.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(root / "docs")) names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to compare with a fixed
    // list.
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
  // An empty document still counts as present: it reads back as an empty string, whereas the
  // missing file above gave no value.
  ASSERT_TRUE(files::writeDocument("hits.data", ""));
  EXPECT_EQ(files::readDocument("hits.data"), "");
  EXPECT_EQ(listing(), (std::vector<std::string>{"hits.data", "sub"}));
  EXPECT_FALSE(files::readDocument("sub"));  // a folder is no document
}

// The folder sync is absent from these stages because it runs after the rename, when the new text
// has already replaced the old and "41" could no longer be read back.
TEST_F(FilesTest, AFailedWriteAtAnyStageLeavesTheOldFileAndNoTemporary) {
  ASSERT_TRUE(files::writeDocument("highScore1.data", "41"));
  for (auto stage : {files::WriteStage::Open, files::WriteStage::Write, files::WriteStage::Sync,
                     files::WriteStage::Rename}) {
    // Only the chosen stage fails, so the write runs normally up to that point and has to clean up
    // whatever it made by then.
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
  // The explicit length 3 keeps the zero byte inside the last name. Built from a plain C string it
  // would end at that byte and become "a", an acceptable name.
  for (const std::string& name : std::vector<std::string>{"../x", "a/b", "sub/b", "/tmp/x", "..", ".", "", "a\\b", std::string("a\0b", 3)}) {
    EXPECT_FALSE(files::isPlainName(name)) << name;
    EXPECT_FALSE(files::writeDocument(name, "overwritten")) << name;
    EXPECT_FALSE(files::readDocument(name)) << name;
    EXPECT_FALSE(eng::jsonStore::save(json::array({1}), name)) << name;
  }
  // A file called x does exist, but one level above docs. The name is plain, so the lookup runs
  // and finds nothing inside the folder.
  EXPECT_EQ(files::readDocument("x"), std::nullopt);
  std::ifstream outside(root / "x");
  std::string text((std::istreambuf_iterator<char>(outside)), {});
  EXPECT_EQ(text, "outside");
  EXPECT_EQ(listing(), (std::vector<std::string>{"sub"}));
  EXPECT_FALSE(eng::events().ofType("file").empty());
}

// Unlike document names, resource paths may contain subfolders. They are judged by their parts,
// not by where they end up: "images//a.txt" is refused for its empty part, although the system
// would resolve it to the existing file.
TEST_F(FilesTest, ResourcesReadByRelativePathInsideTheirFolderOnly) {
  std::ofstream(root / "res" / "images" / "a.txt") << "pixels";
  std::ofstream(root / "secret") << "no";
  EXPECT_EQ(files::readResource("images/a.txt"), "pixels");
  EXPECT_FALSE(files::readResource("images/missing.txt"));
  for (const char* bad : {"../secret", "images/../../secret", "/etc/passwd", "images//a.txt", ""})
    EXPECT_FALSE(files::resourcePath(bad)) << bad;
}

TEST_F(FilesTest, WithoutFoldersOfTheirOwnFilesUseTheAppsPaths) {
  // The app paths are changed in place, so a copy is kept for the end. The checks between use
  // EXPECT, which carries on after a failure, so the restoring line is still reached.
  auto saved = eng::paths();
  eng::paths().documents = (root / "sub").string();
  eng::paths().resources = (root / "res" / "images").string();
  // An empty path drops the folder set by SetUp and makes lookups fall back to the app paths.
  // Nothing has created root / "sub" yet, so the write below also has to make it.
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
  // In nlohmann::json a brace list made up only of pairs that start with a string becomes an
  // object, so this is {"swipe": 1}, while a list such as {3, 2, 1} stays an array.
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
    // Emptied on each pass so that the count of one below covers this broken text alone. An empty
    // file counts as broken too, not as missing.
    eng::events().clear();
    ASSERT_TRUE(files::writeDocument("boughtArenas.json", broken));
    EXPECT_EQ(eng::jsonStore::load("boughtArenas.json"), std::nullopt) << broken;
    auto lines = eng::events().ofType("console");
    ASSERT_EQ(lines.size(), 1u) << broken;
    EXPECT_NE(lines[0].dump().find("boughtArenas.json"), std::string::npos);
  }
}

}  // namespace

namespace {

// Each stage must report its own reason, since the error text is what tells a caller a full disk
// from a failed rename.
TEST_F(FilesTest, AFailedWriteSaysWhy) {
  using S = files::WriteStage;
  struct Case {
    S stage;
    const char* says;
  };
  for (Case c : {Case{S::Open, "cannot create"}, Case{S::Write, "No space left"}, Case{S::Sync, "cannot sync"},
                 Case{S::Rename, "cannot rename"}, Case{S::SyncFolder, "cannot sync the folder"}}) {
    // The lambda holds c by reference, so it must not be called once its pass is over. The next
    // pass replaces it, and the reset after the loop drops the last one before another write.
    files::setWriteFault([&](S s) { return s == c.stage; });
    auto r = files::writeDocument("hits.data", "5");
    EXPECT_FALSE(r.ok) << c.says;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
  }
  files::setWriteFault({});
  // The file has to go first, because create_directories cannot make a folder where a regular file
  // stands.
  fs::remove(root / "docs" / "hits.data");  // the folder sync failed after the rename
  // Real failures, even for root: a folder where the file should be, a file where the
  // documents folder should be.
  fs::create_directories(root / "docs" / "hits.data");
  auto r = files::writeDocument("hits.data", "5");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(listing(), (std::vector<std::string>{"hits.data", "sub"}));  // no temporary left
  std::ofstream(root / "plain") << "x";
  // The parent, plain, is a regular file, so the missing docs folder cannot be created beneath it
  // and the write fails before any document exists.
  files::setDocumentsDir(root / "plain" / "docs");
  r = files::writeDocument("m.data", "1");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  files::setDocumentsDir(root / "docs");
  r = files::writeDocument("m.data", "1");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.error, "");
}

TEST_F(FilesTest, ACheckedReadTellsAMissingFileFromOneThatCannotBeRead) {
  EXPECT_EQ(files::readDocumentChecked("hits.data").status, files::ReadStatus::Missing);
  ASSERT_TRUE(files::writeDocument("hits.data", "12"));
  auto ok = files::readDocumentChecked("hits.data");
  EXPECT_EQ(ok.status, files::ReadStatus::Ok);
  EXPECT_EQ(ok.text, "12");
  auto folder = files::readDocumentChecked("sub");
  EXPECT_EQ(folder.status, files::ReadStatus::Failed);
  EXPECT_FALSE(folder.error.empty());
  // A refused name counts as Failed, not Missing, so a caller cannot mistake it for a document
  // that was never saved.
  EXPECT_EQ(files::readDocumentChecked("../x").status, files::ReadStatus::Failed);
  if (::geteuid() != 0) {  // root reads anything
    // TearDown can still delete this file, since removing an entry depends on the permissions of
    // its folder, not on its own.
    fs::permissions(root / "docs" / "hits.data", fs::perms::none);
    EXPECT_EQ(files::readDocumentChecked("hits.data").status, files::ReadStatus::Failed);
  }
}

TEST_F(FilesTest, CreatingFoldersMakesEveryMissingOneAndRefusesAFileInTheWay) {
  EXPECT_TRUE(files::createFolder(root / "a" / "b" / "c"));
  EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "c"));
  EXPECT_TRUE(files::createFolder(root / "a" / "b" / "c"));  // already there
  std::ofstream(root / "file") << "x";
  std::string why;
  EXPECT_FALSE(files::createFolder(root / "file", &why));
  EXPECT_FALSE(why.empty());
  // The reason argument is optional. Here the obstacle is a parent, not the last part of the path.
  EXPECT_FALSE(files::createFolder(root / "file" / "below"));
  // A write makes its documents folder when it is missing.
  files::setDocumentsDir(root / "new" / "docs");
  EXPECT_TRUE(files::writeDocument("m.data", "2"));
  EXPECT_EQ(files::readDocument("m.data"), "2");
}

// A temporary is recognised as a dot, a known document name, another dot and exactly six letters
// or digits. Ab12Cd and 000000 fit, which gives the 2 removed; Ab12C is one short, Ab-2Cd contains
// a hyphen, and other.json is not among the names passed in.
TEST_F(FilesTest, StaleTemporariesOfKnownFilesAreRemovedAndNothingElse) {
  for (const char* f : {".hits.data.Ab12Cd", ".m.data.000000", ".hits.data.Ab12C", ".other.json.Ab12Cd",
                        ".hits.data.Ab-2Cd", "hits.data", "notes.txt"})
    std::ofstream(root / "docs" / f) << "x";
  fs::create_directories(root / "docs" / ".boughtArenas.json.zzzzzz");  // a folder: left alone
  EXPECT_EQ(files::removeStaleTemporaries({"hits.data", "m.data", "boughtArenas.json"}), 2);
  EXPECT_EQ(listing(), (std::vector<std::string>{".boughtArenas.json.zzzzzz", ".hits.data.Ab-2Cd", ".hits.data.Ab12C",
                                                 ".other.json.Ab12Cd", "hits.data", "notes.txt", "sub"}));
}

TEST_F(FilesTest, OutsideJsonIsParsedOnlyWithinItsLimits) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  struct Case {
    std::string text;
    bool parses;
    const char* problem;
  };
  // Size takes precedence over depth: 150000 levels make over 300000 bytes and are reported as too
  // large, while 3000 levels take only about 6000 bytes and are reported as too deep. Exactly 16
  // levels still parse.
  const Case cases[] = {
      {nested(16), true, ""},
      {nested(17), false, "nested deeper than 16"},
      {"{\"swipe\":1,\"x\":" + nested(150000) + "}", false, "larger than 65536 bytes"},
      {"{\"swipe\":1,\"x\":" + nested(3000) + "}", false, "nested deeper than 16"},
      {"[\"" + std::string(100, '[') + "\"]", true, ""},  // brackets inside a string are text
      {"[\"\\\"" + std::string(100, '{') + "\"]", true, ""},  // after an escaped quote too
      {"[" + std::string(70000, ' ') + "1]", false, "larger than 65536 bytes"},
      {"[1, 2", false, "not valid JSON"},
      {"", false, "not valid JSON"},
      {"7", true, ""},
  };
  for (const Case& c : cases) {
    auto p = eng::jsonStore::parseBounded(c.text);
    EXPECT_EQ(p.value.has_value(), c.parses) << c.text.substr(0, 40);
    EXPECT_NE(p.problem.find(c.problem), std::string::npos) << p.problem;
  }
  // The text is 5 bytes long, one over the limit given here, though its two levels are well within
  // the depth.
  auto small = eng::jsonStore::parseBounded("[[1]]", {.maxBytes = 4, .maxDepth = 16});
  EXPECT_FALSE(small.value);
}

// Callers need the four outcomes apart, because load turns the first three into the same empty
// result.
TEST_F(FilesTest, AStoreReadTellsMissingUnreadableBrokenAndGood) {
  using L = eng::jsonStore::LoadStatus;
  EXPECT_EQ(eng::jsonStore::read("controls.json").status, L::Missing);
  fs::create_directories(root / "docs" / "controls.json");
  auto unreadable = eng::jsonStore::read("controls.json");
  EXPECT_EQ(unreadable.status, L::Unreadable);
  EXPECT_FALSE(unreadable.error.empty());
  EXPECT_EQ(eng::jsonStore::load("controls.json"), std::nullopt);
  fs::remove(root / "docs" / "controls.json");
  // Forty arrays inside one object make 41 levels, past the 16 that parseBounded accepts by
  // default, so well-formed JSON still comes back as Broken.
  ASSERT_TRUE(files::writeDocument("controls.json", "{\"swipe\":" + std::string(40, '[') + "1" + std::string(40, ']') + "}"));
  eng::events().clear();
  EXPECT_EQ(eng::jsonStore::read("controls.json").status, L::Broken);
  ASSERT_EQ(eng::events().ofType("console").size(), 1u);
  EXPECT_NE(eng::events().ofType("console")[0].dump().find("controls.json"), std::string::npos);
  // A file over the limit is refused without being read.
  ASSERT_TRUE(files::writeDocument("controls.json", "[" + std::string(70000, ' ') + "1]"));
  auto big = eng::jsonStore::read("controls.json");
  EXPECT_EQ(big.status, L::Broken);
  EXPECT_NE(big.error.find("larger than"), std::string::npos);
  // At this level an oversized file is not a read failure: the status stays Ok, with tooLarge set
  // and no text. A caller must look at tooLarge before taking the empty text as the content; the
  // store reports the same file as Broken.
  auto raw = files::readDocumentChecked("controls.json", 1000);
  EXPECT_EQ(raw.status, files::ReadStatus::Ok);
  EXPECT_TRUE(raw.tooLarge);
  EXPECT_TRUE(raw.text.empty());
  ASSERT_TRUE(eng::jsonStore::save(json{{"swipe", 0}}, "controls.json"));
  auto good = eng::jsonStore::read("controls.json");
  EXPECT_EQ(good.status, L::Ok);
  EXPECT_EQ(good.value, (json{{"swipe", 0}}));
}

}  // namespace

namespace {

// One spelling of the per-user folder for ever; saves left in the capitalised one that some
// builds used move over once, into an empty folder.
TEST_F(FilesTest, ThePerUserFolderHasOneSpellingAndTakesOverOldSaves) {
  const char* before = std::getenv("XDG_DATA_HOME");
  // Copied because setenv may invalidate the pointer that getenv returned. Afterwards the pointer
  // serves only to tell whether the variable was set at all.
  std::string saved = before ? before : "";
  setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
  fs::create_directories(root / "share" / "Vennoral" / "Brawlorix");
  std::ofstream(root / "share" / "Vennoral" / "Brawlorix" / "hits.data") << "98508";
  std::string dir = eng::defaultDocumentsDir();
  // Joining an empty part adds a trailing separator, and path comparison takes it into account, so
  // the returned folder has to end with one.
  EXPECT_EQ(fs::path(dir), root / "share" / "vennoral" / "brawlorix" / "");
  EXPECT_EQ(readFile(root / "share" / "vennoral" / "brawlorix" / "hits.data"), "98508");
  // Once the folder holds saves, nothing moves again.
  fs::create_directories(root / "share" / "Vennoral" / "Brawlorix");
  std::ofstream(root / "share" / "Vennoral" / "Brawlorix" / "hits.data") << "1";
  // Called only for its effect on disk: the lower-case folder already holds hits.data, so the "1"
  // must not replace it.
  eng::defaultDocumentsDir();
  EXPECT_EQ(readFile(root / "share" / "vennoral" / "brawlorix" / "hits.data"), "98508");
  // A variable that was unset before is removed, not set to an empty string, so later code sees
  // the same environment as at the start.
  if (before) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

}  // namespace
