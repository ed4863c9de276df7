// The character sheets of each view: names, base content sizes and how many
// frames each holds (the last sheet of the front and back views takes the rest,
// and back6 holds one back-view legs frame on its own).
#pragma once

#include "Model.h"

#include <string>
#include <vector>

namespace chars {

struct SheetSlot {
  std::string name;
  int width = 0, height = 0;
  int frames = 0;  ///< -1: the rest of the view
};

const std::vector<SheetSlot>& sheetsOf(View v);

/// Writes every sheet of every view under `resources` (images/<view>/ and <view>/).
/// Returns a line per sheet for the log.
std::vector<std::string> writeCharacterSheets(const Model& m, const std::string& resources);

/// Writes "front.json", "side.json", "back.json" under `resources`.
void writeSkeletons(const Model& m, const std::string& resources);

}  // namespace chars
