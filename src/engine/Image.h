#pragma once
// Bitmaps: shared textures, plain images, image sheets and sprites with frame sequences.
//
// Every image file is loaded once: Texture::load(name) returns the same texture to every
// image, sheet, sprite and actor that names the file. Names are relative to the resource
// directory (or absolute). The file actually read is the density variant: "@4x" from 3 pixels
// per content unit, "@2x" from 1.5 (the suffix goes before the extension), falling back to the
// plain file when a variant is missing.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "DisplayObject.h"

struct SDL_Surface;
struct SDL_Texture;
struct SDL_Renderer;

namespace eng {

// A texture made in the page from a picture with no transparent pixel (only the web build marks
// them): drawn at full opacity it needs no blending.
bool isOpaqueTexture(SDL_Texture* tex);

class Texture {
 public:
  // The shared texture of an image file, or nullptr when neither the variant nor the plain
  // file can be read (a console line says so, once per file). Only the file's header is read
  // here: the pixels are decoded when the texture is first drawn or prefetched.
  static Ref<Texture> load(std::string_view name);
  // Forget every loaded texture (start-up, tests).
  static void clearCache();
  // Forget which files were missing, so the next load looks again (the page's content that
  // arrives after the title); an image made while its file was missing looks again too.
  static void forgetMissing();
  // Counts the calls of forgetMissing().
  static unsigned missingGeneration();
  static size_t cacheSize();

  ~Texture();
  const std::string& name() const { return name_; }   // as asked for
  const std::string& path() const { return path_; }   // the file read
  int pixelWidth() const { return w_; }
  int pixelHeight() const { return h_; }
  // Pixels per base pixel of the file read: 1, 2 ("@2x") or 4 ("@4x").
  double density() const { return density_; }
  // Start decoding on a worker thread (a picture about to be shown); it costs nothing more
  // when it is drawn later. Idempotent. Nothing in the browser build, which has no workers.
  void prefetch() const;
  // The same for a picture that will show at `pixelsPerBase` output pixels per base pixel.
  void prefetch(double pixelsPerBase) const;
  // Make the texture at one of the coming drawing passes without its being drawn: a picture
  // shown later, made ahead so that showing it then costs nothing. Its pixels are decoded on a
  // worker; a pass makes one such texture whose pixels are ready (in the browser build, which
  // has no workers, a pass decodes and makes one).
  static void warm(const Ref<Texture>& texture, double pixelsPerBase);
  // The renderer's part, at the start of a drawing pass.
  static void makeWarmed(SDL_Renderer* r);
  // The GPU (or software) texture for a renderer, made on first use from the decoded pixels,
  // which are then freed: the renderer holds the only copy. Waits for the decoding unless
  // a drawing pass asked not to (see DecodeMisses).
  SDL_Texture* textureFor(SDL_Renderer* r) const;
  // The same for a picture shown at `pixelsPerBase` output pixels per pixel of the base
  // file. A picture shown smaller than its file's density (a window smaller than the screen
  // the variant was picked for) is kept at a half or a quarter of the file's pixels, as long
  // as that still gives every output pixel a texel of its own; when it is later shown larger
  // (the window grows), the sharper pixels are decoded meanwhile and replace it when ready.
  SDL_Texture* textureFor(SDL_Renderer* r, double pixelsPerBase) const;
  // How many file pixels each texel stands for, in each direction: 1, 2 or 4; 0 before the
  // texture is made (tests, memory checks).
  int reduction() const { return tex_ ? shrink_ : 0; }
  // Whether the decoded pixels are waiting in memory for a renderer (tests, memory checks).
  bool holdsPixels() const;

  struct Decoding;

 private:
  std::string name_, path_;
  int w_ = 0, h_ = 0;
  double density_ = 1;
  mutable std::shared_ptr<Decoding> decoding_;
  mutable bool failed_ = false;
  mutable SDL_Texture* tex_ = nullptr;
  mutable SDL_Renderer* texOwner_ = nullptr;
  mutable unsigned texGen_ = 0;
  mutable int shrink_ = 1;        // the texture's file pixels per texel
  mutable int sharpest_ = 1;      // no finer than this (a sharper decoding failed)
  mutable double shownAt_ = 0;    // the most output pixels per base pixel it has been drawn at

