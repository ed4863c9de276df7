// The command line and the input script: parsing only, no SDL.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

#include "App.h"
#include "OptionsInternal.h"

namespace eng {

// The map is made at the first call, so options can be registered from static initialisers in
// other files, whatever order those run in.
std::map<std::string, GameOption>& gameOptions() {
  static std::map<std::string, GameOption> m;
  return m;
}

static std::string lower(std::string s) {
  // tolower is undefined for negative values other than EOF, and a plain char may be negative,
  // hence the cast.
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A bad line is reported and skipped while the rest still parse, so the result can be partial; a
// caller that wants to refuse such a script must look at `errors`, which may be null. A message
// reads like "12: bad tap: 5 tap 1".
std::vector<ScriptLine> parseScript(const std::string& text, std::vector<std::string>* errors) {
  std::vector<ScriptLine> out;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    if (errors) errors->push_back(std::to_string(lineNo) + ": " + why + ": " + line);
  };
  while (std::getline(in, line)) {
    ++lineNo;
    // Without a '#', find gives npos and substr keeps the whole line. A line that is blank or all
    // comment yields no words and is skipped below.
    std::string body = line.substr(0, line.find('#'));
    std::istringstream ls(body);
    std::vector<std::string> w;
    for (std::string t; ls >> t;) w.push_back(t);
    if (w.empty()) continue;
    long f = 0;
    try {
      size_t used = 0;
      f = std::stol(w[0], &used);
      // stol stops at the first character it can't use: for "12x" it returns 12 with used at 2,
      // not 3, so the word is refused. The throw lands in the catch-all below.
      if (used != w[0].size() || f < 1) throw std::invalid_argument("frame");
    } catch (const std::out_of_range&) {
      // A number too big for a long is put just past the limit, so it gets the "above" message
      // instead of "bad frame number".
      f = kMaxScriptFrame + 1;
    } catch (...) {
      fail("bad frame number");
      continue;
    }
    if (f > kMaxScriptFrame) {
      fail("frame number above " + std::to_string(kMaxScriptFrame));
      continue;
    }
    auto nums = [&](size_t from, size_t n, std::vector<double>& v) {
      // The word count must match exactly: a tap asks for two numbers from word 2, so its line has
      // four words, and a fifth makes it bad.
      if (w.size() != from + n) return false;
      try {
        for (size_t i = from; i < from + n; ++i) {
          size_t used = 0;
          v.push_back(std::stod(w[i], &used));
          if (used != w[i].size()) return false;
        }
      } catch (...) {
        return false;
      }
      return true;
    };
    std::vector<double> v;
    const std::string& cmd = w.size() > 1 ? w[1] : std::string();
    if (cmd == "touch" && w.size() >= 3) {
      static const std::pair<const char*, TouchPhase> phases[] = {{"began", TouchPhase::Began},
                                                                  {"moved", TouchPhase::Moved},
                                                                  {"ended", TouchPhase::Ended},
                                                                  {"cancelled", TouchPhase::Cancelled}};
      const std::pair<const char*, TouchPhase>* ph = nullptr;
      for (auto& p : phases)
        if (w[2] == p.first) ph = &p;
      long id = 0;
      // The id is checked and then removed, leaving the five words that nums(3, 2, v) expects. A
      // bad id clears ph, so it fails in the same check as an unknown phase.
      if (ph && w.size() == 6) {  // a finger's id
        try {
          size_t used = 0;
          id = std::stol(w[5], &used);
          if (used != w[5].size() || id < 0) ph = nullptr;
        } catch (...) {
          ph = nullptr;
        }
        w.pop_back();
      }
      if (!ph || !nums(3, 2, v)) {
        fail("bad touch");
        continue;
      }
      ScriptLine l{f, ScriptLine::Touch, ph->second, v[0], v[1]};
      l.id = id;
      out.push_back(l);
    } else if (cmd == "tap") {
      if (!nums(2, 2, v)) {
        fail("bad tap");
        continue;
      }
      out.push_back({f, ScriptLine::Touch, TouchPhase::Began, v[0], v[1]});
      // The finger lifts one frame later, so began and ended never share a frame.
      out.push_back({f + 1, ScriptLine::Touch, TouchPhase::Ended, v[0], v[1]});
    } else if (cmd == "swipe") {
      if (!nums(2, 4, v)) {
        fail("bad swipe");
        continue;
      }
      out.push_back({f, ScriptLine::Touch, TouchPhase::Began, v[0], v[1]});
      // One swipe becomes three touches over six frames: "10 swipe 100 400 300 200" begins at
      // frame 10, moves to the midpoint 200 300 at 13 and ends at 300 200 at 16.
      out.push_back({f + 3, ScriptLine::Touch, TouchPhase::Moved, (v[0] + v[2]) / 2, (v[1] + v[3]) / 2});
      out.push_back({f + 6, ScriptLine::Touch, TouchPhase::Ended, v[2], v[3]});
    } else if (cmd == "key") {
      std::string updown = w.size() > 2 ? lower(w[2]) : "";
      if (w.size() != 4 || (updown != "down" && updown != "up")) {
        fail("bad key");
        continue;
      }
      ScriptLine l{f, ScriptLine::Key};
      l.down = updown == "down";
      l.name = lower(w[3]);
      out.push_back(l);
    } else if (cmd == "pad") {
      if (w.size() != 3) {
        fail("bad pad");
        continue;
      }
      ScriptLine l{f, ScriptLine::Pad};
      l.name = lower(w[2]);
      out.push_back(l);
    } else if ((cmd == "quit" || cmd == "suspend" || cmd == "resume" || cmd == "close") && w.size() == 2) {
      out.push_back({f, cmd == "quit"      ? ScriptLine::Quit
                        : cmd == "suspend" ? ScriptLine::Suspend
                        : cmd == "resume"  ? ScriptLine::Resume
                                           : ScriptLine::Close});
    } else {
      fail("unknown command");
    }
  }
  // Taps and swipes add lines for later frames, so a swipe at 10 followed by a tap at 12 leaves
  // 10, 13, 16, 12, 13. The sort must be stable: inputs of one frame keep the order in which they
  // were written.
  std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.frame < b.frame; });
  return out;
}

