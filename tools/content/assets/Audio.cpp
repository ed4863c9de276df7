#include "Audio.h"

#include "common/Sheet.h"

#include <lame/lame.h>

#include <cstring>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace assets {

namespace {

constexpr double kPi = 3.14159265358979323846;

/// xorshift32: the generator's own noise source, identical on every platform.
struct Noise {
  std::uint32_t s;
  // A zero state would stay zero through every shift and xor, so seed 0 is replaced by 1.
  explicit Noise(std::uint32_t seed) : s(seed ? seed : 1) {}
  float next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // Dividing by 2^31 maps the 32-bit state to 0..2, and subtracting 1 centres it on zero.
    return static_cast<float>(s) / 2147483648.0f - 1.0f;
  }
};

/// One-pole low-pass with cutoff in Hz.
struct LowPass {
  double a = 0, y = 0;
  // Sets only the coefficient and leaves y alone, so the cutoff can move while the filter runs.
  // Until it is called, a is 0 and the output stays 0. For 2400 Hz at 44100, a is 1 - exp(-0.342),
  // about 0.29.
  void set(double hz, int rate) { a = 1.0 - std::exp(-2.0 * kPi * hz / rate); }
  double operator()(double x) { return y += a * (x - y); }
};

/// Chamberlin state-variable filter (band-pass output).
struct BandPass {
  double low = 0, band = 0;
  double operator()(double x, double hz, double q, int rate) {
    // Capping hz at a sixth of the rate keeps f at or below 2 * sin(pi / 6) = 1, which keeps the
    // feedback loop stable. At 44100 the cap is 7350 Hz. q acts as damping here: a smaller value
    // gives a narrower, more resonant band.
    double f = 2.0 * std::sin(kPi * std::min(hz, rate / 6.0) / rate);
    low += f * band;
    double high = x - low - q * band;
    band += f * high;
    return band;
  }
};

// Equal temperament around note 69 = 440 Hz; twelve notes up doubles the frequency, so 81 gives
// 880.
double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

/// Soft square: rounded edges keep the buzz without harsh aliasing.
double softSquare(double phase, double drive = 4.0) { return std::tanh(drive * std::sin(2 * kPi * phase)); }
// Takes any running phase and keeps its fraction: 0 gives 1, 0.25 gives 0 and 0.5 gives -1.
double triangle(double phase) {
  double p = phase - std::floor(phase);
  return 4.0 * std::abs(p - 0.5) - 1.0;
}

/// Fades both ends (no clicks) and scales the peak to `peak`.
void finish(Sound& s, double fadeInMs, double fadeOutMs, double peak = 0.89) {
  // The fades come before the peak search, so the level is set on what remains audible. Both loops
  // stop at n, which lets a fade be longer than the sound, and a fade of zero samples never
  // reaches its division. The very first and last samples become 0 when their fades are at least
  // one sample long. Silence is left unscaled, as its peak of 0 cannot be divided by.
  const std::size_t n = s.samples.size();
  const std::size_t fin = static_cast<std::size_t>(fadeInMs * s.rate / 1000.0);
  const std::size_t fout = static_cast<std::size_t>(fadeOutMs * s.rate / 1000.0);
  for (std::size_t i = 0; i < fin && i < n; ++i) s.samples[i] *= static_cast<float>(i) / fin;
  for (std::size_t i = 0; i < fout && i < n; ++i) s.samples[n - 1 - i] *= static_cast<float>(i) / fout;
  float m = 0;
  for (float v : s.samples) m = std::max(m, std::abs(v));
  if (m > 0)
    for (float& v : s.samples) v *= static_cast<float>(peak / m);
}

Sound blank(double seconds, int rate = 44100) {
  Sound s;
  s.rate = rate;
  s.samples.assign(static_cast<std::size_t>(seconds * rate), 0.0f);
  return s;
}

}  // namespace

