#pragma once
// Reading IK, transform, path and physics constraints and their timelines. Internal to the reader.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "skeleton/JsonType.h"

#include "skeleton/SkeletonData.h"

namespace skel::jsonread {

using SkipFn = std::function<void(const std::string& what, int count)>;

// The constraints of the file's top level, into d.constraints.
void readConstraints(const json& root, SkeletonData& d, float scale, const SkipFn& skip);
// How many timeline property ids the constraints take, after those of bones and slots.
int constraintPropertyCount(const SkeletonData& d);
// A skin's own bones and constraints ("bones", "ik", "transform", "path", "physics").
void readSkinConstraints(const json& skin, Skin& s, const SkeletonData& d);
// An animation's "ik", "transform", "path" and "physics" timelines.
void readConstraintTimelines(const json& animation, Animation& a, const SkeletonData& d, float scale);

}  // namespace skel::jsonread
