// The skeleton actor seen from outside: its part of the display dump, the names of what it
// wears and plays, its tweenable fields, and the debug drawing of its bones.
#include "game/helpers/SpineHelper.h"
#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include "engine/EventLog.h"
#include "engine/Files.h"
#include "engine/Shapes.h"
#include "engine/Stage.h"
#include "engine/System.h"
#include "game/helpers/FigureExtras.h"
#include "skeleton/SkeletonJson.h"

// ---- the figure group in the dump ----------------------------------------------------------

void FigureGroup::dump(nlohmann::json& out) const {
  if (!actor_) {
    Group::dump(out);
    return;
  }
  nlohmann::json figure;
  Group::dump(figure);
  figure["type"] = "group";
  out = nlohmann::json::object();
  actor_->dumpFields(out);
  out["children"] = nlohmann::json::array({std::move(figure)});
}

// ---- inspection ----------------------------------------------------------------------------

std::string SpineHelper::skinName() const {
  return runtime.skeleton && runtime.skeleton->skin() ? runtime.skeleton->skin()->name : std::string();
}

std::string SpineHelper::currentAnimation() const {
  skel::TrackEntry* e = runtime.state ? runtime.state->current(0) : nullptr;
  return e ? e->animation->name : std::string();
}

void SpineHelper::dumpFields(nlohmann::json& out) const {
  out["type"] = "actor";
  out["name"] = name;
  if (!myName.empty()) out["myName"] = myName;
  std::string skin = skinName(), anim = currentAnimation();
  out["skin"] = skin.empty() ? nlohmann::json(nullptr) : nlohmann::json(skin);
  out["animation"] = anim.empty() ? nlohmann::json(nullptr) : nlohmann::json(anim);
  out["animationIsPlaying"] = runtime.animationIsPlaying;
  out["x"] = x;
  out["y"] = y;
  out["rotation"] = rotation;
  out["scaleX"] = scaleX;
  out["scaleY"] = scaleY;
  out["flipX"] = flipX;
  out["flipY"] = flipY;
  out["alpha"] = alpha;
}

double* SpineHelper::property(std::string_view n) {
  if (n == "x") return &x;
  if (n == "y") return &y;
  if (n == "alpha") return &alpha;
  if (n == "rotation") return &rotation;
  if (n == "scaleX" || n == "xScale") return &scaleX;
  if (n == "scaleY" || n == "yScale") return &scaleY;
  return nullptr;
}

// ---- debug drawing -------------------------------------------------------------------------

// Bones as thin bars with a dot at each origin, and an outline around the figure's bounds.
// Made again at each drawing: a developer's view, not a game's.
void SpineHelper::drawDebug(const skel::Skeleton& s) {
  if (!group_) return;
  if (!debugGroup_) debugGroup_ = eng::Group::create("debug");
  while (debugGroup_->numChildren()) debugGroup_->child(debugGroup_->numChildren() - 1)->removeSelf();
  group_->insert(debugGroup_);
  if (s.debugBones) {
    for (const skel::Bone& b : s.bones) {
      const double len = b.data->length;
      const double ex = b.worldX + b.a * len, ey = b.worldY + b.c * len;
      if (len > 0) {
        // A bar half a unit wide along the bone, placed by the centre of its vertices.
        std::vector<eng::Point> pts = {{b.worldX, -b.worldY}, {ex, -ey}, {ex, -ey + 0.5}, {b.worldX, -b.worldY + 0.5}};
        double cx = (std::fmin(b.worldX, ex) + std::fmax(b.worldX, ex)) / 2;
        double cy = (std::fmin(-b.worldY, -ey) + std::fmax(-b.worldY, -ey) + 0.5) / 2;
        auto bar = eng::Polygon::create(cx, cy, std::move(pts));
        bar->fill = eng::Color{1, 0, 0, 1};
        debugGroup_->insert(bar);
      }
      auto dot = eng::Circle::create(b.worldX, -b.worldY, 1.5);
      dot->fill = eng::Color{0, 1, 0, 1};
      debugGroup_->insert(dot);
    }
  }
  float x0, y0, x1, y1;
  if (s.debugBounds && s.bounds(x0, y0, x1, y1)) {
    auto box = eng::Rect::create((x0 + x1) / 2, (y0 + y1) / 2, x1 - x0, y1 - y0);
    box->fill = eng::Color{0, 0, 0, 0};
    box->strokeColor = eng::Color{0, 0.6f, 1, 1};
    box->strokeWidth = 1;
    debugGroup_->insert(box);
  }
}