Sound synthSelect() {
  // Two bright blips a fourth apart: a friendly "tick-ting".
  Sound s = blank(0.16);
  const double notes[2] = {midiHz(83), midiHz(88)};
  const double starts[2] = {0.0, 0.05};
  for (int k = 0; k < 2; ++k) {
    double phase = 0;
    // The blips overlap from 0.05 s on, so each pass adds to the buffer instead of overwriting it.
    for (std::size_t i = 0; i < s.samples.size(); ++i) {
      double t = i / double(s.rate) - starts[k];
      // Skipping without advancing the phase makes the second blip begin at phase 0 at its own
      // start time.
      if (t < 0) continue;
      double env = std::min(1.0, t / 0.002) * std::exp(-t / (k ? 0.045 : 0.02));
      phase += notes[k] / s.rate;
      // The sine at half phase sounds an octave below the square. This relies on phase never being
      // wrapped to 0..1: halving a wrapped phase would make the sine jump at every wrap.
      double v = 0.55 * softSquare(phase, 2.0) + 0.45 * std::sin(2 * kPi * phase * 0.5);
      s.samples[i] += static_cast<float>(env * v * (k ? 1.0 : 0.8));
    }
  }
  finish(s, 1, 10, 0.8);
  return s;
}

Sound synthPunch() {
  // A meaty knock-out: a falling body thump, a smack of filtered noise and a click.
  Sound s = blank(0.30);
  Noise noise(0x5eed01);
  LowPass smack, click;
  smack.set(2400, s.rate);
  click.set(9000, s.rate);
  double phase = 0;
  for (std::size_t i = 0; i < s.samples.size(); ++i) {
    double t = i / double(s.rate);
    double f = 45 + 160 * std::exp(-t / 0.04);
    // The pitch falls from 205 Hz towards 45 Hz, so the phase is summed step by step; sin(2 * pi *
    // f * t) with a changing f would give the wrong pitch.
    phase += f / s.rate;
    double body = std::sin(2 * kPi * phase) * std::exp(-t / 0.085);
    double n = noise.next();
    double sm = smack(n) * std::exp(-t / 0.03) * 2.2;
    // Subtracting the low-passed noise from the same noise sample leaves the part above the
    // cutoff. Both filters must therefore share one n instead of drawing two values.
    double cl = (n - click(n)) * std::exp(-t / 0.004);
    double v = 1.1 * body + sm + 0.6 * cl;
    // tanh squashes peaks smoothly into -1..1, adding saturation before finish sets the final
    // level.
    s.samples[i] = static_cast<float>(std::tanh(1.6 * v));
  }
  finish(s, 0.5, 30, 0.8);  // headroom: the encoder overshoots on sharp transients
  return s;
}

Sound synthHit() {
  // The hero is struck: a heavy crunch with a falling, buzzing groan under it.
  Sound s = blank(0.55);
  Noise noise(0x5eed02);
  LowPass crunch, groanLp;
  crunch.set(1800, s.rate);
  groanLp.set(1200, s.rate);
  double phase = 0, phase2 = 0;
  for (std::size_t i = 0; i < s.samples.size(); ++i) {
    double t = i / double(s.rate);
    phase += (35 + 110 * std::exp(-t / 0.06)) / s.rate;
    double thud = std::sin(2 * kPi * phase) * std::exp(-t / 0.13);
    double cr = crunch(noise.next()) * std::exp(-t / 0.07) * 2.5;
    phase2 += (70 + 230 * std::exp(-t / 0.18)) / s.rate;
    double groan = groanLp(softSquare(phase2, 3.0)) * std::min(1.0, t / 0.01) * std::exp(-t / 0.2);
    double v = 1.2 * thud + cr + 0.5 * groan;
    s.samples[i] = static_cast<float>(std::tanh(2.0 * v));
  }
  finish(s, 0.5, 60, 0.62);  // dense: at the punch's peak it would stand far louder
  return s;
}

Sound synthWoosh() {
  // Air torn by a fast fist: noise through a band-pass sweeping up and back down.
  Sound s = blank(0.26);
  Noise noise(0x5eed03);
  BandPass bp, bp2;
  const double n = static_cast<double>(s.samples.size());
  for (std::size_t i = 0; i < s.samples.size(); ++i) {
    double u = i / n, t = i / double(s.rate);
    // Loudest within a few milliseconds (the fist is already moving), then it whistles away.
    double shape = std::min(1.0, t / 0.004) * (0.35 + 0.65 * std::exp(-t / 0.03)) * std::pow(1.0 - u, 1.5);
    double hz = 3200 - 2400 * std::pow(u, 0.6);
    double x = noise.next();
    double v = bp(x, hz, 0.5, s.rate) + 0.5 * bp2(x, hz * 1.9, 0.7, s.rate);
    s.samples[i] = static_cast<float>(v * shape);
  }
  finish(s, 1.5, 20, 0.8);
  return s;
}

