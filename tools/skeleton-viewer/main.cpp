// skeleton-viewer --skeleton FILE [--animation NAME] [--skin NAME] [--scale S] [--strict]
//                 [--headless --frames N --screenshot F:FILE ...]
// Plays a skeleton export in a window (or headless, for screenshots). Without --animation
// it plays every animation in turn. Skipped items are listed on the console, one line
// each; --strict makes any of them, like a file that cannot be read, end the run with 1.
#include <cstdlib>
#include <iostream>

#include "Viewer.h"
#include "engine/App.h"
#include "engine/EventLog.h"
#include "engine/Render.h"
#include "engine/Stage.h"

int main(int argc, char** argv) {
  auto notEmpty = [](const std::string& v) { return v.empty() ? std::string("needs a value") : std::string(); };
  eng::addGameOption("--skeleton", "FILE  the skeleton export to show (required)", notEmpty);
  eng::addGameOption("--animation", "NAME  play only this animation, looping", notEmpty);
  eng::addGameOption("--skin", "NAME  the skin to wear (default: the first named skin)", notEmpty);
  eng::addGameOption("--scale", "S  the scale to read the file at (default 1)", [](const std::string& v) {
    char* end = nullptr;
    double s = std::strtod(v.c_str(), &end);
    return *end == '\0' && s > 0 ? std::string() : std::string("must be a positive number");
  });
  eng::addGameOption("--strict", "yes  fail when anything in the file is skipped");
  eng::addGameOption("--in-view", "yes  fail when any frame shows part of the figure outside the screen");

  static SkeletonView view;
  static eng::Scope scope;
  static int status = 0;
  int rc = eng::run(argc, argv, [] {
    const auto& game = eng::app().options().game;
    auto get = [&](const char* k) -> std::optional<std::string> {
      auto it = game.find(k);
      return it == game.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    SkeletonView::Options o;
    o.file = get("--skeleton").value_or("");
    if (o.file.empty()) {
      std::cerr << "skeleton-viewer: --skeleton FILE is required\n";
      status = 2;
      eng::app().quit();
      return;
    }
    if (auto s = get("--scale")) o.scale = std::strtof(s->c_str(), nullptr);
    o.skin = get("--skin");
    o.animation = get("--animation");
    eng::renderer().clearColor = eng::Color{0.12f, 0.13f, 0.16f, 1};
    bool ok = view.open(o, *eng::stage().root());
    for (const auto& line : view.skipped) eng::console(line);
    if (!ok) {
      std::cerr << view.error << "\n";
      status = 1;
      eng::app().quit();
      return;
    }
    if (get("--strict") && !view.skipped.empty()) status = 1;
    static bool inView = false;
    inView = get("--in-view").has_value();
    eng::frames.subscribe([](const eng::FrameEvent&) {
      const int before = view.framesOutOfView;
      view.step(eng::kFrameMs / 1000);
      if (inView && view.framesOutOfView > before && before == 0) {
        std::cerr << "skeleton-viewer: the figure left the screen\n";
        status = 1;
      }
    }, &scope);
  });
  return rc != 0 ? rc : status;
}
