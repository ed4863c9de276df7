/*
 * Writes a complete set of actor resources to disk and starts the engine over them, so each test
 * loads real files rather than stubs. The skeleton JSON names regions such as "redBody", and the
 * sheet writer makes an image and a descriptor holding a frame of the same name; an actor joins
 * the two by that name. SetUp() must write the files before a test creates an actor, and a test
 * may rewrite one of them in between. The helpers then step the app and read back its events and
 * the actor's sprites.
 */
#pragma once
// A small figure for the actor tests, written into a temporary resource folder: a skeleton
// (authored at 4x, read at 0.25) with two skins and three animations, two sheet descriptors
// and their images. Then a headless app over that folder.
#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/App.h"
#include "engine/EventLog.h"
#include "engine/Image.h"
#include "engine/Time.h"
#include "game/helpers/SheetDescriptor.h"
#include "game/helpers/SpineHelper.h"
#include "../../Scratch.h"

namespace spinetest {

using nlohmann::json;

// One rectangle of a sheet in image pixels, with its fill colour. The name is not owned, so it
// must outlive the call; the callers here pass literals.
struct Frame {
  const char* name;
  int x, y, w, h;
  Uint8 r, g, b, a;
};

// Draws the frames as flat rectangles and writes the descriptor from the same list, so image and
// numbers cannot disagree. The list is taken by value because it is sorted here.
inline void writeSheet(const std::filesystem::path& root, const std::string& folder, const std::string& name,
                       int w, int h, std::vector<Frame> frames) {
  // Frame numbers follow name order, not the order given: figure1 becomes blueArm 1, blueBody 2,
  // redArm 3, redBody 4, shadow 5. Tests check these numbers, so a new frame can shift them. The
  // std::string is needed because two char pointers would compare addresses.
  std::sort(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) { return std::string(a.name) < b.name; });
  json list = json::array(), index = json::object();
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 0, 0));
  for (size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    list.push_back({{"x", f.x}, {"y", f.y}, {"width", f.w}, {"height", f.h}});
    // Frame numbers count from 1, while the list itself counts from 0.
    index[f.name] = i + 1;
    SDL_Rect r{f.x, f.y, f.w, f.h};
    SDL_FillRect(s, &r, SDL_MapRGBA(s->format, f.r, f.g, f.b, f.a));
    // A darker border so each part reads on screen.
    SDL_Rect edges[4] = {{f.x, f.y, f.w, 1}, {f.x, f.y + f.h - 1, f.w, 1}, {f.x, f.y, 1, f.h}, {f.x + f.w - 1, f.y, 1, f.h}};
    for (auto& e : edges) SDL_FillRect(s, &e, SDL_MapRGBA(s->format, f.r / 2, f.g / 2, f.b / 2, 255));
  }
  std::filesystem::create_directories(root / folder);
  // Descriptors and images lie in parallel trees, for example figure/figure1.json and
  // images/figure/figure1.png.
  std::filesystem::create_directories(root / "images" / folder);
  IMG_SavePNG(s, (root / "images" / folder / (name + ".png")).c_str());
  SDL_FreeSurface(s);
  json d = {{"sheet", {{"frames", list}, {"sheetContentWidth", w}, {"sheetContentHeight", h}}}, {"frameIndex", index}};
  std::ofstream(root / folder / (name + ".json")) << d.dump(1);
}

