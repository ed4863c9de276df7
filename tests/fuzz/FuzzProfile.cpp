// The profile's readers on any file: the first byte picks which of its files (the eight of
// the profile and the record of a purchase in progress) holds the rest; then the readers and the start-up preparation run over it. Afterwards every
// value the game uses is in range, and the JSON files have the shapes the game reads.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "FuzzCommon.h"
#include "engine/JsonStore.h"
#include "game/Profile.h"

namespace {

const char* const kFiles[] = {"boughtCharacters.json", "boughtArenas.json", "controls.json", "defSet.json",
                              "highScore1.data",       "hits.data",         "m.data",        "selectedArena.data",
                              "purchase.json"};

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
  const std::string file = kFiles[data[0] % std::size(kFiles)];
  fuzz::put(file, reinterpret_cast<const char*>(data) + 1, size - 1);

  // Start-up, then the game scene's read, as at every launch.
  profile::prepareProfile();
  int hero = profile::readSelectedHero();
  fuzz::check(hero >= 1 && hero <= profile::kHeroCount);
  profile::load();
  fuzz::check(profile::hits() >= 0 && profile::bestScore() >= 0);
  fuzz::check(profile::selectedHero() >= 1 && profile::selectedHero() <= profile::kHeroCount);
  fuzz::check(profile::selectedHero() == 1 || profile::ownedHeroes().owns(profile::selectedHero()));
  fuzz::check(profile::selectedArena() >= 1 && profile::selectedArena() <= profile::kArenaCount);
  nlohmann::json state;
  profile::publish(state);
  // What the scene does with them at the end of a run must not overflow.
  profile::setAdCounter(profile::adCounter() + 1);
  profile::saveHits(profile::hits() + 1);
  fuzz::check(profile::hits() >= 0);

  // Whatever the file held, start-up left tables of the current shape on the disk.
  auto heroes = eng::jsonStore::load("boughtCharacters.json");
  auto arenas = eng::jsonStore::load("boughtArenas.json");
  fuzz::check(heroes && flagsOfAtLeast(*heroes, profile::kHeroCount));
  fuzz::check(arenas && flagsOfAtLeast(*arenas, profile::kArenaCount));
  return 0;
}
