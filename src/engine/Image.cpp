#include "Image.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <mutex>
#include <set>
#include <thread>

#include <SDL.h>
#include <SDL_image.h>
#ifdef BRAWLORIX_PNG_ROWS
#include <png.h>
#endif
#include <nlohmann/json.hpp>

#include "Display.h"
#include "EventLog.h"
#include "Pool.h"
#include "Render.h"
#include "Time.h"
#ifdef __EMSCRIPTEN__
#include "Web.h"
#endif

namespace eng {

namespace {
// Holds strong references, so a loaded texture lives until clearCache() even when no object shows
// it.
std::map<std::string, Ref<Texture>>& cache() {
  static std::map<std::string, Ref<Texture>> c;
  return c;
}
// Keys that could not be read: load() answers nullptr for them without touching the disk or
// logging again, until clearCache().
std::set<std::string>& missing() {
  static std::set<std::string> m;
  return m;
}
// Weak references, so being in the list does not keep a removed sprite alive.
std::vector<WeakRef<Sprite>>& playing() {
  static std::vector<WeakRef<Sprite>> p;
  return p;
}

// Decoded straight into the format every texture is made from: a PNG with an alpha channel
// already comes out of the decoder in it; anything else is converted once.
SDL_Surface* decodeFile(const std::string& path, bool* opaque = nullptr) {
  SDL_Surface* s = IMG_Load(path.c_str());
  // No alpha channel and no transparent colour: every pixel is opaque.
  if (opaque) *opaque = s && !SDL_ISPIXELFORMAT_ALPHA(s->format->format) && !SDL_HasColorKey(s);
  if (!s || s->format->format == SDL_PIXELFORMAT_RGBA32) return s;
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  return c;
}

// Sums of k rows of RGBA pixels into one row of texels, as in shrunk().
struct RowShrinker {
  int k, w;
  std::vector<uint32_t> sum;
  RowShrinker(int k_, int outW) : k(k_), w(outW), sum(size_t(outW) * 4) {}
  void add(const uint8_t* row) {
    for (int x = 0; x < w; ++x) {
      uint32_t* acc = &sum[size_t(x) * 4];
      for (int dx = 0; dx < k; ++dx, row += 4) {
        const uint32_t a = row[3];
        acc[0] += row[0] * a;
        acc[1] += row[1] * a;
        acc[2] += row[2] * a;
        acc[3] += a;
      }
    }
  }
  void emit(uint8_t* dst) {
    const unsigned n = unsigned(k * k);
    for (int x = 0; x < w; ++x, dst += 4) {
      const uint32_t* acc = &sum[size_t(x) * 4];
      const uint32_t a = acc[3];
      for (int c = 0; c < 3; ++c) dst[c] = a ? uint8_t((acc[c] + a / 2) / a) : 0;
      dst[3] = uint8_t((a + n / 2) / n);
    }
    std::fill(sum.begin(), sum.end(), 0);
  }
};

// The picture at 1/k of its size in each direction: each texel the mean of a k x k block,
// colours weighted by alpha so transparent pixels lend no colour to the edges. Both sides are
// multiples of k, and a sheet's frames lie on whole base pixels, so no block straddles two
// frames.
SDL_Surface* shrunk(SDL_Surface* s, int k) {
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, s->w / k, s->h / k, 32, SDL_PIXELFORMAT_RGBA32);
  if (!out) return nullptr;
  RowShrinker rows(k, out->w);
  for (int y = 0; y < out->h * k; ++y) {
    rows.add(static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch));
    if (y % k == k - 1) rows.emit(static_cast<uint8_t*>(out->pixels) + size_t(y / k) * size_t(out->pitch));
  }
  return out;
}