Sound synthAura() {
  // The power-up: a rising, detuned swell, a sparkling arpeggio on top and a rush of air.
  Sound s = blank(1.4);
  Noise noise(0x5eed04);
  BandPass air;
  LowPass swellLp;
  double p1 = 0, p2 = 0, p3 = 0;
  const int arp[8] = {69, 72, 76, 81, 84, 88, 93, 96};
  for (std::size_t i = 0; i < s.samples.size(); ++i) {
    double t = i / double(s.rate);
    double env = std::min(1.0, t / 0.004) * (t > 1.0 ? std::max(0.0, 1.0 - (t - 1.0) / 0.4) : 1.0);
    double f = 110 * std::pow(2.0, 2.2 * std::min(t, 1.0));
    p1 += f / s.rate;
    p2 += f * 1.012 / s.rate;
    p3 += f * 0.5 / s.rate;
    double saw = (p1 - std::floor(p1)) * 2 - 1 + (p2 - std::floor(p2)) * 2 - 1;
    swellLp.set(600 + 3000 * std::min(t, 1.0), s.rate);
    double swell = swellLp(saw) * 0.5 + 0.3 * std::sin(2 * kPi * p3);
    int step = std::min(7, static_cast<int>(t / 0.09));
    double tn = t - step * 0.09;
    double sparkle = std::sin(2 * kPi * midiHz(arp[step]) * t) * std::exp(-tn / 0.08) * (t < 0.9 ? 1.0 : 0.0);
    double a = air(noise.next(), 800 + 4000 * std::min(t, 1.0), 0.6, s.rate);
    s.samples[i] = static_cast<float>(env * (0.8 * swell + 0.35 * sparkle + 0.35 * a));
  }
  finish(s, 2, 40, 0.85);
  return s;
}

