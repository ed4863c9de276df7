#pragma once
// Inside the profile: each table's first-run content and the steps that bring a table of an
// earlier version to the current shape.
#include <cstddef>
#include <optional>

#include <nlohmann/json.hpp>

#include "game/ProfileStore.h"

namespace profile::store {

// Set entries from..to (1-based) to 0, growing the list as needed.
inline void zeroRange(nlohmann::json& list, size_t from, size_t to) {
  while (list.size() < to) list.push_back(0);
  for (size_t i = from; i <= to; ++i) list[i - 1] = 0;
}

// The first-run contents and the steps that bring a table of an earlier version to the
// current shape. `save` is called after every step that changed the table.
template <class Save>
void shapeHeroes(std::optional<nlohmann::json>& heroes, Save save) {
  if (!heroes) {
    heroes = nlohmann::json::array({1});  // 15 heroes in the first version
    zeroRange(*heroes, 2, 15);
    save(*heroes);
  }
  if (heroes->size() < 47) {
    zeroRange(*heroes, 16, 47);
    save(*heroes);
  }
  if (heroes->size() < 56) {
    zeroRange(*heroes, 48, 56);
    save(*heroes);
  }
}

template <class Save>
void shapeArenas(std::optional<nlohmann::json>& arenas, Save save) {
  if (!arenas) {
    arenas = nlohmann::json::array({1, 1, 1, 1});  // 8 arenas in the first version
    zeroRange(*arenas, 5, 8);
    save(*arenas);
  }
  if (arenas->size() < 11) {
    zeroRange(*arenas, 9, 11);
    save(*arenas);
  }
}

template <class Save>
void shapeControls(std::optional<nlohmann::json>& controls, Save save) {
  if (controls) return;
  controls = nlohmann::json{{"swipe", 1}};
  save(*controls);
}

template <class Save>
void shapeSettings(std::optional<nlohmann::json>& settings, Save save) {
  if (!settings) {
    settings = nlohmann::json{{"adCounter", 3}};
    save(*settings);
  }
  if (!settings->contains("appID")) {
    (*settings)["appID"] = 0;
    save(*settings);
  }
}

inline auto saverOf(const char* file) {
  return [file](const nlohmann::json& v) { saveTable(v, file); };
}
inline constexpr auto kNoSave = [](const nlohmann::json&) {};

// A table as the scene reads it: what the file holds, or its first-run content unsaved.
template <class Shape>
nlohmann::json readTable(const char* file, Shape shape) {
  if (auto v = loadTable(file)) return *v;
  std::optional<nlohmann::json> fresh;
  shape(fresh, kNoSave);
  return *fresh;
}

}  // namespace profile::store