// The figure: a body with a head above it and an arm to its right, standing on a shadow.
inline json figureSkeleton() {
  // Takes sizes as they should appear after loading and multiplies them by 4, which the 0.25 read
  // scale undoes: a width of 30 is stored as 120 and read as 30.
  auto region = [](const std::string& name, double x, double y, double w, double h) {
    return json{{"name", name}, {"x", x * 4}, {"y", y * 4}, {"width", w * 4}, {"height", h * 4}};
  };
  json skins = json::array();
  // The shadow belongs to the default skin, so it shows whatever named skin is worn. Its 160 by 32
  // reads as 40 by 8, the size of its frame in figure1.
  skins.push_back({{"name", "default"},
                   {"attachments", {{"shadow", {{"shadow", {{"width", 160}, {"height", 32}}}}}}}});
  // Red comes before blue on purpose for the tests: a fallback to the first skin after "default"
  // must give "red". Each attachment is keyed by its slot ("arm") but named after its picture
  // ("redArm").
  for (std::string skin : {"red", "blue"}) {
    skins.push_back({{"name", skin},
                     {"attachments",
                      {{"body", {{"body", region(skin + "Body", 0, 20, 30, 40)}}},
                       {"head", {{"head", region(skin + "Head", 0, 13, 26, 26)}}},
                       {"arm", {{"arm", region(skin + "Arm", 0, -12, 10, 24)}}}}}});
  }
  // Slot order is draw order, shadow first and arm last. Bone offsets are written times 4 like the
  // regions.
  return {
      {"skeleton", {{"spine", "4.2.22"}}},
      {"bones",
       {{{"name", "root"}},
        {{"name", "body"}, {"parent", "root"}},
        {{"name", "head"}, {"parent", "body"}, {"y", 40 * 4}},
        {{"name", "arm"}, {"parent", "body"}, {"x", 20 * 4}, {"y", 36 * 4}}}},
      {"slots",
       {{{"name", "shadow"}, {"bone", "root"}, {"attachment", "shadow"}, {"color", "ffffff80"}},
        {{"name", "body"}, {"bone", "body"}, {"attachment", "body"}},
        {{"name", "head"}, {"bone", "head"}, {"attachment", "head"}},
        {{"name", "arm"}, {"bone", "arm"}, {"attachment", "arm"}}}},
      {"skins", skins},
      {"animations",
       {{"idle", {{"bones", {{"arm", {{"rotate", {{{"value", 0}}, {{"time", 0.5}, {"value", 20}}, {{"time", 1}, {"value", 0}}}}}}}}}},
        {"punch",
         {{"bones",
           {{"arm", {{"rotate", {{{"value", 0}}, {{"time", 0.1}, {"value", 90}}, {{"time", 0.3}, {"value", 0}}}}}},
            {"body", {{"translate", {{{"x", 0}}, {{"time", 0.1}, {"x", 32}}, {{"time", 0.3}, {"x", 0}}}}}}}}}},
        {"wave", {{"bones", {{"arm", {{"rotate", {{{"value", 150}}}}}}}}}}}},
  };
}

class ActorTest : public ::testing::Test {
 protected:
  std::filesystem::path root;

  void SetUp() override {
    // One folder per process: ctest runs the cases of this suite side by side.
    root = testscratch::root() / ("brawlorix-actor-tests-" + std::to_string(::getpid()));
    // TearDown() leaves the folder in place, so a previous case in this process may have left
    // files here, including a changed figure.json.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    std::ofstream(root / "figure.json") << figureSkeleton().dump(1);
    writeSheet(root, "figure", "figure1", 128, 64,
               {{"redBody", 0, 0, 30, 40, 220, 60, 50, 255},
                {"blueBody", 30, 0, 30, 40, 50, 90, 220, 255},
                {"redArm", 60, 0, 10, 24, 250, 150, 120, 255},
                {"blueArm", 70, 0, 10, 24, 120, 170, 250, 255},
                {"shadow", 80, 0, 40, 8, 0, 0, 0, 255}});
    writeSheet(root, "figure", "figure2", 64, 32,
               {{"redHead", 0, 0, 26, 26, 240, 200, 160, 255}, {"blueHead", 26, 0, 26, 26, 200, 220, 250, 255}});
    eng::Options o;
    o.headless = true;
    o.screenWidth = 320;
    o.screenHeight = 480;
    o.resources = root.string();
    o.documents = (root / "documents").string();
    ASSERT_TRUE(eng::app().init(o));
    // Loaded descriptors are shared, so one kept from an earlier case could otherwise stand in for
    // the file just written.
    SheetDescriptor::clearCache();
  }
  void TearDown() override { eng::app().shutdown(); }

  // Gives a fresh copy on each call, which a test changes before creating its actor.
  static SpineHelper::Options options() {
    SpineHelper::Options o;
    o.spineJson = "figure.json";
    o.scale = 0.25;
    // Each pair is an image path with its extension and a descriptor path without one.
    o.sheets = {{"images/figure/figure1.png", "figure/figure1"}, {"images/figure/figure2.png", "figure/figure2"}};
    o.numImageSheets = 2;
    o.skin = "red";
    o.animationName = "idle";
    return o;
  }
  // Steps the whole app, so tweens and other frame listeners advance along with the actors.
  static void frames(int n) {
    for (int i = 0; i < n; ++i) eng::app().frame();
  }
  static std::vector<json> alerts() { return eng::events().ofType("alert"); }
  static std::vector<std::string> consoleLines() {
    std::vector<std::string> out;
    for (const auto& e : eng::events().ofType("console")) out.push_back(e.value("text", ""));
    return out;
  }
  // The figure's sprite showing a frame of that name.
  static eng::Sprite* sprite(const SpineHelper& a, const std::string& name) {
    // Gives null when the frame is not shown. The pointer belongs to the group, and
    // returnSkeleton() is null after deleteAnimation(), so call this only on a live actor.
    for (const auto& c : a.returnSkeleton()->children())
      if (c->name == name) return dynamic_cast<eng::Sprite*>(c.get());
    return nullptr;
  }
  // Lists the children from back to front, so a test can check draw order and presence together.
  static std::vector<std::string> spriteNames(const SpineHelper& a) {
    std::vector<std::string> out;
    for (const auto& c : a.returnSkeleton()->children()) out.push_back(c->name);
    return out;
  }
};

}  // namespace spinetest