namespace {

/// The music under construction: notes are added with their tails wrapped
/// around the loop's end, so the loop has no seam at all.
struct Loop {
  int rate;
  std::vector<double> buf;
  Loop(int r, std::size_t n) : rate(r), buf(n, 0.0) {}
  // Positions past the end wrap to the start, so the tail of a late note sounds under the opening.
  // With 661500 samples, index 661510 lands on 10. The buffer must not be empty, since its size is
  // the divisor.
  void add(std::size_t at, double v) { buf[at % buf.size()] += v; }
};

constexpr double kBpm = 128;
constexpr int kBars = 16;

// Start times here and in the other voices are in seconds from the loop's beginning and are
// truncated to a sample.
void kick(Loop& L, double start) {
  std::size_t s0 = static_cast<std::size_t>(start * L.rate);
  double phase = 0;
  const std::size_t n = static_cast<std::size_t>(0.3 * L.rate);
  for (std::size_t i = 0; i < n; ++i) {
    double t = i / double(L.rate);
    phase += (48 + 110 * std::exp(-t / 0.03)) / L.rate;
    double env = std::min(1.0, t / 0.001) * std::exp(-t / 0.11);
    L.add(s0 + i, 0.75 * std::tanh(1.5 * std::sin(2 * kPi * phase)) * env);
  }
}

// The generator is shared by reference with hat, so adding, removing or reordering drum calls
// changes the noise in the later ones.
void snare(Loop& L, double start, Noise& noise, double gain = 1.0) {
  std::size_t s0 = static_cast<std::size_t>(start * L.rate);
  LowPass lp;
  lp.set(5000, L.rate);
  double phase = 0;
  const std::size_t n = static_cast<std::size_t>(0.22 * L.rate);
  for (std::size_t i = 0; i < n; ++i) {
    double t = i / double(L.rate);
    phase += (185 + 40 * std::exp(-t / 0.02)) / L.rate;
    double env = std::min(1.0, t / 0.001);
    double v = lp(noise.next()) * std::exp(-t / 0.06) * 0.9 + std::sin(2 * kPi * phase) * std::exp(-t / 0.04) * 0.5;
    L.add(s0 + i, gain * 0.55 * env * v);
  }
}

void hat(Loop& L, double start, Noise& noise, double gain) {
  std::size_t s0 = static_cast<std::size_t>(start * L.rate);
  double prev = 0;
  const std::size_t n = static_cast<std::size_t>(0.06 * L.rate);
  for (std::size_t i = 0; i < n; ++i) {
    double t = i / double(L.rate);
    double x = noise.next();
    // The first difference has no real predecessor, but the envelope is 0 at that sample, so it
    // makes no sound.
    double hp = x - prev;  // crude high-pass: the hiss of a closed hat
    prev = x;
    double env = std::min(1.0, t / 0.0005) * std::exp(-t / 0.015);
    L.add(s0 + i, gain * 0.16 * hp * env);
  }
}

enum class Voice { Bass, Lead, Arp, Pad };

void note(Loop& L, Voice v, int midi, double start, double length, double gain) {
  std::size_t s0 = static_cast<std::size_t>(start * L.rate);
  const double f = midiHz(midi);
  const double release = v == Voice::Pad ? 0.25 : 0.04;
  // The release follows the given length, so the note sounds for length + release seconds and its
  // gain reaches zero there.
  const std::size_t n = static_cast<std::size_t>((length + release) * L.rate);
  LowPass lp;
  lp.set(v == Voice::Bass ? 900 : v == Voice::Pad ? 1400 : 3800, L.rate);
  double phase = 0, phase2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double t = i / double(L.rate);
    double attack = v == Voice::Pad ? 0.08 : 0.004;
    double env = std::min(1.0, t / attack);
    if (t > length) env *= std::max(0.0, 1.0 - (t - length) / release);
    double x = 0;
    switch (v) {
      case Voice::Bass:
        phase += f / L.rate;
        env *= 0.55 + 0.45 * std::exp(-t / 0.12);
        x = lp(softSquare(phase, 2.5) + 0.6 * std::sin(2 * kPi * phase));
        break;
      case Voice::Lead: {
        // The 5.5 Hz vibrato shifts the pitch by at most 0.6 percent and fades in over 150 ms, so
        // short notes stay nearly straight.
        double vib = 1.0 + 0.006 * std::sin(2 * kPi * 5.5 * t) * std::min(1.0, t / 0.15);
        phase += f * vib / L.rate;
        phase2 += f * vib * 1.005 / L.rate;
        env *= 0.7 + 0.3 * std::exp(-t / 0.2);
        x = lp(0.6 * softSquare(phase, 1.8) + 0.4 * softSquare(phase2, 1.8));
        break;
      }
      case Voice::Arp:
        phase += f / L.rate;
        env *= std::exp(-t / 0.07);
        x = triangle(phase) * 0.7 + 0.3 * softSquare(phase, 1.2);
        break;
      case Voice::Pad:
        phase += f / L.rate;
        phase2 += f * 1.007 / L.rate;
        // The two sawtooths each run from 0 to 1, so subtracting 1 centres their sum on zero. The
        // slight detuning makes them drift against each other.
        x = lp((phase - std::floor(phase)) + (phase2 - std::floor(phase2)) - 1.0);
        break;
    }
    L.add(s0 + i, gain * env * x);
  }
}

}  // namespace

