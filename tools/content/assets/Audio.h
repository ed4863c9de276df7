// The game's sounds, synthesised: four short effects, the power-up swell and a
// seamless music loop. Everything is computed from fixed seeds, so the same
// build writes the same samples.
#pragma once

#include <string>
#include <vector>

namespace assets {

struct Sound {
  int rate = 44100;
  std::vector<float> samples;  ///< mono, -1..1
};

Sound synthSelect();
Sound synthPunch();
Sound synthHit();
Sound synthWoosh();
Sound synthAura();
/// The fight music: 16 bars at 128 beats per minute (30 s) at 22050 Hz that
/// wrap around on themselves, so the last sample leads straight into the first.
Sound synthTrack();

/// 16-bit PCM mono WAV.
void writeWav(const std::string& path, const Sound& s);
/// Constant-bit-rate mono MP3 through libmp3lame.
void writeMp3(const std::string& path, const Sound& s);

/// Writes every sound of the game under `root`/audio.
void writeSounds(const std::string& root);

}  // namespace assets
