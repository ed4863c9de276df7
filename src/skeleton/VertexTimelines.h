#pragma once
// Applying deform timelines (a vertex attachment's vertices) and sequence timelines (the
// frame a sequence shows). A timeline acts on its slot only while the slot shows the
// attachment it keys, or a linked mesh that inherits that attachment's timelines.
#include "skeleton/Animation.h"

namespace skel {

void applyDeform(const Timeline& t, Skeleton& skeleton, float time, float alpha, MixBlend blend);
void applySequence(const Timeline& t, Skeleton& skeleton, float time, MixBlend blend);

}  // namespace skel
