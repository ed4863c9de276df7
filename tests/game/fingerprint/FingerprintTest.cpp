// Behaviour fingerprints: a few scripted sessions of the real game, headless, each hashed over
// its whole event log, its display dumps at chosen frames and the files it saved. The hashes
// below were recorded from the game as it plays; a change of any event, dump field or saved
// byte changes them (recorded on 3c40e09, before the scene redesign). A change made on purpose
// updates the hash in the same commit and says why.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "GameLaunch.h"
#include "engine/App.h"
#include "engine/Display.h"
#include "engine/EventLog.h"
#include "game/scenes/Level1.h"
#include "game/startup.h"
#include "../../Scratch.h"

namespace {

namespace fs = std::filesystem;
using eng::TouchPhase;

// The input of a session, built from the content size once the app is up.
struct Script {
  double W = 0, H = 0;
  struct Touch {
    long frame;
    TouchPhase phase;
    double x, y;
  };
  std::vector<Touch> touches;
  void touch(long f, TouchPhase p, double x, double y) { touches.push_back({f, p, x, y}); }
  void tap(long f, double x, double y) {
    touch(f, TouchPhase::Began, x, y);
    touch(f + 1, TouchPhase::Ended, x, y);
  }
  // A swipe from the centre by (dx, dy): began in frame f, ended in f + 1.
  void swipe(long f, double dx, double dy) {
    touch(f, TouchPhase::Began, W / 2, H / 2);
    touch(f + 1, TouchPhase::Ended, W / 2 + dx, H / 2 + dy);
  }
  // The title menu's buttons, where the entrance leaves them.
  void play(long f) { tap(f, W / 2 - 70, H - 160); }
  void controls(long f) { tap(f, W / 2, H - 160); }
  void arenas(long f) { tap(f, W / 2 + 70, H - 160); }
  void leaderboard(long f) { tap(f, W / 2 - 70, H - 90); }
  void heroes(long f) { tap(f, W / 2, H - 90); }
  void rate(long f) { tap(f, W / 2 + 70, H - 90); }
};

struct Scenario {
  const char* name;
  std::map<std::string, std::string> preset;  // documents written before the launch
  startup::Options start;
  long frames;
  std::vector<long> dumps;
  std::function<void(Script&)> input;
  // From this frame on, a simple player punches (taps or swipes, by the controls the session
  // plays with) at the enemy that came first among those on the field; 0: none.
  long playerFrom = 0;
  const char* expected = "";  // the recorded fingerprint
};

// Swipes or taps round the four sides, one every `every` frames from `from` to `to`.
void rhythm(Script& s, long from, long to, long every, bool taps) {
  const double dx[] = {0, 60, 0, -60}, dy[] = {-60, 0, 60, 0};
  // The tap zones' centres, up, right, down, left.
  const double tx[] = {s.W / 2, s.W / 2 + 150, s.W / 2, s.W / 2 - 150};
  const double ty[] = {s.H / 2 - 150, s.H / 2, s.H / 2 + 150, s.H / 2};
  int side = 0;
  for (long f = from; f < to; f += every, side = (side + 1) % 4) {
    if (taps)
      s.tap(f, tx[side], ty[side]);
    else
      s.swipe(f, dx[side], dy[side]);
  }
}

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> list = {
      {.name = "TitleAndShops",
       .preset = {{"hits.data", "1600"}},
       .frames = 420,
       .dumps = {20, 60, 110, 200, 330, 415},
       .input =
           [](Script& s) {
             // The hero shop: two heroes on, buy, take it; one back, too dear to buy.
             s.heroes(50);
             s.tap(70, s.W / 2 + 100, s.H / 2);
             s.tap(75, s.W / 2 + 100, s.H / 2);
             s.tap(80, s.W / 2, s.H - 100);  // buy hero 3
             s.tap(85, s.W / 2 - 100, s.H / 2);
             s.tap(90, s.W / 2 + 100, s.H / 2);
             s.tap(95, s.W / 2, s.H - 100);  // Ok
             // The arena shop: four on, buy, take it; one on, too dear, back, take it.
             s.arenas(130);
             for (long f = 150; f < 170; f += 5) s.tap(f, s.W / 2 + 100, s.H - 60);
             s.tap(175, s.W / 2, s.H - 60);  // buy arena 5
             s.tap(180, s.W / 2 + 100, s.H - 60);
             s.tap(185, s.W / 2, s.H - 60);  // too dear
             s.tap(190, s.W / 2 - 100, s.H - 60);
             s.tap(195, s.W / 2, s.H - 60);  // Ok
             // A press slid off its button does nothing.
             s.touch(230, TouchPhase::Began, s.W / 2 - 70, s.H - 90);
             s.touch(231, TouchPhase::Moved, s.W / 2 - 70, s.H - 300);
             s.touch(232, TouchPhase::Ended, s.W / 2 - 70, s.H - 300);
             s.controls(240);
             s.controls(250);
             s.leaderboard(260);
             s.rate(300);
           },
       .expected = "f61368c2ddbc528e"},
      // LongRun and PowerUpStages play a first run on a fresh profile: since the desktop
      // controls came, it shows the how-to-punch hint until its first punch.
      {.name = "LongRun",
       .start = {.rewardedLoaded = false},
       .frames = 3600,
       .dumps = {200, 900, 1800, 3000},
       .input = [](Script& s) { s.play(50); },
       .playerFrom = 60,
       .expected = "9fc706d64c751340"},
      {.name = "PowerUpStages",
       // Hero 7, owned: a hero that is not owned is never worn.
       .preset = {{"controls.json", "{\"swipe\":0}"},
                  {"m.data", "7"},
                  {"boughtCharacters.json", "[1,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]"}},
       .start = {.rewardedLoaded = false},
       .frames = 6000,
       .dumps = {400, 1200, 2000, 4000},
       .input = [](Script& s) { s.play(50); },
       .playerFrom = 60,
       .expected = "bc4c1ba340befd07"},
      {.name = "Continue",
       .preset = {{"highScore1.data", "2"}, {"defSet.json", "{\"adCounter\":1,\"appID\":1}"}},
       .start = {.rewardedLoaded = true, .adFrames = 90},
       .frames = 2400,
       .dumps = {500, 700, 900, 1300},
       .input =
           [](Script& s) {
             s.play(50);
             rhythm(s, 70, 400, 9, false);
             // The first defeat comes with the hero left alone; Yes, then the run goes on.
             for (long f = 600; f < 800; f += 3) s.tap(f, s.W / 2 - 60, s.H / 2 + 60);
             rhythm(s, 1000, 1200, 9, false);
           },
       .expected = "af8db48291ec784b"},
      {.name = "ScoreScreen",
       .preset = {{"highScore1.data", "1"}, {"hits.data", "40"}},
       .start = {.rewardedLoaded = true},
       .frames = 1800,
       .dumps = {700, 1000, 1300, 1790},
       .input =
           [](Script& s) {
             s.play(50);
             rhythm(s, 70, 300, 8, false);
             // The offer left to time out; then share, replay, and the new instance's menu.
             for (long f = 900; f < 1200; f += 20) s.tap(f, s.W / 2 + 35, s.H - 110);
             s.tap(1300, s.W / 2 - 35, s.H - 110);
             s.heroes(1600);
           },
       .expected = "387d2f942238fcfd"},
  };
  return list;
}

