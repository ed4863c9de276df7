// Splits each view's frames over its sheets and writes them.
//
// Frames are dealt out largest first, so the roomy first sheets take heads,
// bodies and capes and the crowded last ones the arms and legs. Each sheet then
// stores its frames at the largest of a few scales that still packs, so spare
// room becomes extra detail: a sprite is always shown at its attachment's size.
#include "Art.h"
#include "Catalogue.h"
#include "common/Sheet.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace chars {

// The tables are built on first use and live until the program ends, so callers may keep the
// reference. The counts include the frames put in by name, such as the shadow. The front's first
// four sheets take 168 frames and front5 what is left.
const std::vector<SheetSlot>& sheetsOf(View v) {
  static const std::vector<SheetSlot> front = {{"front1", 256, 256, 23}, {"front2", 255, 256, 33},
                                               {"front3", 256, 253, 31}, {"front4", 255, 251, 81},
                                               {"front5", 256, 256, -1}};
  // There is no open-ended sheet here, so the side view must have exactly 23 + 59 + 66 + 70 + 75 =
  // 293 frames; one more or one fewer makes dealFrames throw.
  static const std::vector<SheetSlot> side = {{"side1", 256, 255, 23}, {"side2", 255, 240, 59},
                                              {"side3", 250, 254, 66}, {"side4", 205, 252, 70},
                                              {"side5", 254, 246, 75}};
  // The size of back6 is that of one pair of heavy legs, 26 + 1 by 14, as given by partSize.
  static const std::vector<SheetSlot> back = {{"back1", 255, 255, 34}, {"back2", 256, 256, 59},
                                              {"back3", 256, 255, 44}, {"back4", 256, 256, 70},
                                              {"back5", 256, 256, -1}, {"back6", 27, 14, 1}};
  return v == View::Front ? front : v == View::Side ? side : back;
}

namespace {

// Must run from largest to smallest, since the first scale that packs is taken. If even the last
// one fails, the sheet is reported as too full.
constexpr double kScales[] = {2.0, 1.75, 1.5, 1.25, 1.0, 0.9, 0.8, 0.7, 0.6};

// Rounds up to whole pixels, at least 1. The small subtraction stops floating-point noise from
// adding a pixel: a product a hair above 14 stays 14 rather than becoming 15.
int stored(double units, double scale) { return std::max(1, static_cast<int>(std::ceil(units * scale - 1e-6))); }

// The frames of each sheet of a view, by index into m.frames[v].
std::vector<std::vector<std::size_t>> dealFrames(const Model& m, View v) {
  const auto& frames = m.frames.at(v);
  const auto& sheets = sheetsOf(v);
  // Runs parallel to sheetsOf. The fixed positions used below (0, 1 and 5) therefore depend on the
  // order of that table; 5 is back6 and exists only in the back view.
  std::vector<std::vector<std::size_t>> out(sheets.size());
  std::vector<std::size_t> rest;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto& f = frames[i];
    if (f.name == "shadow") out[0].push_back(i);
    else if (f.name == "rectangle") out[1].push_back(i);
    else if (v == View::Back && f.name == m.loneBackLegs) out[5].push_back(i);
    else rest.push_back(i);
  }
  // Equal areas are settled by name, so the same model always gives the same sheets.
  std::stable_sort(rest.begin(), rest.end(), [&](std::size_t a, std::size_t b) {
    double aa = frames[a].width * frames[a].height, bb = frames[b].width * frames[b].height;
    if (aa != bb) return aa > bb;
    return frames[a].name < frames[b].name;
  });
  std::size_t next = 0;
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    // Its single frame was placed by name above, so it takes no part in the dealing.
    if (sheets[s].name == "back6") continue;
    // Frames placed by name count towards the sheet's total: front1 holds 23 with the shadow, so
    // 22 are dealt to it. A count of -1 takes all that remain, so such a sheet must be the last
    // one dealt.
    std::size_t want = sheets[s].frames < 0 ? rest.size() - next : sheets[s].frames - out[s].size();
    if (next + want > rest.size())
      throw std::runtime_error(std::string("not enough frames for ") + sheets[s].name);
    for (std::size_t k = 0; k < want; ++k) out[s].push_back(rest[next++]);
  }
  // Reached with leftovers only when no sheet of the view is open-ended, as in the side view.
  // Stopping here prevents frames from being dropped silently.
  if (next != rest.size())
    throw std::runtime_error(std::string(viewName(v)) + " view has " + std::to_string(rest.size() - next) +
                             " frames more than its sheets hold");
  return out;
}

}  // namespace

