// Recordings: a session recorded as it is played replays to the same event log; damaged or
// foreign files are refused with a reason.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <tuple>

#include "Headless.h"
#include "engine/Recording.h"

#ifdef BRAWLORIX_EXE
#include "../../RunGame.h"

namespace {
using testexe::Run;
using testexe::runGame;

std::string hashIn(const std::string& out, const std::string& prefix) {
  auto at = out.find(prefix);
  if (at == std::string::npos) return "";
  auto h = out.find("hash ", at);
  return h == std::string::npos ? "" : out.substr(h + 5, 16);
}
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

// The recording starts from a profile of its own (tap controls): the replay, in a fresh
// folder, starts from the same one and gives the same log.
TEST(Record, AHeadlessSessionReplaysToTheSameHash) {
  auto dir = coretest::scratch("record");
  std::filesystem::create_directories(dir / "docs");
  std::ofstream(dir / "docs" / "controls.json") << "{\"swipe\":0}";
  std::ofstream(dir / "s.txt") << "20 tap 110 409\n90 tap 160 200\n150 key down left\n151 key up left\n";
  auto rec = runGame("--headless --frames 400 --documents " + (dir / "docs").string() + " --script " +
                     (dir / "s.txt").string() + " --record " + (dir / "rec.txt").string());
  ASSERT_EQ(rec.rc, 0) << rec.out;
  std::string recorded = hashIn(rec.out, "recorded ");
  ASSERT_EQ(recorded.size(), 16u) << rec.out;
  std::string file = slurp(dir / "rec.txt");
  EXPECT_NE(file.find("# file controls.json \"{\\\"swipe\\\":0}\""), std::string::npos) << file;
  EXPECT_NE(file.find("\n150 key down left\n"), std::string::npos);
  EXPECT_NE(file.find("\n400 quit\n"), std::string::npos);

  auto rep = runGame("--headless --replay " + (dir / "rec.txt").string());
  ASSERT_EQ(rep.rc, 0) << rep.out;
  EXPECT_EQ(hashIn(rep.out, "replay: "), recorded);
  EXPECT_NE(rep.out.find("(as recorded)"), std::string::npos);
  // Without its profile the same inputs give another session, and the replay says so.
  std::string noProfile = file;
  auto at = noProfile.find("# file controls.json");
  noProfile.erase(at, noProfile.find('\n', at) + 1 - at);
  auto end = noProfile.rfind("# end ");
  noProfile = noProfile.substr(0, end) + "# end " + eng::hex64(eng::fnv1a(eng::kFnvOffset, noProfile.substr(0, end))) + "\n";
  std::ofstream(dir / "other.txt") << noProfile;
  auto other = runGame("--headless --replay " + (dir / "other.txt").string());
  EXPECT_EQ(other.rc, 3) << other.out;
  EXPECT_NE(other.out.find("they differ"), std::string::npos) << other.out;
  std::filesystem::remove_all(dir);
}

TEST(Record, DamagedOrForeignFilesAreRefusedWithAReason) {
  auto dir = coretest::scratch("damaged");
  std::ofstream(dir / "s.txt") << "20 tap 110 409\n";
  ASSERT_EQ(runGame("--headless --frames 60 --documents " + (dir / "docs").string() + " --script " +
                    (dir / "s.txt").string() + " --record " + (dir / "rec.txt").string())
                .rc,
            0);
  std::string good = slurp(dir / "rec.txt");
  std::string flipped = good;
  flipped[flipped.find("tap") == std::string::npos ? flipped.find("touch began 110") + 12 : 0] = '9';
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  } cases[] = {
      {"foreign", "20 tap 1 2\n", "not a Brawlorix recording"},
      {"version", "# brawlorix recording 2\n" + good.substr(good.find('\n') + 1), "version 2"},
      {"changed", flipped, "check sum does not match"},
      {"cut", good.substr(0, good.find("# events")), "stops before its end line"},
      {"empty", "", "not a Brawlorix recording"},
  };
  for (auto& c : cases) {
    std::ofstream(dir / c.name, std::ios::binary) << c.text;
    auto r = runGame("--headless --replay " + (dir / c.name).string());
    EXPECT_NE(r.rc, 0) << c.name;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << ": " << r.out;
  }
  auto d = runGame("--headless --replay " + dir.string());
  EXPECT_NE(d.rc, 0);
  EXPECT_NE(d.out.find("is a directory"), std::string::npos) << d.out;
  // A device without an end is read no further than a recording can be long.
  auto z = runGame("--headless --replay /dev/zero");
  EXPECT_NE(z.rc, 0);
  EXPECT_NE(z.out.find("larger than"), std::string::npos) << z.out;
  // What no real run records: a last frame past a day of play, a screen past 8192.
  auto resum = [](std::string t) {
    auto end = t.rfind("# end ");
    return t.substr(0, end) + "# end " + eng::hex64(eng::fnv1a(eng::kFnvOffset, t.substr(0, end))) + "\n";
  };
  std::string endless = good, huge = good;
  endless.replace(endless.find("\n60 quit\n"), 9, "\n1000000000 quit\n");
  huge.replace(huge.find("# screen 1080x1920"), 18, "# screen 16384x16384");
  for (auto& [name, text, says] : {std::tuple{"endless", resum(endless), "last frame"}, {"huge", resum(huge), "bad screen"}}) {
    std::ofstream(dir / name, std::ios::binary) << text;
    auto r = runGame("--headless --replay " + (dir / name).string());
    EXPECT_NE(r.rc, 0) << name;
    EXPECT_NE(r.out.find(says), std::string::npos) << name << ": " << r.out;
  }
  std::filesystem::remove_all(dir);
}

