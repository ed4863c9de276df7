#include "game/helpers/sfx.h"

#include <array>
#include <filesystem>

#include "engine/Files.h"

namespace sfx {
namespace {

struct Bank {
  bool loaded = false;
  std::array<eng::AudioHandle, 10> slots;  // index = slot number; 0 unused
};

Bank& bank() {
  static Bank b;
  return b;
}

// The file of each slot, or null for an empty one.
const char* fileOf(int slot) {
  switch (slot) {
    case kSelect: return "audio/select.wav";
    case kPunch: return "audio/punch.mp3";
    case kHit: return "audio/hit.wav";
    case kWoosh: return "audio/woosh.mp3";
    case kMusic: return "audio/track3.wav";
    case kAura: return "audio/aura.wav";
    default: return nullptr;
  }
}

// Whether the sound's file is in the resources (in the page the sounds come after the title).
bool arrived(const char* file) {
  std::error_code ec;
  const auto path = eng::files::resourcePath(file);
  return path && std::filesystem::is_regular_file(*path, ec);
}

}  // namespace

void load() {
  Bank& b = bank();
  if (b.loaded) return;
  b.loaded = true;
  auto& a = eng::audio();
  for (int slot : {kSelect, kPunch, kHit, kWoosh, kMusic, kAura}) {
#ifdef __EMSCRIPTEN__
    // One not here yet is taken up when it came (lookAgain), with no complaint now.
    if (!arrived(fileOf(slot))) continue;
#endif
    b.slots[slot] = slot == kMusic ? a.loadStream(fileOf(slot)) : a.loadSound(fileOf(slot));
  }
}

bool isLoaded() { return bank().loaded; }

bool lookAgain() {
  Bank& b = bank();
  if (!b.loaded) return false;
  bool all = true;
  for (size_t slot = 1; slot < b.slots.size(); ++slot) {
    const char* file = fileOf(static_cast<int>(slot));
    if (!file || b.slots[slot]) continue;
    if (arrived(file))
      b.slots[slot] = slot == kMusic ? eng::audio().loadStream(file) : eng::audio().loadSound(file);
    all = all && b.slots[slot];
  }
  return all;
}

eng::AudioHandle get(int slot) {
  // Slot 0 and numbers past the array give null, which play turns into 0.
  if (slot < 1 || slot >= static_cast<int>(bank().slots.size())) return nullptr;
  return bank().slots[slot];
}

int play(int slot) {
  auto clip = get(slot);
  if (!clip) return 0;
  return eng::audio().play(clip);
}

}  // namespace sfx
