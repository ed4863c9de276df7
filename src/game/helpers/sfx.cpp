/*
 * Keeps one shared bank of audio clips by slot number, filled once by load and read by get and
 * play.
 */
#include "game/helpers/sfx.h"

#include <array>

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

}  // namespace

void load() {
  Bank& b = bank();
  if (b.loaded) return;
  // Set before the loading starts, so a clip that fails to load is not tried again.
  b.loaded = true;
  auto& a = eng::audio();
  b.slots[kSelect] = a.loadSound("audio/select.wav");
  b.slots[kPunch] = a.loadSound("audio/punch.mp3");
  b.slots[kHit] = a.loadSound("audio/hit.wav");
  b.slots[kWoosh] = a.loadSound("audio/woosh.mp3");
  b.slots[kMusic] = a.loadStream("audio/track3.wav");
  b.slots[kAura] = a.loadSound("audio/aura.wav");
}

bool isLoaded() { return bank().loaded; }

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