#ifdef BRAWLORIX_PNG_ROWS
// A PNG read a row at a time straight into its shrunk texels, so the full-size picture never
// sits in memory. Null for what it leaves to the general decoder: interlaced files, sides that
// are not multiples of k, anything it cannot read.
SDL_Surface* decodePngShrunk(const std::string& path, int k) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  // Quiet: a broken file is reported once by the caller.
  png_structp png = png_create_read_struct(
      PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
      [](png_structp, png_const_charp) {});
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  struct State {
    SDL_Surface* out = nullptr;
    std::vector<uint8_t> row;
    std::unique_ptr<RowShrinker> shrinker;
  };
  auto state = std::make_unique<State>();  // in memory, so longjmp leaves it intact
  bool ok = false;
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    if (interlace == PNG_INTERLACE_NONE && w % unsigned(k) == 0 && h % unsigned(k) == 0) {
      // Every kind of PNG as 8-bit RGBA.
      if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
      if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
      const bool trns = png_get_valid(png, info, PNG_INFO_tRNS);
      if (trns) png_set_tRNS_to_alpha(png);
      if (depth == 16) png_set_strip_16(png);
      if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
      if (!(colour & PNG_COLOR_MASK_ALPHA) && !trns) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
      png_read_update_info(png, info);
      if (png_get_rowbytes(png, info) == size_t(w) * 4) {
        const int ow = int(w) / k, oh = int(h) / k;
        state->out = SDL_CreateRGBSurfaceWithFormat(0, ow, oh, 32, SDL_PIXELFORMAT_RGBA32);
        if (state->out) {
          state->row.resize(size_t(w) * 4);
          state->shrinker = std::make_unique<RowShrinker>(k, ow);
          for (int y = 0; y < int(h); ++y) {
            png_read_row(png, state->row.data(), nullptr);
            state->shrinker->add(state->row.data());
            if (y % k == k - 1)
              state->shrinker->emit(static_cast<uint8_t*>(state->out->pixels) + size_t(y / k) * size_t(state->out->pitch));
          }
          ok = true;
        }
      }
    }
  }
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  std::fclose(f);
  if (!ok && state->out) {
    SDL_FreeSurface(state->out);
    state->out = nullptr;
  }
  return state->out;
}
#endif

// The pixel size from a PNG's header (signature, then the IHDR chunk), without decoding.
enum class Header { Png, Other, Unreadable };
Header pngSize(const std::string& path, int& w, int& h) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return Header::Unreadable;
  unsigned char b[24];
  size_t n = std::fread(b, 1, sizeof b, f);
  std::fclose(f);
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (n < sizeof b || std::memcmp(b, sig, 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0)
    return n == 0 ? Header::Unreadable : Header::Other;
  auto be = [&](int at) { return (unsigned(b[at]) << 24) | (unsigned(b[at + 1]) << 16) | (unsigned(b[at + 2]) << 8) | b[at + 3]; };
  unsigned uw = be(16), uh = be(20);
  if (uw == 0 || uh == 0 || uw > 1u << 15 || uh > 1u << 15) return Header::Unreadable;
  w = int(uw);
  h = int(uh);
  return Header::Png;
}

#ifdef __EMSCRIPTEN__
// Whether a PNG's pixels are all opaque as the decoder reads them: grey, colour or palette
// without a transparency chunk before its pixel data.
bool pngOpaque(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char b[8];
  bool opaque = false;
  if (std::fseek(f, 25, SEEK_SET) == 0 && std::fread(b, 1, 1, f) == 1 && (b[0] == 0 || b[0] == 2 || b[0] == 3)) {
    opaque = true;
    long at = 33;  // the chunk after the header
    for (int i = 0; i < 64 && std::fseek(f, at, SEEK_SET) == 0 && std::fread(b, 1, 8, f) == 8; ++i) {
      const unsigned long length = (unsigned long)b[0] << 24 | (unsigned long)b[1] << 16 | (unsigned long)b[2] << 8 | b[3];
      if (std::memcmp(b + 4, "tRNS", 4) == 0) opaque = false;
      if (std::memcmp(b + 4, "IDAT", 4) == 0 || std::memcmp(b + 4, "tRNS", 4) == 0 || length > (1ul << 30)) break;
      at += long(length) + 12;
    }
  }
  std::fclose(f);
  return opaque;
}
#endif

// While a drawing pass is alive, textures that are not decoded yet are counted, not waited for.
int g_passes = 0;
// Raw pointers, so the textures must outlive the pass; the list is cleared at both ends of it. A
// texture drawn twice while not ready is listed twice.
std::vector<const Texture*> g_missed;  // in drawing order, which is the decoding order
}  // namespace

// One file's decoding, shared by the texture and the worker that decodes it: whichever lets
// go last frees the pixels.
struct Texture::Decoding {
  std::string path;
  std::mutex m;
  std::condition_variable cv;
  int shrink = 1;
  bool done = false;
  bool opaque = false;  // known only for a picture decoded whole
  SDL_Surface* surface = nullptr;