// Splits at the first colon, so the file part may hold more of them: "60:a:b.png" gives 60 and
// "a:b.png". Either side being empty fails, and `out` is set only on success.
static bool splitFrameFile(const std::string& s, std::pair<long, std::string>& out) {
  size_t c = s.find(':');
  if (c == std::string::npos || c == 0 || c + 1 >= s.size()) return false;
  try {
    size_t used = 0;
    long f = std::stol(s.substr(0, c), &used);
    if (used != c || f < 1) return false;
    out = {f, s.substr(c + 1)};
  } catch (...) {
    return false;
  }
  return true;
}



// `check` returns the complaint about a value, or an empty string to accept it. Registering a name
// again replaces the earlier entry.
void addGameOption(const std::string& name, std::string usage, std::function<std::string(const std::string&)> check) {
  gameOptions()[name] = {std::move(usage), std::move(check)};
}

void addGameFlag(const std::string& name, std::string usage) { gameOptions()[name] = {std::move(usage), {}, true}; }

// Stops at the first error. A repeated option overrides its earlier value, except --dump and
// --screenshot, which add to their lists.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string* error) {
  Options o;
  auto err = [&](const std::string& e) -> std::optional<Options> {
    if (error) *error = e;
    return std::nullopt;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i], val;
    bool hasInline = false;
    // Only the first '=' splits, so "--record=a=b" names the file "a=b".
    if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      val = a.substr(eq + 1);
      a = a.substr(0, eq);
      hasInline = true;
    }
    auto value = [&]() -> bool {
      if (hasInline) return true;
      if (i + 1 >= args.size()) return false;
      // Taking the next argument moves the loop index on, so value() must run at most once per
      // option, and before number(), which reads val.
      val = args[++i];
      return true;
    };
    auto number = [&](long long& n) {
      try {
        size_t used = 0;
        n = std::stoll(val, &used);
        return used == val.size();
      } catch (...) {
        return false;
      }
    };
    long long n = 0;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--frames") {
      if (!value() || !number(n) || n < 1) return err("--frames needs a positive number");
      o.frames = n;
    } else if (a == "--seed") {
      if (!value() || !number(n) || n < 0) return err("--seed needs a whole number");
      o.seed = static_cast<uint64_t>(n);
    } else if (a == "--screen") {
      int w = 0, h = 0;
      char x = 0, extra = 0;
      // The last %c catches trailing text: "1080x1920" converts three items, "1080x1920p" four,
      // which is refused.
      if (!value() || std::sscanf(val.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x' || w < 1 || h < 1 ||
          w > kMaxRecordingScreen || h > kMaxRecordingScreen)
        return err("--screen needs WIDTHxHEIGHT up to 8192x8192, e.g. 1080x1920");
      o.screenWidth = w;
      o.screenHeight = h;
    } else if (a == "--documents") {
      if (!value() || val.empty()) return err("--documents needs a directory");
      o.documents = val;
    } else if (a == "--resources") {
      if (!value()) return err("--resources needs a directory");
      o.resources = val;
    } else if (a == "--script") {
      if (!value()) return err("--script needs a file");
      o.script = val;
    } else if (a == "--events") {
      if (!value()) return err("--events needs a file or -");
      o.events = val;
    } else if (a == "--screenshot" || a == "--dump") {
      std::pair<long, std::string> ff;
      if (!value() || !splitFrameFile(val, ff)) return err(a + " needs FRAME:FILE");
      (a == "--dump" ? o.dumps : o.screenshots).push_back(ff);
    } else if (a == "--record" || a == "--replay") {
      if (!value() || val.empty()) return err(a + " needs a file");
      (a == "--record" ? o.record : o.replay) = val;
    } else if (auto g = gameOptions().find(a); g != gameOptions().end()) {
      // Game options are looked up last, so a built-in option of the same name wins. A flag is
      // stored as "1" and leaves the next argument alone.
      if (g->second.flag) {
        if (hasInline) return err(a + " takes no value");
        o.game[a] = "1";
        continue;
      }
      if (!value()) return err(a + " needs a value: " + g->second.usage);
      if (g->second.check)
        if (std::string bad = g->second.check(val); !bad.empty()) return err(a + ": " + bad);
      o.game[a] = val;
    } else {
      return err("unknown option " + a);
    }
  }
  // These pairs are compared after the loop, so the order of the options doesn't matter.
  if (!o.record.empty() && !o.replay.empty()) return err("--record and --replay do not go together");
  if (!o.replay.empty() && !o.script.empty()) return err("--replay and --script do not go together");
  return o;
}

}  // namespace eng
