#pragma once
// Reading events and event timelines. Internal to the reader; errors throw LoadError.
#include <string>

#include <nlohmann/json.hpp>

#include "skeleton/JsonType.h"

#include "skeleton/SkeletonData.h"

namespace skel::jsonread {

// The top level's "events": every event with its default values.
void readEvents(const json& root, SkeletonData& d);
// An animation's "events" keys.
void readEventTimeline(const json& keys, Animation& a, const SkeletonData& d, const std::string& where);

}  // namespace skel::jsonread