Sound synthTrack() {
  const int rate = 22050;
  const double beat = 60.0 / kBpm;
  const double bar = 4 * beat;
  const double eighth = beat / 2;
  // Sixteen bars of 1.875 s make exactly 661500 samples, although a single bar is 41343.75.
  // Rounding guards against a product that lands just under the whole number, where truncation
  // would lose a sample and shift the seam.
  Loop L(rate, static_cast<std::size_t>(std::llround(kBars * bar * rate)));
  Noise noise(0x5eed10);

  // A minor, a fight that keeps climbing: Am F C G.
  const int roots[4] = {45, 41, 48, 43};
  const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {55, 60, 64}, {55, 59, 62}};
  // Lead phrases in eighths: a note number, -1 a rest, -2 holds the previous note.
  const int phraseA[4][8] = {{76, -2, 72, 74, 76, -2, 79, 76},
                             {77, -2, 76, 72, 69, -2, 72, -2},
                             {72, -2, 74, 76, 79, -2, 76, 74},
                             {74, -2, 71, 67, 71, -2, 74, -2}};
  const int phraseB[4][8] = {{81, -2, 79, 76, 81, -2, 84, 83},
                             {81, -2, 77, 76, 77, 81, -2, 77},
                             {79, -2, 76, 72, 76, 79, 84, -2},
                             {83, -2, 79, 74, 79, -2, 83, 86}};

  for (int b = 0; b < kBars; ++b) {
    const double t0 = b * bar;
    const int c = b % 4;
    // Bars count from 0, so the fills close the first and second halves of the loop.
    const bool fillBar = b == kBars - 1 || b == 7;
    // Drums.
    for (int q = 0; q < 4; ++q) kick(L, t0 + q * beat);
    if (b >= 8) kick(L, t0 + 3.5 * beat);
    snare(L, t0 + beat, noise);
    snare(L, t0 + 3 * beat, noise);
    if (fillBar)
      for (int k = 0; k < 4; ++k) snare(L, t0 + 3 * beat + k * beat / 4, noise, 0.5 + 0.15 * k);
    // Sixteenths, with the accent on the third of each beat, halfway between two kicks.
    for (int e = 0; e < 16; ++e) hat(L, t0 + e * beat / 4, noise, e % 4 == 2 ? 1.0 : 0.45);
    // Bass: driving eighths with an octave kick on the offbeats.
    for (int e = 0; e < 8; ++e) {
      // Only eighths 3 and 7 jump up an octave, for example from 45 to 57.
      int n = roots[c] + ((e % 4 == 3) ? 12 : 0);
      // The gate is 0.1875 s plus 0.04 s of release, which ends just before the next eighth at
      // 0.234 s.
      note(L, Voice::Bass, n, t0 + e * eighth, eighth * 0.8, 0.33);
    }
    // Pad: the chord held under everything.
    for (int k = 0; k < 3; ++k) note(L, Voice::Pad, chords[c][k], t0, bar * 0.95, 0.045);
    // Arpeggio in sixteenths, up and down the chord.
    const int order[8] = {0, 1, 2, 1, 0, 2, 1, 2};
    for (int e = 0; e < 16; ++e) {
      int n = chords[c][order[e % 8]] + 12 + (e >= 8 && b >= 12 ? 12 : 0);
      // Louder in the first four bars, where no lead plays yet, and lower once it enters.
      note(L, Voice::Arp, n, t0 + e * beat / 4, beat / 4 * 0.7, b < 4 ? 0.11 : 0.07);
    }
    // Lead from the fifth bar on.
    if (b >= 4) {
      const int(*phrase)[8] = (b >= 8 && b < 12) ? phraseB : phraseA;
      for (int e = 0; e < 8; ++e) {
        int n = phrase[c][e];
        // Negative entries start nothing; a hold has already been counted into the note before it.
        if (n < 0) continue;
        int len = 1;
        while (e + len < 8 && phrase[c][e + len] == -2) ++len;
        // A note followed by one hold has len 2 and lasts 2 * 0.234 * 0.9, about 0.42 s. Holds do
        // not reach across the bar, since the search stops at 8.
        note(L, Voice::Lead, n, t0 + e * eighth, len * eighth * 0.9, 0.28);
      }
    }
  }

  Sound s;
  s.rate = rate;
  // Scaled here and not through finish, whose fades would leave a dip where the end meets the
  // start.
  double m = 0;
  for (double v : L.buf) m = std::max(m, std::abs(v));
  s.samples.resize(L.buf.size());
  for (std::size_t i = 0; i < L.buf.size(); ++i) s.samples[i] = static_cast<float>(0.85 * L.buf[i] / m);
  return s;
}

