// The profile's readers on any file: the first byte picks which of the eight files holds
// the rest; then the readers and the start-up preparation run over it. Afterwards every
// value the game uses is in range, and the JSON files have the shapes the game reads.
#include <climits>
#include <cstddef>
#include <cstdint>

#include "FuzzCommon.h"
#include "engine/JsonStore.h"
#include "game/Profile.h"

namespace {

const char* const kFiles[] = {"boughtCharacters.json", "boughtArenas.json", "controls.json", "defSet.json",
                              "highScore1.data",       "hits.data",         "m.data",        "selectedArena.data"};

bool flagsOfAtLeast(const nlohmann::json& v, size_t n) {
  if (!v.is_array() || v.size() < n) return false;
  for (auto& e : v)
    if (!e.is_number()) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::documents();
  fuzz::clearDocuments();
  const std::string file = kFiles[data[0] % 8];
  fuzz::put(file, reinterpret_cast<const char*>(data) + 1, size - 1);

  int hero = profile::readSelectedHero();
  fuzz::check(hero >= 1 && hero <= profile::kHeroCount);
  int arena = profile::readSelectedArena();
  fuzz::check(arena >= 1 && arena <= profile::kArenaCount);
  long hits = profile::readNumber("hits.data", 0, LONG_MAX);
  fuzz::check(hits >= 0);
  profile::load(file);

  profile::prepareProfile();
  auto heroes = profile::load("boughtCharacters.json");
  auto arenas = profile::load("boughtArenas.json");
  auto controls = profile::load("controls.json");
  auto defSet = profile::load("defSet.json");
  fuzz::check(heroes && flagsOfAtLeast(*heroes, profile::kHeroCount));
  fuzz::check(arenas && flagsOfAtLeast(*arenas, profile::kArenaCount));
  fuzz::check(controls && controls->is_object());
  fuzz::check(defSet && defSet->is_object() && defSet->contains("appID"));
  return 0;
}
