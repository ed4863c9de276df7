// Reading the generated resource tree in the content checks.
#pragma once

#include <nlohmann/json.hpp>

#include <fstream>
#include <ostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace contentcheck {

// The directory comes from a macro that the build has to define as a string literal. As an inline
// variable it is one shared object for all test files that include this header.
inline const std::string kResources = BRAWLORIX_RESOURCES_DIR;

// Takes the path below the resource directory, extension included. A file that won't open throws
// with its name, and malformed text throws from the parser; inside a test either one is reported
// as that test's failure.
inline nlohmann::json readJson(const std::string& relative) {
  std::ifstream in(kResources + "/" + relative);
  if (!in) throw std::runtime_error("missing " + relative);
  return nlohmann::json::parse(in);
}

/// A character sheet as the catalogue lists it. frames < 0: "the rest"; for
/// those sheets the size is a maximum.
struct CatalogueEntry {
  std::string view, name;
  int frames, width, height;
};

// GoogleTest finds this function through the argument's namespace, so it must stay next to
// CatalogueEntry. It makes a failing parameter print as "front/front1" instead of as raw bytes.
inline void PrintTo(const CatalogueEntry& e, std::ostream* os) { *os << e.view << "/" << e.name; }

inline const std::vector<CatalogueEntry>& catalogue() {
  static const std::vector<CatalogueEntry> c = {
      {"front", "front1", 23, 256, 256}, {"front", "front2", 33, 255, 256}, {"front", "front3", 31, 256, 253},
      {"front", "front4", 81, 255, 251}, {"front", "front5", -1, 256, 256}, {"side", "side1", 23, 256, 255},
      {"side", "side2", 59, 255, 240},   {"side", "side3", 66, 250, 254},   {"side", "side4", 70, 205, 252},
      {"side", "side5", 75, 254, 246},   {"back", "back1", 34, 255, 255},   {"back", "back2", 59, 256, 256},
      {"back", "back3", 44, 256, 255},   {"back", "back4", 70, 256, 256},   {"back", "back5", -1, 256, 256},
      {"back", "back6", 1, 27, 14}};
  return c;
}

// Returns copies in catalogue order; a view that the catalogue does not list gives an empty
// vector.
inline std::vector<CatalogueEntry> sheetsOfView(const std::string& view) {
  std::vector<CatalogueEntry> out;
  for (const auto& e : catalogue())
    if (e.view == view) out.push_back(e);
  return out;
}

/// Frame names of every sheet of a view, by sheet name.
inline std::map<std::string, std::vector<std::string>> frameNamesOfView(const std::string& view) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& e : sheetsOfView(view)) {
    // The document needs a named variable because items() only refers to it; looping over a
    // temporary would leave the loop reading destroyed data.
    auto d = readJson(view + "/" + e.name + ".json");
    for (auto& [name, number] : d["frameIndex"].items()) out[e.name].push_back(name);
  }
  return out;
}

inline const std::vector<std::string>& views() {
  static const std::vector<std::string> v = {"front", "side", "back"};
  return v;
}

/// The body-part words of each view.
inline std::vector<std::string> partWords(const std::string& view) {
  // Any view other than "front" and "side" falls through to the back list, so a misspelt view is
  // not reported here.
  if (view == "front") return {"Head", "Hair", "Front", "Body", "LeftArm", "RightArm", "Legs"};
  if (view == "side") return {"Side", "SideHead", "SideHair", "Body", "Legs", "RightArm"};
  return {"Back", "BackHead", "BackHair", "Body", "Legs", "LeftArm", "RightArm"};
}

}  // namespace contentcheck
