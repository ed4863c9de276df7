#pragma once
// The sound bank: the game's sounds and its music track by slot number, loaded the first
// time a game scene is loaded and kept for the life of the app (every replay reuses it).
//
//   1 select.wav (a button takes a press)   2 punch.mp3 (a knock-out)   3 hit.wav (defeat)
//   4 woosh.mp3 (a punch is thrown)         7 track3.wav (music stream)  9 aura.wav (power-up)
// Slots 5, 6 and 8 are empty. Sounds play once on any free channel; channel 1 is kept for
// the music.
#include "engine/Audio.h"

namespace sfx {

inline constexpr int kSelect = 1, kPunch = 2, kHit = 3, kWoosh = 4, kMusic = 7, kAura = 9;
inline constexpr int kMusicChannel = 1;

// Load the bank; does nothing after the first call.
void load();
bool isLoaded();
// The clip in a slot (1 to 9), or null for an empty slot or one whose file is missing.
eng::AudioHandle get(int slot);
// Play a sound slot once on any free channel. Returns the channel, 0 when nothing played.
int play(int slot);
// Loads the sounds that were missing at load and whose files are there now (a page brings
// them after its title). True once every slot is loaded.
bool lookAgain();

}  // namespace sfx
