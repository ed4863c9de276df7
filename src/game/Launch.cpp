/*
 * Brings the engine up before the scenes and start-up, takes start-up down before the engine, and
 * scripts the first touch on the title menu.
 */
#include "game/Launch.h"

#include <string>

#include "engine/DisplayObject.h"
#include "engine/Stage.h"
#include "game/scenes/Level1.h"

namespace game {

void start(const Start& s) {
  if (s.scenes) level1::defineScenes();
  if (s.startup) startup::run(s.services);
}

bool launch(const eng::Options& engine, const Start& s) {
  if (!eng::app().init(engine)) return false;
  start(s);
  return true;
}

void shutdown() {
  startup::shutdown();
  eng::app().shutdown();
}

namespace {
// Depth first, an object before its children: the first visible match in tree order wins, and null
// means none.
eng::DisplayObject* findByTag(eng::DisplayObject& o, const std::string& tag) {
  if (o.myName == tag && o.isVisible) return &o;
  if (auto* g = dynamic_cast<eng::Group*>(&o))
    for (auto& c : g->children())
      if (auto* hit = findByTag(*c, tag)) return hit;
  return nullptr;
}
}  // namespace

std::optional<long> pressPlay(long at) {
  eng::DisplayObject* play = findByTag(*eng::stage().root(), "play");
  if (!play) return std::nullopt;
  // The touch lands on the centre: bounds 100 to 300 by 40 to 80 give (200, 60). With at = 10 it
  // ends on frame 11, the value returned.
  const auto b = play->contentBounds();
  const double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
  eng::app().queueTouch(at, eng::TouchPhase::Began, x, y);
  eng::app().queueTouch(at + 1, eng::TouchPhase::Ended, x, y);
  return at + 1;
}

}  // namespace game