// Any failure throws at once, so sheets finished before it are already on disk while later ones
// are not.
std::vector<std::string> writeCharacterSheets(const Model& m, const std::string& resources) {
  std::vector<std::string> log;
  for (View v : kViews) {
    const auto& frames = m.frames.at(v);
    const auto& sheets = sheetsOf(v);
    auto dealt = dealFrames(m, v);
    for (auto& list : dealt)  // the packer sees frames in number order
      std::sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) { return frames[a].name < frames[b].name; });
    for (std::size_t s = 0; s < sheets.size(); ++s) {
      const auto& slot = sheets[s];
      // One scale serves the whole sheet, so a single awkward frame can hold back the detail of
      // all its neighbours.
      std::optional<double> chosen;
      for (double scale : kScales) {
        std::vector<std::pair<int, int>> sizes;
        for (auto i : dealt[s]) sizes.emplace_back(stored(frames[i].width, scale), stored(frames[i].height, scale));
        if (content::shelfPack(sizes, slot.width, slot.height, 1)) {
          chosen = scale;
          break;
        }
      }
      if (!chosen) throw std::runtime_error(slot.name + ": frames do not fit");
      content::Sheet sheet{slot.name, slot.width, slot.height, {}, 1};
      for (auto i : dealt[s]) {
        const FrameSpec& f = frames[i];
        // Uses the same rounding as the packing trial, so the sizes that fitted are the sizes that
        // get stored.
        int rw = stored(f.width, *chosen), rh = stored(f.height, *chosen);
        content::Frame fr;
        fr.name = f.name;
        fr.width = rw;
        fr.height = rh;
        fr.source = content::Source{0, 0, double(rw), double(rh)};
        // Points into m.skins, or is null for the shadow and the rectangle. The lambda copies the
        // frame but only borrows the owner, so the model must outlive the drawing.
        const SkinSpec* owner = f.owner.empty() ? nullptr : &m.skin(f.owner);
        fr.draw = [f, owner, v, rw, rh](cairo_t* cr, double) {
          // Each axis has its own factor because of the rounding to whole pixels: 15.26 units at
          // 1.5 become 23 pixels, a factor of about 1.507. The art can thus be drawn in content
          // units and still fill its cell.
          cairo_scale(cr, rw / f.width, rh / f.height);
          // The two ownerless frames must be matched before the last branch, which dereferences
          // owner.
          if (f.name == "shadow") drawShadow(cr, f.width, f.height);
          else if (f.name == "rectangle") drawRectangle(cr, f.width, f.height);
          else drawPart(cr, v, f.part, *owner, f.width, f.height);
        };
        sheet.frames.push_back(std::move(fr));
      }
      // Both paths are given without an extension: the first is for the image, the second for the
      // descriptor.
      content::writeSheet(sheet, resources + "/images/" + viewName(v) + "/" + slot.name,
                          resources + "/" + viewName(v) + "/" + slot.name);
      std::ostringstream line;
      // The scale in the log shows how much room a sheet had: a low one means it is crowded.
      line << slot.name << ": " << dealt[s].size() << " frames stored at x" << *chosen;
      log.push_back(line.str());
    }
  }
  return log;
}

}  // namespace chars
