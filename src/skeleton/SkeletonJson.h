#pragma once
// Reads skeleton files in the Spine 4.x JSON format as the editor exports them.
//
// Every length is multiplied by `scale` as it is read: bone lengths and positions,
// attachment offsets and sizes, bounding-box vertices and the translations of animations.
// Every attachment type, constraint, timeline and event of the format loads (the dark
// colour of two-colour tint is read and animated, but the drawing shows only the colour);
// anything else (an attachment or timeline type the format does not define) is skipped,
// each kind with one line to the log, and the rest of the figure loads. A file
// that cannot be read, is not JSON, or lacks what a skeleton must have gives an error
// naming the file.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "skeleton/SkeletonData.h"

namespace skel {

using LogFn = std::function<void(const std::string&)>;

struct LoadResult {
  std::shared_ptr<const SkeletonData> data;  // null on error
  std::string error;                         // "<file>: what is wrong"
  explicit operator bool() const { return data != nullptr; }
};

// Reads the file at `path`; `name` (default: the path) is used in messages.
LoadResult readSkeletonFile(const std::string& path, float scale, const LogFn& log = {},
                            const std::string& name = {});
// The whole file at `path` as text (for the files that travel with skeletons too, such as
// their sheets' descriptors); nothing when it cannot be opened.
std::optional<std::string> readFileText(const std::string& path);
// Reads skeleton JSON from memory.
LoadResult readSkeletonJson(std::string_view json, const std::string& name, float scale,
                            const LogFn& log = {});

}  // namespace skel
