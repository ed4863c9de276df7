#include "game/Profile.h"

#include <cctype>
#include <charconv>

#include "engine/EventLog.h"
#include "engine/Files.h"
#include "engine/JsonStore.h"

namespace profile {

namespace {

// Every profile write is logged with its outcome; a failed one also as an "error".
void logWrite(const std::string& name, const std::string& text, const eng::files::WriteResult& r) {
  nlohmann::json e = {{"file", name}, {"text", text}, {"ok", r.ok}};
  if (!r.ok) e["error"] = r.error;
  eng::events().emit("write", e);
  if (!r.ok) eng::events().emit("error", {{"what", "write"}, {"file", name}, {"error", r.error}});
}

bool isFlagList(const nlohmann::json& v) {
  if (!v.is_array() || v.empty()) return false;
  for (auto& e : v)
    if (!e.is_number()) return false;
  return true;
}

bool hasNumber(const nlohmann::json& v, const char* member) {
  return v.is_object() && v.contains(member) && v[member].is_number();
}

// What each JSON file must hold for the game to read it.
bool valid(const std::string& name, const nlohmann::json& v) {
  if (name == "boughtCharacters.json" || name == "boughtArenas.json") return isFlagList(v);
  if (name == "controls.json") return hasNumber(v, "swipe");
  if (name == "defSet.json") return hasNumber(v, "adCounter");
  return true;
}

// Set entries from..to (1-based) to 0, growing the list as needed.
void zeroRange(nlohmann::json& list, size_t from, size_t to) {
  while (list.size() < to) list.push_back(0);
  for (size_t i = from; i <= to; ++i) list[i - 1] = 0;
}

}  // namespace

std::string readDataFile(const std::string& name) {
  if (auto text = eng::files::readDocument(name)) return *text;
  writeDataFile(name, "0");
  return "0";
}

void writeDataFile(const std::string& name, const std::string& text) {
  logWrite(name, text, eng::files::writeDocument(name, text));
}

long readNumber(const std::string& name, long lo, long hi, long missing) {
  std::string text = readDataFile(name);
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  long value = 0;
  auto [end, ec] = std::from_chars(text.data() + b, text.data() + e, value);
  if (b == e || ec != std::errc() || end != text.data() + e || value < lo || value > hi) return missing;
  return value;
}

int readSelectedHero() {
  long v = readNumber("m.data", 0, kHeroCount);
  return v == 0 ? 1 : static_cast<int>(v);
}

int readSelectedArena() {
  long v = readNumber("selectedArena.data", 0, kArenaCount);
  return v == 0 ? 1 : static_cast<int>(v);
}

std::optional<nlohmann::json> load(const std::string& name) {
  auto v = eng::jsonStore::load(name);
  if (!v || !valid(name, *v)) return std::nullopt;
  return v;
}

void save(const nlohmann::json& value, const std::string& name) {
  logWrite(name, value.dump(), eng::jsonStore::save(value, name));
}

void prepareProfile() {
  // Temporaries of writes a crash cut short: the files they were for hold the old text.
  eng::files::removeStaleTemporaries({"boughtCharacters.json", "boughtArenas.json", "controls.json", "defSet.json",
                                      "highScore1.data", "hits.data", "m.data", "selectedArena.data",
                                      "leaderboard.json"});
  auto heroes = load("boughtCharacters.json");
  if (!heroes) {
    heroes = nlohmann::json::array({1});
    zeroRange(*heroes, 2, 15);
    save(*heroes, "boughtCharacters.json");
  }
  if (heroes->size() < 47) {
    zeroRange(*heroes, 16, 47);
    save(*heroes, "boughtCharacters.json");
  }
  if (heroes->size() < 56) {
    zeroRange(*heroes, 48, 56);
    save(*heroes, "boughtCharacters.json");
  }

  auto arenas = load("boughtArenas.json");
  if (!arenas) {
    arenas = nlohmann::json::array({1, 1, 1, 1});
    zeroRange(*arenas, 5, 8);
    save(*arenas, "boughtArenas.json");
  }
  if (arenas->size() < 11) {
    zeroRange(*arenas, 9, 11);
    save(*arenas, "boughtArenas.json");
  }

  if (!load("controls.json")) save(nlohmann::json{{"swipe", 1}}, "controls.json");

  auto defSet = load("defSet.json");
  if (!defSet) {
    defSet = nlohmann::json{{"adCounter", 3}};
    save(*defSet, "defSet.json");
  }
  if (!defSet->contains("appID")) {
    (*defSet)["appID"] = 0;
    save(*defSet, "defSet.json");
  }
}

}  // namespace profile