// The player reads the event log only: a spawn puts an enemy on the field; a knock-out, the
// end of a run or a closed offer takes it (or all) away.
struct Player {
  Script& script;
  bool taps;
  size_t seen = 0;
  long busyUntil = 0;
  std::vector<std::pair<std::string, int>> field;  // in the order they came

  void step(long f) {
    const auto& log = eng::events().all();
    for (; seen < log.size(); ++seen) {
      const auto& e = log[seen];
      const std::string type = e.value("type", "");
      if (type == "spawn") {
        field.emplace_back(e["dir"], e["i"]);
      } else if (type == "knockout") {
        std::pair<std::string, int> key{e["dir"], e["i"]};
        std::erase(field, key);
      } else if (type == "defeat" || type == "didWatchVideo") {
        field.clear();
      }
    }
    if (field.empty() || f < busyUntil) return;
    const std::string& dir = field.front().first;
    const double W = script.W, H = script.H;
    double x = W / 2, y = H / 2, dx = 0, dy = 0;
    if (dir == "up") y -= 150, dy = -60;
    if (dir == "down") y += 150, dy = 60;
    if (dir == "right") x += 150, dx = 60;
    if (dir == "left") x -= 150, dx = -60;
    if (taps) {
      eng::app().queueTouch(f + 1, TouchPhase::Began, x, y);
      eng::app().queueTouch(f + 2, TouchPhase::Ended, x, y);
    } else {
      eng::app().queueTouch(f + 1, TouchPhase::Began, W / 2, H / 2);
      eng::app().queueTouch(f + 2, TouchPhase::Ended, W / 2 + dx, H / 2 + dy);
    }
    busyUntil = f + (taps ? 3 : 9);
  }
};