// The ad settings the environment gives are part of the run: a recording holds them as
// options, so its replay plays with them wherever it runs.
TEST(Record, TheAdSettingsOfTheEnvironmentAreRecorded) {
  auto dir = coretest::scratch("adsenv");
  std::ofstream(dir / "s.txt") << "20 tap 110 409\n";
  setenv("BRAWLORIX_INTERSTITIALS", "0", 1);
  setenv("BRAWLORIX_REWARDED_VIDEOS", "yes", 1);
  auto rec = runGame("--headless --frames 60 --documents " + (dir / "docs").string() + " --script " +
                     (dir / "s.txt").string() + " --record " + (dir / "rec.txt").string());
  unsetenv("BRAWLORIX_INTERSTITIALS");
  unsetenv("BRAWLORIX_REWARDED_VIDEOS");
  ASSERT_EQ(rec.rc, 0) << rec.out;
  std::string file = slurp(dir / "rec.txt");
  EXPECT_NE(file.find("# option --interstitials off\n"), std::string::npos) << file.substr(0, 400);
  EXPECT_NE(file.find("# option --rewarded-videos on\n"), std::string::npos);
  auto rep = runGame("--headless --replay " + (dir / "rec.txt").string());
  EXPECT_EQ(rep.rc, 0) << rep.out;
  EXPECT_NE(rep.out.find("(as recorded)"), std::string::npos) << rep.out;
  std::filesystem::remove_all(dir);
}

// A recording made in a window, where a shown house ad closes by the player's touch, replays
// headless as recorded: in a window the recording says so (--ads-close touch), and the replay
// closes the ad at the recorded touch, not after --ad-frames as a headless run would.
TEST(Record, AHouseAdClosedByATouchReplaysHeadlessAsRecorded) {
  auto dir = coretest::scratch("adtouch");
  // Play, lose at once (the first run end shows an interstitial), touch its close button.
  std::ofstream(dir / "s.txt") << "60 tap 90 408.9\n1000 tap 292 30\n";
  if (std::getenv("DISPLAY")) {  // a window plays until the player leaves: SIGTERM after a moment ends it
    const std::string cmd = "timeout -s TERM 2 " + std::string(BRAWLORIX_EXE) + " --documents " + (dir / "wdocs").string() +
                            " --record " + (dir / "win.txt").string() + " >/dev/null 2>&1";
    (void)std::system(cmd.c_str());
    EXPECT_NE(slurp(dir / "win.txt").find("# option --ads-close touch\n"), std::string::npos);
  }
  auto closedAt = [](const std::filesystem::path& events) {
    std::ifstream in(events);
    for (std::string line; std::getline(in, line);)
      if (line.find("\"phase\":\"closed\"") != std::string::npos && line.find("interstitial") != std::string::npos)
        return std::stol(line.substr(line.find("\"frame\":") + 8));
    return -1L;
  };
  auto rec = runGame("--headless --frames 1300 --seed 7 --ads unloaded --ads-close touch --documents " +
                     (dir / "docs").string() + " --script " + (dir / "s.txt").string() + " --events " +
                     (dir / "rec.jsonl").string() + " --record " + (dir / "rec.txt").string());
  ASSERT_EQ(rec.rc, 0) << rec.out;
  EXPECT_EQ(closedAt(dir / "rec.jsonl"), 1001);
  auto rep = runGame("--headless --replay " + (dir / "rec.txt").string() + " --events " + (dir / "rep.jsonl").string());
  EXPECT_EQ(rep.rc, 0) << rep.out;
  EXPECT_NE(rep.out.find("(as recorded)"), std::string::npos) << rep.out;
  EXPECT_EQ(closedAt(dir / "rep.jsonl"), 1001);
  std::filesystem::remove_all(dir);
}

