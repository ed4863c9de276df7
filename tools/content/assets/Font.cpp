// TrueType writer. Tables: OS/2 cmap glyf head hhea hmtx loca maxp name post.
// Glyph 0 is the missing-glyph box, glyph 1 the space, then the alphabet in code
// order. Every point is on-curve and every coordinate a 16-bit delta, which keeps
// the glyph encoder trivial; the font carries no hinting instructions.
#include "Font.h"

#include "Glyphs.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace assets {

namespace {

// Appends values high byte first, the order TrueType requires, independent of the host.
struct Bytes {
  std::string s;
  void u8(unsigned v) { s.push_back(static_cast<char>(v & 0xff)); }
  void u16(unsigned v) {
    u8(v >> 8);
    u8(v);
  }
  // Negative values go out in two's complement: -200 becomes FF 38. A value outside the 16-bit
  // range would wrap without warning, so coordinates must fit.
  void i16(int v) { u16(static_cast<unsigned>(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)))); }
  void u32(std::uint32_t v) {
    u16(v >> 16);
    u16(v & 0xffff);
  }
  // Copies exactly four characters, so the text must have at least that many.
  void tag(const char* t) { s.append(t, 4); }
  void pad4() {
    while (s.size() % 4) u8(0);
  }
};

// Sums the data as big-endian 32-bit words, letting the sum wrap. Missing bytes of the last word
// count as zero, so a table gives the same result with or without its padding. The cast to
// unsigned char stops high bytes from being sign-extended.
std::uint32_t checksum(const std::string& data) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t w = 0;
    for (std::size_t k = 0; k < 4; ++k)
      w = (w << 8) | (i + k < data.size() ? static_cast<unsigned char>(data[i + k]) : 0u);
    sum += w;
  }
  return sum;
}

struct OutGlyph {
  std::vector<std::vector<Point2>> contours;  // font units
  int advance = 0;
  int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool empty() const { return contours.empty(); }
};

OutGlyph fromContours(std::vector<std::vector<Point2>> contours, int advance) {
  OutGlyph g;
  g.contours = std::move(contours);
  g.advance = advance;
  bool first = true;
  for (const auto& c : g.contours)
    for (const auto& p : c) {
      // The box is seeded from the first point; starting at 0 would wrongly stretch it to the
      // origin. Without points it stays all zero.
      if (first) {
        g.xMin = g.xMax = p.x;
        g.yMin = g.yMax = p.y;
        first = false;
      }
      g.xMin = std::min(g.xMin, p.x);
      g.xMax = std::max(g.xMax, p.x);
      g.yMin = std::min(g.yMin, p.y);
      g.yMax = std::max(g.yMax, p.y);
    }
  return g;
}

std::string encodeGlyph(const OutGlyph& g) {
  Bytes b;
  // An empty glyph takes no bytes at all, so its two loca offsets are equal, which marks a glyph
  // without an outline.
  if (g.empty()) return {};
  b.i16(static_cast<int>(g.contours.size()));
  b.i16(g.xMin);
  b.i16(g.yMin);
  b.i16(g.xMax);
  b.i16(g.yMax);
  // The format wants the index of each contour's last point, counted through the whole glyph.
  // Starting at -1, two contours of four points give 3 and 7.
  int end = -1;
  for (const auto& c : g.contours) {
    end += static_cast<int>(c.size());
    b.u16(end);
  }
  b.u16(0);  // no instructions
  for (const auto& c : g.contours)
    for (std::size_t i = 0; i < c.size(); ++i) b.u8(0x01);  // on-curve, long deltas
  // All x deltas come before the y deltas. The running position carries over from one contour to
  // the next and must not be reset between them.
  int last = 0;
  for (const auto& c : g.contours)
    for (const auto& p : c) {
      b.i16(p.x - last);
      last = p.x;
    }
  last = 0;
  for (const auto& c : g.contours)
    for (const auto& p : c) {
      b.i16(p.y - last);
      last = p.y;
    }
  // Padding each glyph keeps the next loca offset a multiple of 4.
  b.pad4();
  return b.s;
}

