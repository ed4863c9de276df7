#pragma once
// Applying deform timelines (a vertex attachment's vertices) and sequence timelines (the
// frame a sequence shows). A timeline acts on its slot only while the slot shows the
// attachment it keys, or a linked mesh that inherits that attachment's timelines.
#include <nlohmann/json.hpp>

#include "skeleton/JsonType.h"

#include "skeleton/Animation.h"

namespace skel {

void applyDeform(const Timeline& t, Skeleton& skeleton, float time, float alpha, MixBlend blend);
void applySequence(const Timeline& t, Skeleton& skeleton, float time, MixBlend blend);

// Two-colour tint: the slot's colour and its dark colour ("rgba2" and "rgb2" keys).
void applyTwoColor(const Timeline& t, Skeleton& skeleton, float time, float alpha, MixBlend blend);
// Reads the keys (colour "light", dark colour "dark", each channel's curve) into t.
void readTwoColorTimeline(const jsonread::json& keys, Timeline& t, bool withAlpha);

}  // namespace skel
