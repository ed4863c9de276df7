// The profile's purchases, all or nothing across a crash, and the completion at start-up of
// one that a crash cut short.
#include <string>

#include "engine/EventLog.h"
#include "engine/Files.h"
#include "engine/JsonStore.h"
#include "game/Profile.h"
#include "game/ProfileMigrations.h"
#include "game/ProfileStore.h"

namespace profile::store {

// A purchase that a crash cut short, completed: the record names the table, the entry and the
// hit balance before and after. It is only acted on while the hits file still holds one of
// those two balances; anything else means the record is stale, and it is dropped.
void finishPurchase() {
  auto r = eng::jsonStore::read(kPurchaseFile);
  if (r.status == eng::jsonStore::LoadStatus::Missing) return;
  if (r.status == eng::jsonStore::LoadStatus::Unreadable) {
    markUnreadable(kPurchaseFile, r.error);
    return;
  }
  const nlohmann::json& p = r.value;
  auto whole = [&](const char* m) { return p.is_object() && p.contains(m) && p[m].is_number_integer(); };
  const std::string file = p.is_object() && p.contains("file") && p["file"].is_string() ? p["file"].get<std::string>() : "";
  const int count = file == kHeroesFile ? kHeroCount : file == kArenasFile ? kArenaCount : 0;
  bool usable = count > 0 && whole("index") && whole("hitsBefore") && whole("hitsAfter");
  const long index = usable ? p["index"].get<long>() : 0;
  usable = usable && index >= 1 && index <= count;
  if (usable) {
    auto text = readText(kHitsFile);
    if (!text) return;  // the balance cannot be read: keep the record for a later launch
    const long now = parseCount(*text);
    const long before = clampCount(p["hitsBefore"].get<long>()), after = clampCount(p["hitsAfter"].get<long>());
    if (now == before || now == after) {
      auto table = loadTable(file);
      if (isUnreadable(file)) return;  // try again at a launch that can read it
      if (!table) {
        if (file == kHeroesFile) shapeHeroes(table, kNoSave);
        else shapeArenas(table, kNoSave);
      }
      Owned owned(*table);
      owned.own(static_cast<int>(index));
      eng::console("completing a purchase that was cut short: entry " + std::to_string(index) + " of " + file);
      if (!saveTable(owned.flags(), file)) return;
      if (now != after) writeDataFile(kHitsFile, std::to_string(after));
    }
  } else {
    eng::console("JSON file " + std::string(kPurchaseFile) + " is not a purchase; it is dropped");
  }
  eng::files::removeDocument(kPurchaseFile);
}

// A purchase, all or nothing across a crash: the record first, then the owned flag, then the
// hits; the record goes once both are saved (start-up completes one that is still there).
void buy(Owned& owned, const char* file, int index, long hitsLeft) {
  Loaded& l = loaded();
  hitsLeft = clampCount(hitsLeft);
  bool recorded = false;
  if (!isUnreadable(file) && !isUnreadable(kHitsFile))
    recorded = saveTable({{"file", file}, {"index", index}, {"hitsBefore", l.hits}, {"hitsAfter", hitsLeft}},
                         kPurchaseFile);
  owned.own(index);
  const bool flagged = saveTable(owned.flags(), file);
  l.hits = hitsLeft;
  const bool paid = writeNumber(kHitsFile, std::to_string(hitsLeft));
  // Until both are saved the record stays, and the next start-up completes the purchase.
  if (recorded && flagged && paid) eng::files::removeDocument(kPurchaseFile);
}

}  // namespace profile::store

namespace profile {

using namespace store;

void buyHero(int hero, long hitsLeft) { buy(loaded().heroes, kHeroesFile, hero, hitsLeft); }

void buyArena(int arena, long hitsLeft) { buy(loaded().arenas, kArenasFile, arena, hitsLeft); }

}  // namespace profile