  ~Decoding() {
    if (surface) SDL_FreeSurface(surface);
  }
  void run() {
    SDL_Surface* s = nullptr;
    bool shrunkAlready = false;
#ifdef BRAWLORIX_PNG_ROWS
    if (shrink > 1) shrunkAlready = (s = decodePngShrunk(path, shrink)) != nullptr;
#endif
    if (!s) s = decodeFile(path, &opaque);  // anything the row reader leaves, broken files included
    if (s && shrink > 1 && !shrunkAlready) {
      SDL_Surface* small = shrunk(s, shrink);
      SDL_FreeSurface(s);
      s = small;
    }
    {
      std::lock_guard<std::mutex> l(m);
      surface = s;
      done = true;
    }
    cv.notify_all();
  }
  bool ready() {
    std::lock_guard<std::mutex> l(m);
    return done;
  }
  void wait() {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [this] { return done; });
  }
};

namespace {
// A few worker threads that decode image files, started on first use.
class DecodePool {
 public:
  // A worker finishes the file it is on and then leaves; jobs still queued are dropped undecoded.
  ~DecodePool() {
    {
      std::lock_guard<std::mutex> l(m_);
      stop_ = true;
    }
    work_.notify_all();
    for (auto& t : threads_) t.join();
  }
  void submit(std::shared_ptr<Texture::Decoding> job) {
#ifdef __EMSCRIPTEN__
    // The job is complete on return, so ready() is true at once and no drawing pass misses a
    // texture.
    job->run();  // no worker threads in the browser build
    return;
#endif
    std::lock_guard<std::mutex> l(m_);
    if (threads_.empty()) {
      // hardware_concurrency() may return 0 when the number is unknown, which becomes one thread;
      // 16 cores give four.
      unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
      for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
    }
    queue_.push_back(std::move(job));
    work_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      std::shared_ptr<Texture::Decoding> job;
      {
        std::unique_lock<std::mutex> l(m_);
        work_.wait(l, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      job->run();
      job.reset();
    }
  }
  std::mutex m_;
  std::condition_variable work_;
  std::deque<std::shared_ptr<Texture::Decoding>> queue_;
  std::vector<std::thread> threads_;
  bool stop_ = false;
};
DecodePool& pool() {
#ifdef __GLIBC__
  // Decoded pictures are large and short-lived: keep them out of the heap (a fixed threshold,
  // which the allocator would otherwise raise after the first one is freed), so each goes
  // back to the system as soon as its texture is made.
  static const bool once = mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  (void)once;
#endif
  static DecodePool p;
  return p;
}
}  // namespace

DecodeMisses::DecodeMisses() {
  ++g_passes;
  g_missed.clear();
}
DecodeMisses::~DecodeMisses() {
  --g_passes;
  g_missed.clear();
}
size_t DecodeMisses::count() const { return g_missed.size(); }
void DecodeMisses::uploadAll(SDL_Renderer* r) {
  int passes = g_passes;
  g_passes = 0;  // wait for each in turn
  for (const Texture* t : g_missed) t->textureFor(r, 0);  // as sharp as the pass asked
  g_passes = passes;
  g_missed.clear();
}

std::string variantName(const std::string& name, const std::string& suffix) {
  if (suffix.empty()) return name;
  size_t slash = name.find_last_of('/');
  size_t dot = name.find_last_of('.');
  // A dot in a folder name is not an extension: "v1.2/a" with "@2x" gives "v1.2/a@2x".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

namespace {
const char g_opaqueMark = 0;
// In the page, a texture of an opaque picture carries a mark: drawn at full opacity it needs no
// blending (see Render.cpp), which spares the browser a read of every pixel behind it.
void markOpaque(SDL_Texture* tex, bool opaque) {
#ifdef __EMSCRIPTEN__
  if (tex && opaque) SDL_SetTextureUserData(tex, const_cast<char*>(&g_opaqueMark));
#else
  (void)tex;
  (void)opaque;
#endif
}
}  // namespace

bool isOpaqueTexture(SDL_Texture* tex) { return tex && SDL_GetTextureUserData(tex) == &g_opaqueMark; }

Ref<Texture> Texture::load(std::string_view nameView) {
  // The key in a buffer kept from call to call: a picture loaded before costs no allocation.
  static std::string key;
  key.assign(nameView).append("|").append(variantSuffix(display().pixelsPerUnit)).append("|").append(paths().resources);
  auto& c = cache();
  if (auto it = c.find(key); it != c.end()) return it->second;
  if (missing().count(key)) return nullptr;
  const std::string name(nameView);
  std::string suffix = variantSuffix(display().pixelsPerUnit);
  std::string base = paths().resource(name);
  std::vector<std::pair<std::string, double>> tries;
  if (suffix == "@4x") tries = {{variantName(base, "@4x"), 4}, {variantName(base, "@2x"), 2}, {base, 1}};
  else if (suffix == "@2x") tries = {{variantName(base, "@2x"), 2}, {base, 1}};
  else tries = {{base, 1}};
  for (auto& [path, density] : tries) {
    int w = 0, h = 0;
    std::shared_ptr<Decoding> decoded;
    switch (pngSize(path, w, h)) {
      case Header::Unreadable: continue;
      case Header::Png: break;
      case Header::Other: {  // not a PNG: decode it now to learn its size
        decoded = std::make_shared<Decoding>();
        decoded->path = path;
        decoded->run();
        if (!decoded->surface) continue;
        w = decoded->surface->w;
        h = decoded->surface->h;
        break;
      }
    }
    auto t = std::make_shared<Texture>();
    t->name_ = name;
    t->path_ = path;
    t->w_ = w;
    t->h_ = h;
    t->density_ = density;
    t->decoding_ = std::move(decoded);
    c[key] = t;
    return t;
  }
  missing().insert(key);
#ifdef __EMSCRIPTEN__
  if (!web::contentComplete()) return nullptr;  // it may still come (looked for again then)
#endif
  console("image: cannot read \"" + name + "\" (" + base + ")");
  return nullptr;
}

void Texture::clearCache() {
  cache().clear();
  missing().clear();
}
namespace {
unsigned g_missingGeneration = 0;
}
void Texture::forgetMissing() {
  missing().clear();
  ++g_missingGeneration;
}
unsigned Texture::missingGeneration() { return g_missingGeneration; }
size_t Texture::cacheSize() { return cache().size(); }

Texture::~Texture() {
  // SDL frees a renderer's textures along with it, so tex_ is destroyed only while the generation
  // it was made in is still current.
  if (tex_ && texGen_ == rendererGeneration()) SDL_DestroyTexture(tex_);
}

int Texture::shrinkFor(double pixelsPerBase) const {
  int k = 1;
  while (2 * k <= density_ && w_ % (2 * k) == 0 && h_ % (2 * k) == 0 && density_ / (2 * k) >= pixelsPerBase) k *= 2;
  return std::max(k, sharpest_);
}

void Texture::startDecoding(int shrink) const {
  decoding_ = std::make_shared<Decoding>();
  decoding_->path = path_;
  decoding_->shrink = shrink;
  pool().submit(decoding_);
}

bool Texture::current(SDL_Renderer* r) const { return tex_ && texOwner_ == r && texGen_ == rendererGeneration(); }

// Not drawn yet: as sharp as the screen shows a picture at its own size.
void Texture::prefetch() const { prefetch(display().scale); }

void Texture::prefetch(double pixelsPerBase) const {
  if (pixelsPerBase > shownAt_) shownAt_ = pixelsPerBase;
#ifdef __EMSCRIPTEN__
  return;  // no worker threads: decoding now would stall the frame; it waits for the first draw
#endif
  if (decoding_ || failed_ || (tex_ && texGen_ == rendererGeneration())) return;
  startDecoding(shrinkFor(shownAt_));
}

namespace {
std::vector<std::pair<Ref<Texture>, double>>& warmQueue() {
  static std::vector<std::pair<Ref<Texture>, double>> q;
  return q;
}
}  // namespace

void Texture::warm(const Ref<Texture>& texture, double pixelsPerBase) {
  if (!texture || texture->failed_) return;
  texture->prefetch(pixelsPerBase);
  warmQueue().emplace_back(texture, pixelsPerBase);
}

void Texture::makeWarmed(SDL_Renderer* r) {
  auto& q = warmQueue();
  if (q.empty() || !r) return;
  auto& [t, pixelsPerBase] = q.front();
  if (!t->failed_ && !t->current(r)) {
#ifndef __EMSCRIPTEN__
    if (!t->decoding_ || !t->decoding_->ready()) {  // not yet: a later pass
      t->prefetch(pixelsPerBase);
      return;
    }
#endif
    t->textureFor(r, pixelsPerBase);
  }
  q.erase(q.begin());
}

bool Texture::holdsPixels() const { return decoding_ && decoding_->ready() && decoding_->surface; }

SDL_Texture* Texture::textureFor(SDL_Renderer* r) const { return textureFor(r, HUGE_VAL); }

SDL_Texture* Texture::textureFor(SDL_Renderer* r, double pixelsPerBase) const {
  if (!r || failed_) return nullptr;
  if (pixelsPerBase > shownAt_) shownAt_ = pixelsPerBase;
  if (current(r)) {
    const int want = shrinkFor(shownAt_);
    if (shrink_ <= want) return tex_;
    // Shown larger than these pixels can: decode sharper ones and keep drawing these meanwhile.
    if (decoding_ && decoding_->shrink > want && decoding_->ready()) decoding_.reset();
    if (!decoding_) startDecoding(want);
    if (!decoding_->ready()) return tex_;
    std::shared_ptr<Decoding> d = std::move(decoding_);
    SDL_Texture* sharper = d->surface ? SDL_CreateTextureFromSurface(r, d->surface) : nullptr;
    if (sharper) countTextureCreated();
    if (!sharper) {
      sharpest_ = shrink_;  // keep what there is
      return tex_;
    }
    SDL_DestroyTexture(tex_);
    tex_ = sharper;
    markOpaque(tex_, d->opaque);
    shrink_ = d->shrink;
    SDL_SetTextureScaleMode(tex_, SDL_ScaleModeLinear);
    return tex_;
  }
  if (tex_ && texGen_ == rendererGeneration()) SDL_DestroyTexture(tex_);
  tex_ = nullptr;
  if (decoding_ && decoding_->shrink > shrinkFor(shownAt_) && decoding_->ready()) decoding_.reset();
#ifdef __EMSCRIPTEN__
  // Pixels the page decoded already, at this size: no decoding here at all.
  if (!decoding_ && shrinkFor(shownAt_) == 1) {
    if ((tex_ = web::pictureTexture(r, path_, w_, h_))) {
      countTextureCreated();
      markOpaque(tex_, pngOpaque(path_));
      texOwner_ = r;
      texGen_ = rendererGeneration();
      shrink_ = 1;
      SDL_SetTextureScaleMode(tex_, SDL_ScaleModeLinear);
      return tex_;
    }
  }
#endif
  if (!decoding_) startDecoding(shrinkFor(shownAt_));
  if (!decoding_->ready()) {
    if (g_passes > 0) {
      g_missed.push_back(this);
      return nullptr;
    }
    decoding_->wait();
  }
  std::shared_ptr<Decoding> d = std::move(decoding_);  // the pixels go once the renderer has them
  if (!d->surface) {
    failed_ = true;
    console("image: cannot read \"" + name_ + "\" (" + path_ + ")");
    return nullptr;
  }
  tex_ = SDL_CreateTextureFromSurface(r, d->surface);
  if (tex_) countTextureCreated();
  markOpaque(tex_, d->opaque);
  texOwner_ = r;
  texGen_ = rendererGeneration();
  shrink_ = d->shrink;
  if (tex_) SDL_SetTextureScaleMode(tex_, SDL_ScaleModeLinear);
  return tex_;
}

// ---------------------------------------------------------------------------------------

SheetRecord SheetRecord::fromJson(const nlohmann::json& j) {
  SheetRecord r;
  for (auto& f : j.at("frames")) {
    SheetFrame sf;
    sf.x = f.at("x").get<double>();
    sf.y = f.at("y").get<double>();
    sf.width = f.at("width").get<double>();
    sf.height = f.at("height").get<double>();
    // Both source sizes are needed to count as trimmed; the offsets default to 0. Missing required
    // fields throw through at().
    if (f.contains("sourceWidth") && f.contains("sourceHeight")) {
      sf.hasSource = true;
      sf.sourceX = f.value("sourceX", 0.0);
      sf.sourceY = f.value("sourceY", 0.0);
      sf.sourceWidth = f.at("sourceWidth").get<double>();
      sf.sourceHeight = f.at("sourceHeight").get<double>();
    }
    r.frames.push_back(sf);
  }
  r.sheetContentWidth = j.value("sheetContentWidth", 0.0);
  r.sheetContentHeight = j.value("sheetContentHeight", 0.0);
  return r;
}

Ref<ImageSheet> ImageSheet::create(const std::string& imageFile, const SheetRecord& sheet) {
  auto tex = Texture::load(imageFile);
  if (!tex) return nullptr;
  auto s = std::make_shared<ImageSheet>();
  s->record_ = sheet;
  s->texture_ = std::move(tex);
  // A sheet without a stated size takes it from the file: 2048 pixels at density 2 give 1024
  // content units.
  if (s->record_.sheetContentWidth <= 0) s->record_.sheetContentWidth = s->texture_->pixelWidth() / s->texture_->density();
  if (s->record_.sheetContentHeight <= 0)
    s->record_.sheetContentHeight = s->texture_->pixelHeight() / s->texture_->density();
  return s;
}

const SheetFrame& ImageSheet::frame(int n) const {
  // An empty sheet yields a zero-sized frame. Otherwise, with 12 frames, 0 gives frame 1 and 99
  // gives frame 12.
  static const SheetFrame none;
  if (record_.frames.empty()) return none;
  n = std::clamp(n, 1, int(record_.frames.size()));
  return record_.frames[size_t(n - 1)];
}

double ImageSheet::texelScaleX() const { return texture_->pixelWidth() / record_.sheetContentWidth; }
double ImageSheet::texelScaleY() const { return texture_->pixelHeight() / record_.sheetContentHeight; }

// Output pixels per base pixel of a picture drawn under `world` with `unitsPerBase` content
// units for each of its base pixels: the transform's largest stretch.
static double shownScale(double pixelScale, const Affine& m, double unitsPerBase) {
  const double p = m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d, q = m.determinant();
  return pixelScale * std::fabs(unitsPerBase) * std::sqrt((p + std::sqrt(std::max(0.0, p * p - 4 * q * q))) / 2);
}

// Content units per base pixel of a sheet frame drawn filling a w x h box.
static double frameUnits(const ImageSheet& sheet, int n, double w, double h) {
  const SheetFrame& f = sheet.frame(n);
  if (f.fullWidth() <= 0 || f.fullHeight() <= 0) return 0;
  return std::max(std::fabs(w / f.fullWidth()), std::fabs(h / f.fullHeight()));
}

static Color tinted(Color c, double a) {
  c.a = float(c.a * a);
  return c;
}

void drawSheetFrame(RenderContext& rc, const ImageSheet& sheet, int n, const Affine& world, double w, double h,
                    double ax, double ay, Color tint, double alpha, Blend blend) {
  if (sheet.frameCount() == 0) return;
  const SheetFrame& f = sheet.frame(n);
  double fw = f.fullWidth(), fh = f.fullHeight();
  if (fw <= 0 || fh <= 0) return;
  double sx = w / fw, sy = h / fh;
  double x0 = -ax * w + (f.hasSource ? f.sourceX : 0) * sx;
  double y0 = -ay * h + (f.hasSource ? f.sourceY : 0) * sy;
  double x1 = x0 + f.width * sx, y1 = y0 + f.height * sy;
  double cw = sheet.record().sheetContentWidth, ch = sheet.record().sheetContentHeight;
  SDL_Texture* tex = sheet.texture()->textureFor(rc.renderer, shownScale(rc.pixelScale, world, std::max(std::fabs(sx), std::fabs(sy))));
  if (!tex) return;
  rc.quad(tex, world, x0, y0, x1, y1, f.x / cw, f.y / ch, (f.x + f.width) / cw, (f.y + f.height) / ch,
          tinted(tint, alpha), blend);
}

// ---------------------------------------------------------------------------------------

Ref<Image> Image::create(std::string_view file, double w, double h) {
  auto img = Recycler<Image, ObjectStorage>::make();
  img->file_.assign(file);
  img->texture_ = Texture::load(file);
  img->lookedFor_ = Texture::missingGeneration();
  double bw = 0, bh = 0;
  if (img->texture_) {
    bw = img->texture_->pixelWidth() / img->texture_->density();
    bh = img->texture_->pixelHeight() / img->texture_->density();
  }
  img->width = w > 0 ? w : bw;
  img->height = h > 0 ? h : bh;
  return img;
}

Ref<Image> Image::create(const Ref<ImageSheet>& sheet, int frame, double w, double h) {
  auto img = Recycler<Image, ObjectStorage>::make();
  img->sheet_ = sheet;
  img->frame_ = frame;
  if (sheet) {
    img->file_.assign(sheet->texture()->name());
    const SheetFrame& f = sheet->frame(frame);
    img->width = w > 0 ? w : f.fullWidth();
    img->height = h > 0 ? h : f.fullHeight();
  }
  return img;
}

void Image::leaveStorage(ObjectStorage& s) {
  DisplayObject::leaveStorage(s);
  s.text = std::move(file_);
}
void Image::reserveRoom() {
  DisplayObject::reserveRoom();
  file_.reserve(48);
}
void Image::takeStorage(ObjectStorage& s) {
  DisplayObject::takeStorage(s);
  s.text.clear();
  if (s.text.capacity() > file_.capacity()) file_ = std::move(s.text);
}

void Image::dump(nlohmann::json& out) const {
  DisplayObject::dump(out);
  out["file"] = file_;
  out["width"] = width;
  out["height"] = height;
  if (sheet_) out["frame"] = frame_;
}

const Ref<Texture>& Image::texture() const {
  if (!texture_ && !sheet_ && lookedFor_ != Texture::missingGeneration()) {
    lookedFor_ = Texture::missingGeneration();
    texture_ = Texture::load(file_);
  }
  return texture_;
}

double Image::unitsPerBase() const {
  const double baseW = texture_->pixelWidth() / texture_->density(), baseH = texture_->pixelHeight() / texture_->density();
  return std::max(width / baseW, height / baseH);
}

void Image::prefetch(const Affine& pw) const {
  const Affine w = pw * localTransform();
  if (sheet_) sheet_->texture()->prefetch(shownScale(display().scale, w, frameUnits(*sheet_, frame_, width, height)));
  else if (texture()) texture_->prefetch(shownScale(display().scale, w, unitsPerBase()));
}

void Image::warm(const Affine& pw) const {
  const Affine w = pw * localTransform();
  if (sheet_) Texture::warm(sheet_->texture(), shownScale(display().scale, w, frameUnits(*sheet_, frame_, width, height)));
  else if (texture_) Texture::warm(texture_, shownScale(display().scale, w, unitsPerBase()));
}

void Image::render(RenderContext& rc, const Affine& pw, double pa) const {
  if (!isVisible || alpha <= 0) return;
  Affine w = pw * localTransform();
  if (sheet_) {
    drawSheetFrame(rc, *sheet_, frame_, w, width, height, anchorX, anchorY, fill, pa * alpha, blendMode);
    return;
  }
  if (!texture()) return;
  SDL_Texture* tex = texture_->textureFor(rc.renderer, shownScale(rc.pixelScale, w, unitsPerBase()));
  if (!tex) return;
  double x0 = -anchorX * width, y0 = -anchorY * height;
  rc.quad(tex, w, x0, y0, x0 + width, y0 + height, 0, 0, 1, 1, tinted(fill, pa * alpha), blendMode);
}

// ---------------------------------------------------------------------------------------

Sprite::Sequences Sprite::prepare(const Ref<ImageSheet>& sheet, std::vector<Sequence> seqs) {
  if (seqs.empty()) {
    Sequence all;
    all.name = "default";
    all.start = 1;
    all.count = sheet ? int(std::max<size_t>(1, sheet->frameCount())) : 1;
    seqs.push_back(all);
  }
  for (auto& q : seqs) {
    if (q.frames.empty()) {
      // start 5 and count 3 become 5, 6, 7. A count below 1 still gives one frame, so numFrames()
      // is at least 1, which the divisions and the clamp in setFrame() rely on.
      for (int i = 0; i < std::max(1, q.count); ++i) q.frames.push_back(q.start + i);
    }
  }
  return std::make_shared<const std::vector<Sequence>>(std::move(seqs));
}

Ref<Sprite> Sprite::create(const Ref<ImageSheet>& sheet, std::vector<Sequence> seqs) {
  return create(sheet, prepare(sheet, std::move(seqs)));
}

Ref<Sprite> Sprite::create(const Ref<ImageSheet>& sheet, Sequences prepared) {
  auto s = Recycler<Sprite, ObjectStorage>::make();  // a figure's images come and go with its skins
  s->sheet_ = sheet;
  s->seqs_ = std::move(prepared);
  s->applyFrameSize();
  return s;
}

const std::string& Sprite::sequence() const { return (*seqs_)[seq_].name; }
int Sprite::numFrames() const { return int((*seqs_)[seq_].frames.size()); }
int Sprite::sheetFrame() const { return (*seqs_)[seq_].frames[size_t(frame_ - 1)]; }

void Sprite::applyFrameSize() {
  if (!sheet_) return;
  const SheetFrame& f = sheet_->frame(sheetFrame());
  // The size follows the frames until someone changes it: autoW_ and autoH_ remember what was last
  // set here, and a differing width or height means a caller chose its own size, which is then
  // kept.
  bool follow = autoW_ < 0 || (width == autoW_ && height == autoH_);
  if (follow) {
    width = autoW_ = f.fullWidth();
    height = autoH_ = f.fullHeight();
  }
}

void Sprite::setSequence(const std::string& n) {
  // An unknown name changes nothing, so the current sequence goes on playing.
  for (size_t i = 0; i < seqs_->size(); ++i)
    if ((*seqs_)[i].name == n) {
      seq_ = i;
      frame_ = 1;
      loopsDone_ = 0;
      playing_ = false;
      applyFrameSize();
      return;
    }
}

void Sprite::setFrame(int n) {
  frame_ = std::clamp(n, 1, numFrames());
  applyFrameSize();
}

void Sprite::play() {
  const Sequence& q = (*seqs_)[seq_];
  // A sequence that ran out starts over from frame 1; a paused one resumes where it stopped.
  if (!playing_ && q.loopCount > 0 && loopsDone_ >= q.loopCount) {
    loopsDone_ = 0;
    frame_ = 1;
    applyFrameSize();
  }
  playing_ = true;
  double now = clock().time();
  double per = q.time > 0 ? q.time / numFrames() : 0;
  // The current frame stays for a full period first: 500 ms over 10 frames means 50 ms. Calling
  // play() on a playing sprite restarts that wait.
  nextAt_ = now + per;
  // The flag stays set through pause() and setSequence() until stepSprites() drops the entry, so a
  // quick pause and play does not list the sprite twice and advance it at double speed.
  if (!registered_) {
    registered_ = true;
    playing().push_back(std::static_pointer_cast<Sprite>(shared_from_this()));
  }
}

void Sprite::pause() { playing_ = false; }

void Sprite::tick(double now) {
  if (!playing_) return;
  const Sequence& q = (*seqs_)[seq_];
  double per = q.time > 0 ? q.time / numFrames() : 0;
  int steps = 0;
  if (per <= 0) steps = 1;
  else
    while (now + 1e-9 >= nextAt_ && steps < 1000) {
      ++steps;
      nextAt_ += per;
    }
  for (int i = 0; i < steps && playing_; ++i) {
    if (frame_ < numFrames()) {
      ++frame_;
    } else if (q.loopCount == 0 || ++loopsDone_ < q.loopCount) {
      frame_ = 1;
    } else {
      playing_ = false;
    }
  }
  if (steps) applyFrameSize();
}

void stepSprites(double now) {
  auto& list = playing();
  size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    if (auto s = list[i].lock()) s->tick(now);
  }
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](const WeakRef<Sprite>& w) {
                              auto s = w.lock();
                              // Must be cleared as the entry goes, or a later play() would not
                              // list the sprite again and it would stand still.
                              if (s && !s->playing_) s->registered_ = false;
                              return !s || !s->playing_;
                            }),
             list.end());
}

void Sprite::dump(nlohmann::json& out) const {
  DisplayObject::dump(out);
  out["sequence"] = sequence();
  out["frame"] = frame_;
  out["isPlaying"] = playing_;
  out["width"] = width;
  out["height"] = height;
}

void Sprite::prefetch(const Affine& pw) const {
  if (sheet_) sheet_->texture()->prefetch(shownScale(display().scale, pw * localTransform(), frameUnits(*sheet_, sheetFrame(), width, height)));
}

void Sprite::render(RenderContext& rc, const Affine& pw, double pa) const {
  if (!isVisible || alpha <= 0 || !sheet_) return;
  Affine w = pw * localTransform();
  // The sequence position is turned into a sheet frame number here; frame_ itself counts within
  // the sequence.
  drawSheetFrame(rc, *sheet_, sheetFrame(), w, width, height, anchorX, anchorY, fill, pa * alpha, blendMode);
}

}  // namespace eng
