#pragma once
// Text in a named font at a size (content units). The font "ArcadeClassic" is the game's
// font shipped under fonts/; any other name is a file under the resource directory, or a
// system font path. Glyphs are rasterised at the screen's pixel scale, so text stays crisp.
// A line of the font's printable ASCII glyphs is measured from their metrics and drawn from one
// packed texture per font and pixel size, so changing the string renders nothing; the pixel
// size steps by powers of two of the drawn scale, so a scale tween draws the same pictures.
// Without any usable font a text measures 0 x 0 and draws nothing (one console line says so).
#include <string>

#include "DisplayObject.h"

struct SDL_Texture;
struct SDL_Renderer;
struct _TTF_Font;

namespace eng {

class Text : public DisplayObject {
 public:
  static Ref<Text> create(std::string_view text, double x, double y, std::string_view font = "ArcadeClassic",
                          double size = 16);
  ~Text() override;

  const std::string& text() const { return text_; }
  const std::string& font() const { return font_; }
  double size() const { return size_; }
  void setText(std::string_view t);
  void setFont(std::string_view f);
  void setSize(double s);

  std::string_view type() const override { return "text"; }
  void dump(nlohmann::json& out) const override;
  void render(RenderContext& rc, const Affine& parentWorld, double parentAlpha) const override;
  bool drawnBounds(Bounds& out) const override {
    out = localBounds();
    return true;
  }

  // The font file a font name resolves to ("" when none can be found).
  static std::string fontFile(const std::string& name);
  static void clearFontCache();

  void leaveStorage(ObjectStorage& s) override;
  void takeStorage(ObjectStorage& s) override;
  void reserveRoom() override;

 private:
  void measure();
  std::string text_, font_;
  double size_ = 16;
  mutable SDL_Texture* tex_ = nullptr;
  mutable SDL_Renderer* texOwner_ = nullptr;
  mutable unsigned texGen_ = 0;
  mutable int texPx_ = 0;  // the pixel size it was rasterised at
  mutable bool dirty_ = true;
  // The font the size was last measured in, so a changing score measures without looking
  // the font up again.
  ::_TTF_Font* measureFont_ = nullptr;
  const void* measureGlyphs_ = nullptr;  // that size's glyph metrics, when it has them
  int measurePx_ = 0;
  unsigned measureGen_ = 0;
};

}  // namespace eng
