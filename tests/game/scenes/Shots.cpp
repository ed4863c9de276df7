// Screenshots of the game scene's screens, for looking at them (not a test):
//   scenes_shots <output dir> [WxH ...]
// For each screen size: the title menu, the hero selection, the arena selection and the
// play field after play, as <dir>/<W>x<H>-<screen>.png.
#include <cstdio>
#include <filesystem>
#include <string>

#include "GameLaunch.h"
#include "engine/App.h"
#include "engine/Time.h"
#include "game/scenes/Level1.h"
#include "game/startup.h"

namespace {

namespace fs = std::filesystem;
using eng::TouchPhase;

void frames(int n) {
  for (int i = 0; i < n; ++i) eng::app().frame();
}

// Touches are queued for absolute frame numbers: press on the next frame, release on the one
// after, and frames(2) runs exactly these two. The centre is computed once, so the object should
// be at rest.
void tapObject(const eng::Ref<eng::DisplayObject>& o) {
  eng::Bounds b = o->contentBounds();
  double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
  eng::app().queueTouch(eng::clock().frame() + 1, TouchPhase::Began, x, y);
  eng::app().queueTouch(eng::clock().frame() + 2, TouchPhase::Ended, x, y);
  frames(2);
}

// Walks through the screens on a new, empty profile, so the owned heroes and arenas are known at
// each step. A failed launch or a missing scene returns false, which ends the program with 1.
bool shoot(const fs::path& dir, int w, int h) {
  fs::path docs = gametest::freshDocuments("shots");
  if (!gametest::launch({.documents = docs, .screenW = w, .screenH = h, .seed = 3})) return false;
  auto* s = gametest::currentScene();
  if (!s) return false;
  std::string prefix = (dir / (std::to_string(w) + "x" + std::to_string(h) + "-")).string();

  frames(50);
  eng::app().screenshot(prefix + "title.png");
  tapObject(s->menu().ui.howToBtn);
  frames(15);
  tapObject(s->heroShop().nextBtn);
  tapObject(s->heroShop().nextBtn);
  frames(10);
  eng::app().screenshot(prefix + "heroes.png");
  // Returns from hero 3 to hero 1, the current choice, so Ok closes the screen. On a hero without
  // the price it would stay open over the menu.
  tapObject(s->heroShop().backBtn);
  tapObject(s->heroShop().backBtn);
  tapObject(s->heroShop().readyBtn);
  frames(15);
  tapObject(s->menu().ui.arenaBtn);
  frames(15);
  for (int i = 0; i < 4; ++i) tapObject(s->arenaShop().nextBtn);  // arena 5, for sale
  eng::app().screenshot(prefix + "arenas.png");
  // Arena 3 is among the four owned from the start, so Ok takes it and closes the screen.
  tapObject(s->arenaShop().backBtn);
  tapObject(s->arenaShop().backBtn);  // arena 3
  tapObject(s->arenaShop().readyBtn);
  frames(15);
  tapObject(s->menu().ui.playBtn);
  frames(60);
  eng::app().screenshot(prefix + "play.png");

  startup::shutdown();
  eng::app().shutdown();
  fs::remove_all(docs);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: scenes_shots <output dir> [WxH ...]\n");
    return 2;
  }
  fs::path dir = argv[1];
  fs::create_directories(dir);
  std::vector<std::pair<int, int>> sizes;
  for (int i = 2; i < argc; ++i) {
    int w = 0, h = 0;
    // Both numbers must be read; an argument such as "1080" yields one and is skipped. If none
    // remain, the two default sizes are used.
    if (std::sscanf(argv[i], "%dx%d", &w, &h) == 2) sizes.push_back({w, h});
  }
  if (sizes.empty()) sizes = {{1080, 1920}, {1536, 2048}};
  for (auto [w, h] : sizes)
    if (!shoot(dir, w, h)) return 1;
  return 0;
}