  int shrinkFor(double pixelsPerBase) const;
  void startDecoding(int shrink) const;
  bool current(SDL_Renderer* r) const;
};

// A drawing pass that must not stall on one texture at a time: while one of these is alive,
// textureFor() starts the decoding of a texture that is not ready and returns nullptr, and
// count() says how many were missed. The renderer then waits for them all at once (decoded in
// parallel) and draws the frame again.
class DecodeMisses {
 public:
  DecodeMisses();
  ~DecodeMisses();
  DecodeMisses(const DecodeMisses&) = delete;
  DecodeMisses& operator=(const DecodeMisses&) = delete;
  size_t count() const;
  // Make the missed textures for the renderer, each as soon as its pixels are ready, so at
  // most a few decoded pictures wait in memory at once.
  void uploadAll(SDL_Renderer* r);
};

// The file name of a density variant: variantName("images/a.png", "@2x") = "images/a@2x.png".
std::string variantName(const std::string& name, const std::string& suffix);

// One frame of a sheet, in the base file's pixels (= content units).
struct SheetFrame {
  double x = 0, y = 0, width = 0, height = 0;
  // The untrimmed picture: where the trimmed rectangle sits in it, and its size.
  bool hasSource = false;
  double sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
  double fullWidth() const { return hasSource ? sourceWidth : width; }
  double fullHeight() const { return hasSource ? sourceHeight : height; }
};

// The `sheet` record of a descriptor.
struct SheetRecord {
  std::vector<SheetFrame> frames;  // frame 1 is frames[0]
  double sheetContentWidth = 0, sheetContentHeight = 0;
  // From {"frames": [...], "sheetContentWidth": .., "sheetContentHeight": ..}; throws
  // nlohmann::json::exception on a malformed record.
  static SheetRecord fromJson(const nlohmann::json& sheet);
};

class ImageSheet {
 public:
  // The sheet over an image file (base name; the engine picks the variant). Returns nullptr
  // when the image cannot be read.
  static Ref<ImageSheet> create(const std::string& imageFile, const SheetRecord& sheet);
  size_t frameCount() const { return record_.frames.size(); }
  const SheetFrame& frame(int n) const;  // 1-based, clamped
  const SheetRecord& record() const { return record_; }
  const Ref<Texture>& texture() const { return texture_; }
  // Texture pixels per base pixel (1, 2 or 4 for the shipped variants).
  double texelScaleX() const;
  double texelScaleY() const;
 private:
  SheetRecord record_;
  Ref<Texture> texture_;
};

// A plain image from a file, shown at a content size (default: the base file's size). One made
// while its file was missing is drawn once the file is there and Texture::forgetMissing() was
// called (at the size it was made with).
class Image : public DisplayObject {
 public:
  // width/height <= 0: the image's own size in content units.
  static Ref<Image> create(std::string_view file, double width = 0, double height = 0);
  // One frame of a sheet as a still image.
  static Ref<Image> create(const Ref<ImageSheet>& sheet, int frame, double width = 0, double height = 0);
  const std::string& file() const { return file_; }
  std::string_view type() const override { return "image"; }
  void dump(nlohmann::json& out) const override;
  void render(RenderContext& rc, const Affine& parentWorld, double parentAlpha) const override;
  bool drawnBounds(Bounds& out) const override {
    out = localBounds();
    return true;
  }
  void prefetch(const Affine& parentWorld) const override;
  // Its texture made ahead, as it will be drawn under `parentWorld` (see Texture::warm).
  void warm(const Affine& parentWorld = Affine{}) const;
  void leaveStorage(ObjectStorage& s) override;
  void takeStorage(ObjectStorage& s) override;
  void reserveRoom() override;
 private:
  double unitsPerBase() const;  // content units per pixel of the base file
  const Ref<Texture>& texture() const;  // looked for again when it was missing
  std::string file_;
  mutable Ref<Texture> texture_;
  mutable unsigned lookedFor_ = 0;  // Texture::missingGeneration() when it was last looked for
  Ref<ImageSheet> sheet_;
  int frame_ = 0;
};

// A named frame sequence of a sprite: either a list of frames or `start` and `count`.
struct Sequence {
  std::string name;
  std::vector<int> frames;  // sheet frame numbers (1-based); empty: start..start+count-1
  int start = 1;
  int count = 1;
  double time = 0;    // ms for the whole sequence; 0: one frame per display frame
  int loopCount = 0;  // 0: loop forever; n: play n times and stop on the last frame
};

class Sprite : public DisplayObject {
 public:
  // A sprite over a sheet. With no sequences: one sequence from frame 1 over the whole sheet.
  // It shows the first sequence's first frame and is not playing.
  static Ref<Sprite> create(const Ref<ImageSheet>& sheet, std::vector<Sequence> sequences = {});
  // Sequences made ready once (frame lists filled in) and shared by every sprite made from
  // them, so a figure that makes sprites during play allocates nothing for them.
  using Sequences = std::shared_ptr<const std::vector<Sequence>>;
  static Sequences prepare(const Ref<ImageSheet>& sheet, std::vector<Sequence> sequences);
  static Ref<Sprite> create(const Ref<ImageSheet>& sheet, Sequences prepared);

  void setSequence(const std::string& name);  // frame 1 of it; stops playing
  void setFrame(int n);                        // 1-based within the sequence; clamped
  void play();
  void pause();
  bool isPlaying() const { return playing_; }
  int frame() const { return frame_; }  // 1-based within the sequence
  const std::string& sequence() const;
  int sheetFrame() const;  // the sheet frame number shown
  int numFrames() const;   // of the current sequence
  const Ref<ImageSheet>& sheet() const { return sheet_; }

  // Advance a playing sprite by one display frame (the clock calls this).
  void tick(double nowMs);

  std::string_view type() const override { return "sprite"; }
  void dump(nlohmann::json& out) const override;
  void render(RenderContext& rc, const Affine& parentWorld, double parentAlpha) const override;
  bool drawnBounds(Bounds& out) const override {
    out = localBounds();
    return true;
  }
  void prefetch(const Affine& parentWorld) const override;

 private:
  void applyFrameSize();
  Ref<ImageSheet> sheet_;
  Sequences seqs_;
  size_t seq_ = 0;
  int frame_ = 1;
  bool playing_ = false;
  int loopsDone_ = 0;
  double seqStart_ = 0;
  double autoW_ = -1, autoH_ = -1;
  double nextAt_ = 0;
  bool registered_ = false;
  friend void stepSprites(double);
};

// Advance every playing sprite that is alive (the clock calls this once per frame).
void stepSprites(double nowMs);

// Draw one frame of a sheet filling the box (-anchorX*w, -anchorY*h, w, h) of an object,
// trimmed frames at their offset inside the untrimmed size.
void drawSheetFrame(RenderContext& rc, const ImageSheet& sheet, int frame, const Affine& world,
                    double w, double h, double anchorX, double anchorY, Color tint, double alpha,
                    Blend blend);

}  // namespace eng
