// The sound bank's files decode, have the lengths their moments need, are
// normalised and start and end without clicks; the music loops without a seam.
#include "Tree.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kRate = 44100;

class Sounds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");  // decoding needs no speaker
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    Mix_Init(MIX_INIT_MP3);
    ASSERT_EQ(Mix_OpenAudio(kRate, AUDIO_S16SYS, 1, 1024), 0) << Mix_GetError();
  }
  static void TearDownTestSuite() {
    Mix_CloseAudio();
    Mix_Quit();
    SDL_Quit();
  }
  /// Samples as the mixer will play them: mono, 16-bit, kRate.
  static std::vector<float> decode(const std::string& rel) {
    Mix_Chunk* c = Mix_LoadWAV(tree::path(rel).c_str());
    if (!c) return {};
    std::vector<float> out(c->alen / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
      std::int16_t v;
      std::memcpy(&v, c->abuf + 2 * i, 2);
      out[i] = v / 32768.0f;
    }
    Mix_FreeChunk(c);
    return out;
  }
};

struct Effect {
  const char* file;
  double minSeconds, maxSeconds;
  double loudestBy;  // seconds: a hit is loudest at once, a swell later
};

TEST_F(Sounds, EffectsArePunchyNormalisedAndClickFree) {
  const Effect effects[] = {{"audio/select.wav", 0.05, 0.4, 0.1},
                            {"audio/punch.mp3", 0.15, 0.6, 0.1},
                            {"audio/hit.wav", 0.25, 1.0, 0.1},
                            {"audio/woosh.mp3", 0.15, 0.6, 0.1},
                            {"audio/aura.wav", 0.6, 2.5, 1.2}};
  for (const Effect& e : effects) {
    SCOPED_TRACE(e.file);
    auto s = decode(e.file);
    ASSERT_FALSE(s.empty()) << Mix_GetError();
    double seconds = s.size() / double(kRate);
    EXPECT_GE(seconds, e.minSeconds);
    EXPECT_LE(seconds, e.maxSeconds);
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.6f);
    EXPECT_LT(peak, 0.995f);
    EXPECT_LT(std::abs(s.front()), 0.02f);
    EXPECT_LT(std::abs(s.back()), 0.02f);
    std::size_t at = std::max_element(s.begin(), s.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }) -
                     s.begin();
    EXPECT_LT(at / double(kRate), e.loudestBy);
  }
}

/// The music file itself, read as stored (the loop must be seamless as a file).
struct Wav {
  int rate = 0, channels = 0, bits = 0;
  std::vector<std::int16_t> samples;
};

Wav readWav(const std::string& file) {
  Wav w;
  std::string b = tree::bytes(file);
  auto u32 = [&](std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
  };
  auto u16 = [&](std::size_t at) { return unsigned(std::uint8_t(b[at])) | unsigned(std::uint8_t(b[at + 1])) << 8; };
  if (b.size() < 12 || b.compare(0, 4, "RIFF") || b.compare(8, 4, "WAVE")) return w;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    std::string id = b.substr(at, 4);
    std::uint32_t len = u32(at + 4);
    if (id == "fmt ") {
      w.channels = u16(at + 10);
      w.rate = static_cast<int>(u32(at + 12));
      w.bits = u16(at + 22);
    } else if (id == "data") {
      w.samples.resize(std::min<std::size_t>(len, b.size() - at - 8) / 2);
      std::memcpy(w.samples.data(), b.data() + at + 8, w.samples.size() * 2);
    }
    at += 8 + len + (len & 1);
  }
  return w;
}

TEST_F(Sounds, MusicIsALongLoopWithoutASeam) {
  Wav w = readWav(tree::path("audio/track3.wav"));
  ASSERT_EQ(w.channels, 1);
  ASSERT_EQ(w.bits, 16);
  ASSERT_GT(w.rate, 0);
  EXPECT_LE(w.rate, 44100);
  ASSERT_GE(w.samples.size(), static_cast<std::size_t>(30 * w.rate));
  // Step from the last sample back to the first, against the ordinary steps.
  std::vector<int> steps;
  for (std::size_t i = 1; i < w.samples.size(); ++i) steps.push_back(std::abs(w.samples[i] - w.samples[i - 1]));
  std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
  int p99 = steps[steps.size() * 99 / 100];
  EXPECT_LE(std::abs(w.samples.front() - w.samples.back()), p99);
  // Loud from its very first beat (it loops, so there is no intro of silence), and never clipping.
  double rms = 0;
  for (int i = 0; i < w.rate / 2; ++i) rms += double(w.samples[i]) * w.samples[i];
  EXPECT_GT(std::sqrt(rms / (w.rate / 2)), 1500);
  int peak = 0;
  for (auto v : w.samples) peak = std::max(peak, std::abs(int(v)));
  EXPECT_LT(peak, 32700);
  EXPECT_GT(peak, 20000);
  // The mixer decodes it too.
  EXPECT_GT(decode("audio/track3.wav").size(), static_cast<std::size_t>(30 * kRate - kRate / 10));
}

}  // namespace

namespace {
// Where a sound becomes audible: its first sample within 20 dB of its peak.
double onsetMs(const std::vector<float>& s) {
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::abs(v));
  for (std::size_t i = 0; i < s.size(); ++i)
    if (std::abs(s[i]) >= 0.1f * peak) return 1000.0 * i / kRate;
  return 1e9;
}
// The loudness of its loudest 50 ms, in dB of full scale (RMS).
double loudestDb(const std::vector<float>& s) {
  const std::size_t w = kRate / 20;
  double best = 0, sum = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    sum += double(s[i]) * s[i];
    if (i >= w) sum -= double(s[i - w]) * s[i - w];
    best = std::max(best, sum / double(std::min(i + 1, w)));
  }
  return 10 * std::log10(std::max(best, 1e-12));
}
}  // namespace

// Every effect, decoded as the mixer plays it, is heard within 5 ms of its start (a punch
// that sounds late feels late: an MP3's encoder delay must not come first), and stands out
// over the music without drowning it: its loudest moment 2 to 12 dB above the music's.
TEST_F(Sounds, EveryEffectIsHeardAtOnceAndSitsOverTheMusic) {
  auto music = decode("audio/track3.wav");
  ASSERT_FALSE(music.empty());
  double musicRms = 0;
  for (float v : music) musicRms += double(v) * v;
  const double musicDb = 10 * std::log10(musicRms / music.size());
  for (const char* file : {"audio/select.wav", "audio/punch.mp3", "audio/hit.wav", "audio/woosh.mp3", "audio/aura.wav"}) {
    SCOPED_TRACE(file);
    auto s = decode(file);
    ASSERT_FALSE(s.empty()) << Mix_GetError();
    EXPECT_LE(onsetMs(s), 5.0);
    const double over = loudestDb(s) - musicDb;
    EXPECT_GE(over, 2.0);
    EXPECT_LE(over, 12.0);
    std::printf("%s: onset %.1f ms, loudest %.1f dB over the music\n", file, onsetMs(s), over);
  }
}