// A replay ended by SIGTERM or SIGINT leaves no temporary documents folder behind and says it
// did not finish (128 + the signal).
TEST(Record, AReplayEndedByASignalLeavesNoFolderBehind) {
  auto dir = coretest::scratch("signal");
  std::filesystem::create_directories(dir / "tmp");
  std::ofstream(dir / "s.txt") << "20 tap 110 409\n";
  ASSERT_EQ(runGame("--headless --frames 60 --documents " + (dir / "docs").string() + " --script " +
                    (dir / "s.txt").string() + " --record " + (dir / "rec.txt").string())
                .rc,
            0);
  std::string t = slurp(dir / "rec.txt");
  t.replace(t.find("\n60 quit\n"), 9, "\n5000000 quit\n");
  auto end = t.rfind("# end ");
  t = t.substr(0, end) + "# end " + eng::hex64(eng::fnv1a(eng::kFnvOffset, t.substr(0, end))) + "\n";
  std::ofstream(dir / "long.txt", std::ios::binary) << t;
  for (int sig : {SIGTERM, SIGINT}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("TMPDIR", (dir / "tmp").c_str(), 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(BRAWLORIX_EXE, BRAWLORIX_EXE, "--headless", "--replay", (dir / "long.txt").c_str(), static_cast<char*>(nullptr));
      _exit(91);
    }
    // Until the replay's folder is there, then the signal.
    for (int i = 0; i < 500 && std::filesystem::is_empty(dir / "tmp"); ++i) usleep(10000);
    EXPECT_FALSE(std::filesystem::is_empty(dir / "tmp"));
    usleep(100000);
    kill(child, sig);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << sig;
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp")) << sig;
  }
  std::filesystem::remove_all(dir);
}

// A process forked from the game while it records (an alert's message box is one) ends on
// SIGTERM as any program does, instead of keeping the handler with which the game finishes its
// recording (in the child nothing would ever act on it).
struct ForkedFromTheGame : coretest::Headless {};
TEST_F(ForkedFromTheGame, EndsOnSigterm) {
  opts.record = (dir / "rec.txt").string();
  start();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)!write(ready[1], "x", 1);  // past fork(): whatever resets the child's handlers has run
    sleep(20);  // a handler that only takes note ends the sleep early, and the child exits 0
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "the child ended with status " << status;
  close(ready[0]);
  close(ready[1]);
  std::signal(SIGINT, SIG_DFL);  // this test process again
  std::signal(SIGTERM, SIG_DFL);
}