// Clamping comes before rounding because a value beyond full scale would not fit 16 bits. The
// range is symmetric: 1 gives 32767, -1 gives -32767 and 0.5 gives 16384.
static std::vector<std::int16_t> pcm16(const Sound& s) {
  std::vector<std::int16_t> out(s.samples.size());
  for (std::size_t i = 0; i < s.samples.size(); ++i)
    out[i] = static_cast<std::int16_t>(std::lround(std::clamp(s.samples[i], -1.0f, 1.0f) * 32767.0f));
  return out;
}

void writeWav(const std::string& path, const Sound& s) {
  auto pcm = pcm16(s);
  std::string b;
  // The bytes are shifted out low end first, so the file is little-endian whatever the host's byte
  // order.
  auto u32 = [&](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
  };
  auto u16 = [&](unsigned v) {
    b.push_back(static_cast<char>(v & 0xff));
    b.push_back(static_cast<char>((v >> 8) & 0xff));
  };
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(pcm.size() * 2);
  b += "RIFF";
  // The RIFF size leaves out its own first 8 bytes, hence 36 for a 44-byte header.
  u32(36 + dataBytes);
  b += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<std::uint32_t>(s.rate));
  // Bytes per second, then the 2-byte frame size; both follow from one channel of 16 bits and must
  // change with that format.
  u32(static_cast<std::uint32_t>(s.rate * 2));
  u16(2);
  u16(16);
  b += "data";
  u32(dataBytes);
  for (std::int16_t v : pcm) u16(static_cast<std::uint16_t>(v));
  content::writeFileIfChanged(path, b);
}

void writeMp3(const std::string& path, const Sound& s) {
  // A breath of silence (1.5 ms) before the attack: a codec spreads a little noise ahead of a
  // hard transient, and this keeps it from clicking at the very first sample.
  auto pcm = pcm16(s);
  pcm.insert(pcm.begin(), static_cast<std::size_t>(s.rate * 0.0015), 0);
  lame_global_flags* gf = lame_init();
  if (!gf) throw std::runtime_error("lame_init failed");
  lame_set_in_samplerate(gf, s.rate);
  lame_set_out_samplerate(gf, s.rate);
  lame_set_num_channels(gf, 1);
  lame_set_mode(gf, MONO);
  lame_set_brate(gf, 160);  // enough that the noise of a hard attack stays under it
  lame_set_quality(gf, 2);
  // The first frame carries the encoder's delay and padding (the "Info" tag), so a decoder
  // drops the codec's own lead-in and the sound's first sample is the first heard.
  lame_set_bWriteVbrTag(gf, 1);
  if (lame_init_params(gf) < 0) {
    lame_close(gf);
    throw std::runtime_error("lame_init_params failed");
  }
  std::string out(pcm.size() * 5 / 4 + 7200 + 16384, '\0');
  int n = lame_encode_buffer(gf, pcm.data(), pcm.data(), static_cast<int>(pcm.size()),
                             reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(out.size()));
  if (n < 0) {
    lame_close(gf);
    throw std::runtime_error("lame_encode_buffer failed");
  }
  int m = lame_encode_flush(gf, reinterpret_cast<unsigned char*>(out.data()) + n, static_cast<int>(out.size()) - n);
  if (m < 0) {
    lame_close(gf);
    throw std::runtime_error("lame_encode_flush failed");
  }
  out.resize(static_cast<std::size_t>(n + m));
  // The tag frame was reserved at the start, empty: fill it in now that the lengths are known.
  unsigned char tag[8192];
  const std::size_t tagSize = lame_get_lametag_frame(gf, tag, sizeof tag);
  lame_close(gf);
  if (tagSize == 0 || tagSize > out.size()) throw std::runtime_error("lame_get_lametag_frame failed");
  std::memcpy(out.data(), tag, tagSize);
  content::writeFileIfChanged(path, out);
}

// Each synth builds its own state, and its own noise generator where it uses one, so the order of
// these lines does not affect the samples.
void writeSounds(const std::string& root) {
  const std::string dir = root + "/audio/";
  writeWav(dir + "select.wav", synthSelect());
  writeMp3(dir + "punch.mp3", synthPunch());
  writeWav(dir + "hit.wav", synthHit());
  writeMp3(dir + "woosh.mp3", synthWoosh());
  writeWav(dir + "aura.wav", synthAura());
  writeWav(dir + "track3.wav", synthTrack());
}

}  // namespace assets