// Puts a zero high byte before each character, which is correct UTF-16 only for ASCII input.
std::string utf16be(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(0);
    out.push_back(c);
  }
  return out;
}

/// Grows a rectilinear contour (ink on its right) outward by d units: every edge
/// moves out along its normal, so strokes thicken and holes narrow alike.
std::vector<Point2> grow(const std::vector<Point2>& c, int d) {
  const std::size_t n = c.size();
  std::vector<Point2> out(n);
  // Turns the edge's direction a quarter to the left, away from the ink: an upward edge (0, 1)
  // gives (-1, 0).
  auto outward = [](Point2 a, Point2 b) {
    int dx = (b.x > a.x) - (b.x < a.x), dy = (b.y > a.y) - (b.y < a.y);
    return Point2{-dy, dx};
  };
  for (std::size_t i = 0; i < n; ++i) {
    Point2 prev = c[(i + n - 1) % n], cur = c[i], next = c[(i + 1) % n];
    Point2 a = outward(prev, cur), b = outward(cur, next);
    // A corner moves by the normals of both edges that meet there, so the box corner (0, 0) goes
    // to (-d, -d). Consecutive edges must turn: a point in the middle of a straight edge would get
    // the same normal twice and move 2d.
    out[i] = {cur.x + d * (a.x + b.x), cur.y + d * (a.y + b.y)};
  }
  return out;
}

}  // namespace

