#pragma once
// The player's hero, built once per launch: three views stacked on the centre of the field
// (front shown, back and side transparent) and the preview figure of the hero selection
// screen. They outlive every instance of the game scene, which only inserts their groups.
#include "engine/DisplayObject.h"
#include "game/helpers/SpineHelper.h"

namespace playerSelect {

// The four actors and their groups: start-up owns them (startup::Figures) and hands them to
// every game scene.
struct Hero {
  eng::Ref<SpineHelper> front;   // the front skeleton, idle, at (W/2, H/2 + 22), shown
  eng::Ref<SpineHelper> back;    // the back skeleton, back, same place, alpha 0
  eng::Ref<SpineHelper> side;    // the side skeleton, side, same place, alpha 0 (faces left)
  eng::Ref<SpineHelper> player;  // preview: the front skeleton, idle, at (W/2, H/2)
  eng::Ref<eng::Group> playerGroup = eng::Group::create("playerGroup");              // holds the three views
  eng::Ref<eng::Group> playerSelectGroup = eng::Group::create("playerSelectGroup");  // holds the preview

  // Reads m.data (creating it with "0") and builds the four actors in the selected hero's
  // stage 1 skin. Once, at start-up.
  void create();
  // The same in two steps, for a launch that shows its title first: the front view and the
  // preview (what the title and the hero screen show), then the back and side views, which
  // wear the skin the front wears by then.
  void createFront();
  void createViews();
  // Drop the four actors and empty the groups (end of the app, or between test runs).
  void release();

 private:
  std::string begin();  // the selected hero's skin; the content's size noted
  void makeView(const std::string& view, const std::string& skin);  // "front", "back", "side", "player"
  double width_ = 0, height_ = 0;
};

// The skeleton file of a view ("front", "side" or "back"), in the resources.
std::string skeletonFile(const std::string& view);
// The sheets of a view ("front", "side" or "back"): images/<view>/<view>i.png with the
// descriptor <view>/<view>i, five sheets (six for the back view).
std::vector<SpineHelper::Sheet> viewSheets(const std::string& view);

}  // namespace playerSelect
