/*
 * Builds the player's four figures from the saved hero choice and places them in two groups. Each
 * build starts with begin(), which notes the content size and picks the skin, and makeView() then
 * creates one figure at a time. The build is either create() alone or createFront() followed later
 * by createViews(); release() must come before another.
 */
#include "game/helpers/playerSelect.h"

#include <cassert>

#include "engine/Display.h"
#include "game/Profile.h"
#include "game/helpers/heroSettings.h"

namespace playerSelect {

std::string skeletonFile(const std::string& view) { return view + ".json"; }

std::vector<SpineHelper::Sheet> viewSheets(const std::string& view) {
  int count = view == "back" ? 6 : 5;
  std::vector<SpineHelper::Sheet> sheets;
  for (int i = 1; i <= count; ++i) {
    std::string n = view + std::to_string(i);
    sheets.push_back({"images/" + view + "/" + n + ".png", view + "/" + n});
  }
  return sheets;
}

namespace {

// The file and the view are separate from the name because the preview reuses the front skeleton
// and sheets under its own name.
eng::Ref<SpineHelper> make(const std::string& file, const std::string& view, const std::string& animation,
                           const std::string& skin, const eng::Ref<eng::Group>& group, const std::string& name) {
  auto actor = SpineHelper::create({.spineJson = file, .scale = 0.25, .sheets = viewSheets(view),
                                    .skin = skin, .animationName = animation, .displayGroup = group});
  actor->name = name;
  return actor;
}

}  // namespace

void Hero::create() {
  const std::string skin = begin();
  makeView("front", skin);
  makeView("back", skin);
  makeView("side", skin);
  makeView("player", skin);
}

void Hero::createFront() {
  const std::string skin = begin();
  makeView("front", skin);
  makeView("player", skin);
}

// The skin is read from the front figure, not the profile, so a change made since createFront()
// carries over and the views match.
void Hero::createViews() {
  assert(front && !back && "the back and side views follow the front view, once");
  const std::string skin = front->skinName();
  makeView("back", skin);
  makeView("side", skin);
}

// Must run before makeView(), which centres the figures with the size stored here; createViews()
// later relies on the same stored size.
std::string Hero::begin() {
  assert(!front && "the hero's figures are built once per launch (release() before another)");
  width_ = eng::contentWidth();
  height_ = eng::contentHeight();
  return std::string(heroSettings::skin(profile::readSelectedHero(), 1));
}

// A name other than "front", "back" or "side" falls through to the preview figure.
void Hero::makeView(const std::string& view, const std::string& skin) {
  const double W = width_, H = height_;
  if (view == "front") {
    front = make(skeletonFile("front"), "front", "idle", skin, playerGroup, "front");
    front->myName = "front";
    front->x = W / 2;
    front->y = H / 2 + 22;
  } else if (view == "back" || view == "side") {
    // Each playing its own animation of its name, hidden until a punch turns the hero.
    eng::Ref<SpineHelper>& v = view == "back" ? back : side;
    v = make(skeletonFile(view), view, view, skin, playerGroup, view);
    v->myName = view;
    v->x = W / 2;
    v->y = H / 2 + 22;
    v->alpha = 0;
  } else {
    player = make(skeletonFile("front"), "front", "idle", skin, playerSelectGroup, "player");
    player->x = W / 2;
    player->y = H / 2;
  }
}

// The groups are emptied but not replaced, so holders of them keep valid references, and with
// front null again begin() accepts a new build.
void Hero::release() {
  front.reset();
  back.reset();
  side.reset();
  player.reset();
  playerGroup->detachAll();
  playerSelectGroup->detachAll();
}

}  // namespace playerSelect
