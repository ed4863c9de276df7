#pragma once
// The record of one packed image sheet: where each frame lies in the sheet image and the
// number of each frame's name. Loaded once by folder and name from the resource tree
// ("front" + "front1" reads front/front1.json) and shared by everyone who names it.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "engine/Image.h"

// The full path of a resource file (relative to the app's resource directory), or nothing
// for a path that could leave it.
std::optional<std::string> resourceFilePath(std::string_view relative);

class SheetDescriptor {
 public:
  // The shared descriptor, or nullptr (with a console line naming the file) when it is
  // missing or malformed. A failed load is not retried.
  static std::shared_ptr<const SheetDescriptor> load(const std::string& folder, const std::string& name);
  // By one name: "front/front1" or "front.front1".
  static std::shared_ptr<const SheetDescriptor> load(const std::string& qualifiedName);
  // From the JSON of a descriptor file; nullptr with `error` set when it is malformed.
  static std::shared_ptr<const SheetDescriptor> fromJson(const nlohmann::json& j, std::string* error);
  // The same from a descriptor's text. Text in the plain form the content tools write (whole
  // numbers, names without escapes, only the descriptor's own keys) is read straight into the
  // record; any other text goes through the JSON parser and fromJson(). `straight` (tests)
  // says which way it went.
  static std::shared_ptr<const SheetDescriptor> fromText(std::string_view text, std::string* error,
                                                         bool* straight = nullptr);
  static void clearCache();  // tests

  // Everything the engine needs to cut the sheet image into frames.
  const eng::SheetRecord& getSheet() const { return sheet_; }
  // The frame's number (from 1), or nothing when the sheet has no frame of that name.
  std::optional<int> getFrameIndex(std::string_view name) const;
  const std::map<std::string, int, std::less<>>& frameIndex() const { return frameIndex_; }
  const std::string& name() const { return name_; }

 private:
  eng::SheetRecord sheet_;
  std::map<std::string, int, std::less<>> frameIndex_;
  std::string name_;
};