uint64_t fnv1a(const std::string& text) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string hex(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}

using gametest::readText;

// One session, played out, as text: the event log, the dumps and the saved files, with the
// folders of this machine taken out.
std::string record(const Scenario& sc) {
  fs::path docs = gametest::freshDocuments("fingerprint");
  for (auto& [file, text] : sc.preset) std::ofstream(docs / file, std::ios::binary) << text;

  std::string out;
  if (!gametest::launch({.documents = docs, .seed = 11, .start = sc.start})) return "init failed";
  Script script{.W = double(eng::contentWidth()), .H = double(eng::contentHeight())};
  sc.input(script);
  for (auto& t : script.touches) eng::app().queueTouch(t.frame, t.phase, t.x, t.y);
  std::set<long> dumpAt(sc.dumps.begin(), sc.dumps.end());
  Player player{script, sc.preset.count("controls.json") > 0};
  for (long f = 1; f <= sc.frames; ++f) {
    eng::app().frame();
    if (sc.playerFrom && f >= sc.playerFrom) player.step(f);
    if (dumpAt.count(f)) out += "dump " + std::to_string(f) + " " + eng::app().dumpTree().dump() + "\n";
  }
  gametest::shutdown();
  for (auto& e : eng::events().all()) out += e.dump() + "\n";
  std::vector<fs::path> files;
  for (auto& entry : fs::directory_iterator(docs)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (auto& f : files) out += "file " + f.filename().string() + " " + readText(f) + "\n";
  replaceAll(out, docs.string(), "<documents>");
  replaceAll(out, BRAWLORIX_TEST_RESOURCES, "<resources>");
  // The local leaderboard dates its entries by the calendar.
  out = std::regex_replace(out, std::regex("\\d{4}-\\d{2}-\\d{2}"), "<date>");
  std::error_code ec;
  fs::remove_all(docs, ec);
  return out;
}

void PrintTo(const Scenario& sc, std::ostream* os) { *os << sc.name; }

struct Fingerprint : ::testing::TestWithParam<Scenario> {};

TEST_P(Fingerprint, MatchesTheRecordedOne) {
  const Scenario& sc = GetParam();
  const std::string text = record(sc);
  const std::string actual = hex(fnv1a(text));
  if (actual != sc.expected) {
    fs::path keep = testscratch::outputs() / (std::string("brawlorix-fingerprint-") + sc.name + ".txt");
    std::ofstream(keep, std::ios::binary) << text;
    ADD_FAILURE() << "fingerprint " << sc.name << ": expected " << sc.expected << ", actual " << actual << "\n"
                  << "  the session is in " << keep.string() << " (diff it against one from the previous commit).\n"
                  << "  If the change of behaviour is intended, put " << actual << " as the `expected` of \"" << sc.name
                  << "\" in tests/game/fingerprint/FingerprintTest.cpp and say why in the commit.";
  }
}

// Two plays of one session in one process give the same record: nothing carries over from
// one launch to the next, and nothing reads the wall clock.
TEST_P(Fingerprint, IsTheSameOnASecondPlay) {
  const Scenario& sc = GetParam();
  EXPECT_EQ(hex(fnv1a(record(sc))), hex(fnv1a(record(sc)))) << sc.name;
}

INSTANTIATE_TEST_SUITE_P(Sessions, Fingerprint, ::testing::ValuesIn(scenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