// Any document a run reads goes in whole, bytes that are not UTF-8 included (a broken number
// file, a screenshot); the online identity and outbox never do; a copy with CRLF line ends
// replays as the original.
TEST(Record, DocumentsOfAnyBytesButNoSecretReplayAsRecorded) {
  auto dir = coretest::scratch("bytes");
  std::filesystem::create_directories(dir / "docs");
  std::ofstream(dir / "docs" / "hits.data", std::ios::binary) << "\xff";
  std::ofstream(dir / "docs" / "shot.png", std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\xfe", 11);
  std::ofstream(dir / "docs" / "leaderboardPlayer.json") << R"({"id":"p1","secret":"s3cr3t-value"})";
  std::ofstream(dir / "docs" / "leaderboardOutbox.json") << "[]";
  std::ofstream(dir / "s.txt") << "20 tap 110 409\n";
  auto rec = runGame("--headless --frames 200 --documents " + (dir / "docs").string() + " --script " +
                     (dir / "s.txt").string() + " --record " + (dir / "rec.txt").string());
  ASSERT_EQ(rec.rc, 0) << rec.out;
  std::string file = slurp(dir / "rec.txt");
  EXPECT_NE(file.find("# bytes hits.data ff\n"), std::string::npos) << file.substr(0, 2000);
  EXPECT_NE(file.find("# bytes shot.png 89504e470d0a1a0a0000fe\n"), std::string::npos);
  EXPECT_EQ(file.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(file.find("leaderboardOutbox"), std::string::npos);
  auto recorded = hashIn(rec.out, "recorded ");
  auto rep = runGame("--headless --replay " + (dir / "rec.txt").string());
  EXPECT_EQ(rep.rc, 0) << rep.out;
  EXPECT_EQ(hashIn(rep.out, "replay: "), recorded) << rep.out;
  std::string crlf;
  for (char c : file) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::ofstream(dir / "crlf.txt", std::ios::binary) << crlf;
  auto rep2 = runGame("--headless --replay " + (dir / "crlf.txt").string());
  EXPECT_EQ(rep2.rc, 0) << rep2.out;
  EXPECT_NE(rep2.out.find("(as recorded)"), std::string::npos) << rep2.out;
  std::filesystem::remove_all(dir);
}

// A run that could not do what it was asked ends with a failing status and a line saying why,
// never 0: outputs that cannot be written, script lines that do not parse, an option past what
// a run can use, an empty documents folder (which would otherwise mean the real one). The help
// names the recording options.
TEST(Harness, WhatCannotBeDoneEndsWithAFailingStatusAndAReason) {
  auto dir = coretest::scratch("fails");
  std::ofstream(dir / "s.txt") << "20 tap 110 409\nnonsense here\n";
  const std::string run = "--headless --frames 30 --documents " + (dir / "docs").string() + " ";
  const std::string nowhere = (dir / "no-such-folder").string();
  struct Case {
    const char* name;
    std::string args;
    const char* says;
  } cases[] = {
      {"events on a full disk", run + "--events /dev/full", "could not write the event log"},
      {"a recording on a full disk", run + "--record /dev/full", "could not finish the recording"},
      {"a screenshot into no folder", run + "--screenshot 10:" + nowhere + "/x.png", "screenshot: cannot write"},
      {"a dump into no folder", run + "--dump 10:" + nowhere + "/x.json", "dump: cannot write"},
      {"script lines that do not parse", run + "--script " + (dir / "s.txt").string(), "do not parse"},
      {"ad frames past any run", run + "--ad-frames 99999999999999", "--ad-frames"},
      {"an empty documents folder", "--headless --frames 30 --documents ''", "--documents"},
  };
  for (auto& c : cases) {
    auto r = runGame(c.args);
    EXPECT_NE(r.rc, 0) << c.name << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << ": " << r.out;
  }
  EXPECT_FALSE(std::filesystem::exists(nowhere));
  auto help = runGame("--help");
  EXPECT_EQ(help.rc, 0);
  EXPECT_NE(help.out.find("--record FILE"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--replay FILE"), std::string::npos) << help.out;
  std::filesystem::remove_all(dir);
}
#endif

#ifdef BRAWLORIX_EXE
// Without its generated content the game stops at once, naming the folder and how to make
// it, instead of playing blind; a script that is a folder is refused the same way.
TEST(Harness, MissingResourcesOrAFolderForAFileStopWithOneClearMessage) {
  auto dir = coretest::scratch("nores");
  std::filesystem::create_directories(dir / "res");
  auto r = runGame("--headless --documents " + (dir / "docs").string() + " --resources " + (dir / "res").string());
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.out.find((dir / "res").string() + " has no front.json"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--target content"), std::string::npos);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir / "docs"));  // nothing was started
  auto s = runGame("--headless --documents " + (dir / "docs").string() + " --script " + dir.string());
  EXPECT_NE(s.rc, 0);
  EXPECT_NE(s.out.find("it is a directory"), std::string::npos) << s.out;
  std::filesystem::remove_all(dir);
}
#endif