// Builds the glyph list first, because the metrics, offsets and character map are all derived from
// it. The tables are then serialised one by one and joined, and the file checksum is patched in
// last.
std::string buildFont(const std::string& family) {
  const int U = kUnitsPerPixel;
  const int ascent = 900, descent = -200;  // caps (700) sit centred in the line box

  // Glyph list.
  std::vector<OutGlyph> glyphs;
  std::vector<std::pair<std::uint32_t, int>> cmap;  // code -> glyph id
  {
    // .notdef: a hollow box.
    std::vector<std::vector<Point2>> box = {
        {{0, 0}, {0, 7 * U}, {4 * U, 7 * U}, {4 * U, 0}},
        {{U, U}, {3 * U, U}, {3 * U, 6 * U}, {U, 6 * U}},
    };
    glyphs.push_back(fromContours(box, 5 * U));
    // The space has only an advance. It must stay second in the list, since the next line maps
    // code 0x20 to id 1.
    glyphs.push_back(fromContours({}, kSpaceColumns * U));
    cmap.emplace_back(0x20, 1);
    for (const Glyph& a : alphabet()) {
      auto contours = traceOutlines(a);
      for (auto& c : contours) {
        // Scaling to font units comes first because kEmbolden is added to the points in those
        // units.
        for (auto& p : c) p = {p.x * U, p.y * U};
        c = grow(c, kEmbolden);
        for (auto& p : c) p.x += kEmbolden;  // keep the left bearing at 0
      }
      // The id is the list's size before the glyph is appended, so this line has to stay ahead of
      // the push_back.
      cmap.emplace_back(static_cast<std::uint32_t>(a.code), static_cast<int>(glyphs.size()));
      // One extra pixel column separates the letters; emboldening thickens the strokes into it
      // without changing the advance.
      glyphs.push_back(fromContours(std::move(contours), (a.width + 1) * U));
    }
    // The segment builder and the first and last codes in OS/2 rely on ascending order.
    std::sort(cmap.begin(), cmap.end());
  }
  const int numGlyphs = static_cast<int>(glyphs.size());

  // glyf + loca.
  Bytes glyf, loca;
  for (const auto& g : glyphs) {
    loca.u32(static_cast<std::uint32_t>(glyf.s.size()));
    glyf.s += encodeGlyph(g);
  }
  // One more offset than there are glyphs, so the last glyph's length can be read too. The box
  // encodes to 56 bytes, so the table begins 0, 56, 56: the second glyph, the space, is empty.
  loca.u32(static_cast<std::uint32_t>(glyf.s.size()));

  int xMin = 0, yMin = 0, xMax = 0, yMax = 0, maxPoints = 0, maxContours = 0, advMax = 0;
  int minRsb = 1 << 20, xMaxExtent = 0;
  long advSum = 0;
  for (const auto& g : glyphs) {
    advMax = std::max(advMax, g.advance);
    advSum += g.advance;
    // Empty glyphs count towards the advances above but not towards the extents below.
    if (g.empty()) continue;
    xMin = std::min(xMin, g.xMin);
    yMin = std::min(yMin, g.yMin);
    xMax = std::max(xMax, g.xMax);
    yMax = std::max(yMax, g.yMax);
    int pts = 0;
    for (const auto& c : g.contours) pts += static_cast<int>(c.size());
    maxPoints = std::max(maxPoints, pts);
    maxContours = std::max(maxContours, static_cast<int>(g.contours.size()));
    minRsb = std::min(minRsb, g.advance - g.xMax);
    xMaxExtent = std::max(xMaxExtent, g.xMax);
  }

  Bytes head;
  head.u32(0x00010000);
  head.u32(0x00010000);  // font revision 1.0
  // Must be zero while the checksums are computed; it sits 8 bytes into the table, where the patch
  // at the end writes.
  head.u32(0);           // checkSumAdjustment, patched below
  head.u32(0x5F0F3CF5);
  head.u16(0x000B);  // baseline at y=0, lsb at x=0, integer scaling
  head.u16(kUnitsPerEm);
  head.u32(0);
  head.u32(0xE0000000u);  // created: a fixed date keeps the file reproducible
  head.u32(0);
  head.u32(0xE0000000u);  // modified
  head.i16(xMin);
  head.i16(yMin);
  head.i16(xMax);
  head.i16(yMax);
  head.u16(0);   // macStyle
  head.u16(8);   // lowestRecPPEM
  head.i16(2);   // fontDirectionHint
  // Has to agree with the 32-bit offsets written to loca; 0 would announce 16-bit ones.
  head.i16(1);   // long loca
  head.i16(0);

  Bytes hhea;
  hhea.u32(0x00010000);
  hhea.i16(ascent);
  hhea.i16(descent);
  hhea.i16(0);
  hhea.u16(advMax);
  hhea.i16(0);  // min left side bearing
  hhea.i16(minRsb);
  hhea.i16(xMaxExtent);
  hhea.i16(1);
  hhea.i16(0);
  hhea.i16(0);
  for (int i = 0; i < 4; ++i) hhea.i16(0);
  hhea.i16(0);
  // Equal to the glyph count, so hmtx must hold a full advance and bearing pair for every glyph.
  hhea.u16(numGlyphs);

  Bytes hmtx;
  for (const auto& g : glyphs) {
    hmtx.u16(g.advance);
    hmtx.i16(g.empty() ? 0 : g.xMin);
  }

  Bytes maxp;
  maxp.u32(0x00010000);
  maxp.u16(numGlyphs);
  maxp.u16(maxPoints);
  maxp.u16(maxContours);
  maxp.u16(0);
  maxp.u16(0);
  maxp.u16(2);  // maxZones
  // These limits concern hinting and composite glyphs, neither of which is produced.
  for (int i = 0; i < 8; ++i) maxp.u16(0);

  Bytes os2;
  os2.u16(4);
  // The average covers all glyphs, the box and the space included, and drops the fraction.
  os2.i16(static_cast<int>(advSum / numGlyphs));
  os2.u16(400);
  os2.u16(5);
  os2.u16(0);  // installable embedding
  os2.i16(650); os2.i16(700); os2.i16(0); os2.i16(140);   // subscript
  os2.i16(650); os2.i16(700); os2.i16(0); os2.i16(480);   // superscript
  os2.i16(U); os2.i16(3 * U);                             // strikeout
  os2.i16(0);
  for (int i = 0; i < 10; ++i) os2.u8(i == 0 ? 2 : 0);    // panose: text and display
  os2.u32(1); os2.u32(0); os2.u32(0); os2.u32(0);         // Basic Latin
  os2.tag("BRWX");
  os2.u16(0x0040);  // regular
  os2.u16(cmap.front().first);
  os2.u16(cmap.back().first);
  os2.i16(ascent);
  os2.i16(descent);
  os2.i16(0);
  os2.u16(ascent);
  // This field measures downward as a positive number, so -200 is written as 200.
  os2.u16(-descent);
  os2.u32(1);  // Latin 1 code page
  os2.u32(0);
  os2.i16(5 * U);  // x-height
  os2.i16(7 * U);  // cap height
  os2.u16(0);
  os2.u16(0x20);
  os2.u16(1);

  Bytes post;
  // Version 3.0 stores no glyph names, so nothing follows the fixed header.
  post.u32(0x00030000);
  post.u32(0);
  post.i16(-U);
  post.i16(U);
  post.u32(0);
  for (int i = 0; i < 4; ++i) post.u32(0);

  // cmap format 4: one segment per run of consecutive codes with consecutive ids.
  Bytes cmapT;
  {
    struct Seg {
      unsigned start, end;
      int delta;
    };
    std::vector<Seg> segs;
    for (auto [code, id] : cmap) {
      // A run goes on only if the same delta still yields the right id. Space maps 32 to 1, a
      // delta of -31; code 33 joins it only if its id is 2.
      if (!segs.empty() && segs.back().end + 1 == code &&
          static_cast<int>(code) + segs.back().delta == id) {
        segs.back().end = code;
      } else {
        segs.push_back({code, code, id - static_cast<int>(code)});
      }
    }
    // Format 4 must end with a segment for 0xFFFF. Adding its delta of 1 wraps to 0, the
    // missing-glyph box.
    segs.push_back({0xFFFF, 0xFFFF, 1});
    const unsigned segX2 = static_cast<unsigned>(segs.size()) * 2;
    // Finds the largest power of two that fits, for the reader's binary search. Five segments give
    // segX2 = 10, searchRange 8, entrySelector 2 and a remainder of 2.
    unsigned searchRange = 2, entrySelector = 0;
    while (searchRange * 2 <= segX2) {
      searchRange *= 2;
      ++entrySelector;
    }
    Bytes sub;
    sub.u16(4);
    // Fourteen header bytes, two of padding and four arrays of two bytes per segment.
    sub.u16(16 + segX2 * 4);
    sub.u16(0);
    sub.u16(segX2);
    sub.u16(searchRange);
    sub.u16(entrySelector);
    sub.u16(segX2 - searchRange);
    for (const auto& s : segs) sub.u16(s.end);
    sub.u16(0);
    for (const auto& s : segs) sub.u16(s.start);
    // Deltas work modulo 65536, so -31 is stored as 0xFFE1.
    for (const auto& s : segs) sub.u16(static_cast<unsigned>(s.delta) & 0xffff);
    // A zero range offset makes the reader compute the id as code plus delta, without a glyph
    // array.
    for (std::size_t i = 0; i < segs.size(); ++i) sub.u16(0);
    cmapT.u16(0);
    cmapT.u16(1);
    // Platform 3, encoding 1 is Windows Unicode; the subtable starts at byte 12, after this one
    // record.
    cmapT.u16(3);
    cmapT.u16(1);
    cmapT.u32(12);
    cmapT.s += sub.s;
  }

  Bytes name;
  {
    // Records stay in ascending id order, as the table requires. Id 6 is the PostScript name, so
    // family should contain no spaces.
    const std::vector<std::pair<int, std::string>> records = {
        {0, "Copyright the Brawlorix developers. Free to use, modify and redistribute; see LICENSE."},
        {1, family},
        {2, "Regular"},
        {3, family + " Regular 1.000"},
        {4, family},
        {5, "Version 1.000"},
        {6, family},
    };
    std::string strings;
    Bytes recs;
    for (const auto& [id, text] : records) {
      std::string enc = utf16be(text);
      recs.u16(3);
      recs.u16(1);
      recs.u16(0x409);
      recs.u16(id);
      recs.u16(static_cast<unsigned>(enc.size()));
      // The offset counts from the start of the string storage, so it is taken before the text is
      // appended.
      recs.u16(static_cast<unsigned>(strings.size()));
      strings += enc;
    }
    name.u16(0);
    name.u16(static_cast<unsigned>(records.size()));
    // Storage begins after the 6-byte header and 12 bytes per record, at 90 for these seven.
    name.u16(6 + 12 * static_cast<unsigned>(records.size()));
    name.s += recs.s + strings;
  }

  // Assemble, tables in tag order.
  std::map<std::string, std::string> tables = {
      {"OS/2", os2.s}, {"cmap", cmapT.s}, {"glyf", glyf.s}, {"head", head.s}, {"hhea", hhea.s},
      {"hmtx", hmtx.s}, {"loca", loca.s}, {"maxp", maxp.s}, {"name", name.s}, {"post", post.s},
  };
  const unsigned numTables = static_cast<unsigned>(tables.size());
  // The same search fields as in cmap, but in 16-byte directory entries: ten tables give 8 * 16 =
  // 128, a selector of 3 and a remainder of 32.
  unsigned searchRange = 1, entrySelector = 0;
  while (searchRange * 2 <= numTables) {
    searchRange *= 2;
    ++entrySelector;
  }
  searchRange *= 16;
  Bytes font;
  font.u32(0x00010000);
  font.u16(numTables);
  font.u16(searchRange);
  font.u16(entrySelector);
  font.u16(numTables * 16 - searchRange);
  std::uint32_t offset = 12 + 16 * numTables;
  std::uint32_t headOffset = 0;
  for (const auto& [tag, data] : tables) {
    font.tag(tag.c_str());
    font.u32(checksum(data));
    font.u32(offset);
    // The directory records the true length, while the offset advances by the padded one. Both
    // loops walk the map in the same order, so the offsets match the data, which starts at 172.
    font.u32(static_cast<std::uint32_t>(data.size()));
    if (tag == "head") headOffset = offset;
    offset += static_cast<std::uint32_t>((data.size() + 3) / 4 * 4);
  }
  for (const auto& [tag, data] : tables) {
    font.s += data;
    font.pad4();
  }
  // Taken over the finished file while the field in head is still zero. Adding the difference
  // brings the whole font's sum to the constant the format prescribes. Any later change to the
  // bytes would break it.
  std::uint32_t adjust = 0xB1B0AFBAu - checksum(font.s);
  for (int k = 0; k < 4; ++k) font.s[headOffset + 8 + k] = static_cast<char>((adjust >> (24 - 8 * k)) & 0xff);
  return font.s;
}

// The text names the font file after family, so pass the same name that the font is saved under.
std::string fontLicence(const std::string& family) {
  return "The " + family + " font\n"
         "Copyright the Brawlorix developers.\n"
         "\n"
         "The font file fonts/" + family + ".ttf is drawn and generated by the Brawlorix\n"
         "content generator (tools/content/assets), from pixel glyphs of our own design.\n"
         "\n"
         "Permission is granted to anyone to use, copy, modify, embed and redistribute the\n"
         "font, alone or bundled with any software, free of charge, provided that this notice\n"
         "is kept with every copy. The font may not be sold by itself.\n"
         "\n"
         "THE FONT IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED.\n"
         "IN NO EVENT SHALL THE AUTHORS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY\n"
         "ARISING FROM THE USE OF OR INABILITY TO USE THE FONT.\n";
}

}  // namespace assets
