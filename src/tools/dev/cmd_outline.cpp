// sorvane-dev outline: builds one outline decor as the game does and writes
// its pieces as a picture, so that each style can be looked at.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/String.h"
#include "decor/ImageBase.h"
#include "decor/Node.h"
#include "decors/ColorDecor.h"
#include "decors/OutlineDecor.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "platform/FileSystem.h"
#include "tools/dev/DevCommand.h"

namespace {

// Builds an outline decor in a small tree, a root, a scaled parent and the outline, and flattens
// the pieces it made into a transparent PNG. A first pass over the pieces finds the screen
// rectangle of each and grows a common bounding box, from which the picture gets its size. A
// second pass in the same order stretches, fades and blends their pixels. Coordinates stay
// relative to the outlined rectangle's corner until the drawing shifts them into the picture. The
// tree must live until then, because the list between the passes holds plain pointers.
const char kUsage[] =
    "usage: sorvane-dev outline [--part P] [--adaptive] [--scale S] <style> <w> <h> <thick> <colour> <out.png>\n";

// The whole text must be a number, and out is only written on success. Negative values pass here;
// a number too large for long comes back as its limit and fails the range check.
bool ParseInt(const std::string& text, int32_t& out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || end == nullptr || *end != '\0' || v < -100000 || v > 100000) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// "AARRGGBB", "RRGGBB" (opaque), with or without "0x" or "#".
bool ParseColour(std::string text, uint32_t& out) {
  if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) text = text.substr(2);
  if (!text.empty() && text[0] == '#') text = text.substr(1);
  // Only the two full lengths are taken, so it is always clear whether the text states an alpha.
  if (text.size() != 6 && text.size() != 8) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 16);
  if (end == nullptr || *end != '\0') return false;
  out = static_cast<uint32_t>(v) | (text.size() == 6 ? 0xFF000000u : 0u);
  return true;
}

// "Left,Top", "All", ...
bool ParseParts(const std::string& text, int32_t& out) {
  std::vector<std::string> names;
  SplitString(',', text, names);
  // Starts from nothing, so the given sides replace the caller's default of All instead of adding
  // to it. "Left,Top" sets just those two flags.
  out = 0;
  for (const std::string& n : names) {
    if (n == "Left") out |= kOutlineLeft;
    else if (n == "Top") out |= kOutlineTop;
    else if (n == "Right") out |= kOutlineRight;
    else if (n == "Bottom") out |= kOutlineBottom;
    else if (n == "All") out |= kOutlineAll;
    else return false;
  }
  return !names.empty();
}

// The screen rectangle a piece covers.
RectI PieceRect(Decor* piece) {
  Transform2D g;
  // The place comes from the parent's global transform followed by the piece's own local one with
  // its origin. The parent is used without a check, so the piece must be attached to one.
  piece->GetParent()->GetGlobalTransform(&g);
  Transform2D lo;
  g.Compose(*piece->GetLocalTransformWithOrigin(&lo));
  int32_t w = 0, h = 0;
  piece->GetSize(&w, &h);
  RectI r(0, 0, w, h);
  g.TransformRect(r);
  return r;
}

// Straight-alpha "over" of one pixel onto another. Where a piece lies alone
// on the transparent picture it leaves its own pixel, colour and alpha as
// the outline built them; the game's blend is made for an opaque screen and
// would multiply the alpha into itself there.
void Over(uint32_t& dst, uint32_t src) {
  const uint32_t sa = src >> 24, da = dst >> 24;
  if (sa == 0) return;
  // An opaque pixel hides what is below, and an empty one below has nothing to mix in. Past this
  // point the source alpha is above 0, so the division by out further down cannot be by zero.
  if (sa == 255 || da == 0) {
    dst = src;
    return;
  }
  // The lower pixel only counts where the upper one lets it through. Two pixels of alpha 128 give
  // 0.502 + 0.502 * 0.498 = 0.752, which is stored as 192.
  const double a = sa / 255.0, b = da / 255.0 * (1.0 - a), out = a + b;
  uint32_t pixel = static_cast<uint32_t>(std::lround(out * 255.0)) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    // Dividing by the combined alpha gives back a straight colour. It is a weighted average of two
    // bytes, so it stays within 0..255.
    const double mixed = (((src >> shift) & 0xFF) * a + ((dst >> shift) & 0xFF) * b) / out;
    pixel |= static_cast<uint32_t>(std::lround(mixed)) << shift;
  }
  dst = pixel;
}

// Lays one piece's pixels over the picture: its bitmap (or, for a colour
// piece, its colour) stretched to the screen rectangle it covers, nearest
// pixel, its alpha times the piece's opacity.
void LayPiece(PixelBuffer& picture, Decor* piece, const RectI& screen, int32_t dx, int32_t dy) {
  Transform2D g;
  piece->GetGlobalTransform(&g);
  const double opacity = g.opacity;
  const PixelBuffer* bitmap = nullptr;
  uint32_t colour = 0;
  if (auto* image = dynamic_cast<ImageBase*>(piece)) {
    // An image piece without pixels leaves no trace in the picture, and neither does a piece that
    // is neither an image nor a colour.
    bitmap = image->GetBitmap();
    if (bitmap == nullptr || bitmap->Width() <= 0 || bitmap->Height() <= 0) return;
  } else if (auto* fill = dynamic_cast<ColorDecor*>(piece)) {
    colour = fill->GetColor();
  } else {
    return;
  }
  // 64 bits keep the products in the stretching below from overflowing. A bitmap 3 pixels wide on
  // a width of 6 is read at columns 0, 0, 1, 1, 2, 2. With an empty rectangle the loops do not
  // run, so there is no division by 0.
  const int64_t w = screen.Width(), h = screen.Height();
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      const int32_t px = static_cast<int32_t>(screen.left + x + dx), py = static_cast<int32_t>(screen.top + y + dy);
      if (px < 0 || py < 0 || px >= picture.Width() || py >= picture.Height()) continue;
      uint32_t src = colour;
      if (bitmap != nullptr)
        src = bitmap->GetPixel(static_cast<int32_t>(x * bitmap->Width() / w), static_cast<int32_t>(y * bitmap->Height() / h));
      if (opacity < 1.0) {
        // Only the alpha is scaled, as the pixels are not premultiplied: 255 at opacity 0.5
        // becomes 128. A negative opacity counts as 0.
        const uint32_t alpha = static_cast<uint32_t>(std::lround((src >> 24) * std::max(opacity, 0.0)));
        src = (src & 0x00FFFFFFu) | (alpha << 24);
      }
      Over(picture.Row(py)[px], src);
    }
  }
}

int Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "sorvane-dev outline: %s%s\n", what, detail.c_str());
  return 2;
}

int RunOutline(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  int32_t parts = kOutlineAll;
  bool adaptive = false;
  double scale = 1.0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--adaptive") {
      adaptive = true;
    } else if (a == "--part") {
      // The length test comes first, so the index moves on only when a value follows.
      if (i + 1 >= args.size() || !ParseParts(args[++i], parts))
        return Fail("--part needs side names joined by commas (Left, Top, Right, Bottom, All)", "");
    } else if (a == "--scale") {
      char* end = nullptr;
      if (i + 1 >= args.size()) return Fail("--scale needs a number", "");
      const std::string& v = args[++i];
      scale = std::strtod(v.c_str(), &end);
      // The range is tested as a negated condition so that "nan", which strtod accepts, is refused
      // as well.
      if (v.empty() || *end != '\0' || !(scale > 0.01 && scale <= 16))
        return Fail("--scale needs a number above 0.01 and at most 16, not ", "'" + v + "'");
    } else if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9')) {
      // A dash with a digit behind it does not come here but counts as a word, so that "-5" can be
      // given as a width.
      return Fail("unknown option ", "'" + a + "'");
    } else {
      words.push_back(a);
    }
  }
  if (words.size() != 6) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  const int32_t style = ParseOutlineStyle(words[0]);
  if (style == 0) return Fail("unknown style ", "'" + words[0] + "' (names are case-sensitive; see --help)");
  int32_t w = 0, h = 0, t = 0;
  if (!ParseInt(words[1], w) || !ParseInt(words[2], h) || !ParseInt(words[3], t))
    return Fail("width, height and thickness must be whole numbers between -100000 and 100000", "");
  uint32_t colour = 0;
  if (!ParseColour(words[4], colour)) return Fail("colour must be AARRGGBB or RRGGBB in hex, not ", "'" + words[4] + "'");

  // root -> scaled parent -> outline, as a screen's tree holds it.
  Node root(0, 0, 0);
  // The tree is set up from the top down, each node attached before its own Setup. The scale is on
  // the parent before the outline is built beneath it, which matters for --adaptive, where the
  // thickness depends on the scale.
  root.Setup();
  root.SetVisible(true, false);
  Node* parent = new Node(0, 0, 0);
  root.AttachAt("parent", parent);
  parent->Setup();
  parent->SetVisible(true, false);
  parent->SetScale(scale, scale);
  OutlineDecor* outline = new OutlineDecor(0, 0, 0, w, h, style, colour, t, parts, 1, false, adaptive);
  parent->AttachAt("outline", outline);
  outline->Setup();
  outline->SetVisible(true, false);

  // The picture holds the rectangle and every piece, with 2 pixels around.
  const int32_t sw = static_cast<int32_t>(std::lround(std::max(w, 0) * scale));
  const int32_t sh = static_cast<int32_t>(std::lround(std::max(h, 0) * scale));
  // At least one pixel each way, so even a rectangle of no size gives a picture. Negative sizes
  // were taken as 0 above.
  RectI bounds(0, 0, std::max(sw, 1), std::max(sh, 1));
  const std::string scaled = scale != 1.0 ? FormatString(", scale %g", scale) : std::string();
  std::printf("%s %d x %d, thickness %d%s%s:\n", words[0].c_str(), w, h, t, adaptive ? ", adaptive" : "",
              scaled.c_str());
  int pieces = 0;
  std::vector<std::pair<Decor*, RectI>> placed;
  for (Decor* piece : outline->ChildrenByDepth()) {
    const RectI r = PieceRect(piece);
    std::printf("  %-12s %d x %d at (%d, %d)\n", outline->GetChildName(piece).c_str(), r.Width(), r.Height(), r.left,
                r.top);
    // The box grows to the left and upwards too: a band reaching 8 pixels outside moves
    // bounds.left to -8.
    UnionRectInto(bounds, bounds, r);
    placed.push_back({piece, r});
    ++pieces;
  }
  PixelBuffer picture;
  // The 4 is two spare pixels on each side. A box from -8 to 108 is 116 wide and gives a picture
  // of 120.
  if (picture.CreateFilled(bounds.Width() + 4, bounds.Height() + 4, 0) != 0)
    return Fail("the picture is too large: ", FormatString("%d x %d", bounds.Width() + 4, bounds.Height() + 4));
  picture.SetHasAlpha(true);
  // In drawing order, each piece's own pixels (see Over).
  for (const auto& [piece, r] : placed) {
    // With bounds.left at -8 the shift is 10, so the leftmost piece lands in column 2 and the
    // rectangle's corner in column 10. Hidden pieces were listed and measured but are not drawn.
    if (piece->IsVisible()) LayPiece(picture, piece, r, 2 - bounds.left, 2 - bounds.top);
  }
  std::vector<uint8_t> png;
  // Encoded in memory first, so a failure here leaves an existing output file untouched.
  if (EncodePng(&picture, png) != 0) return Fail("the picture could not be encoded", "");
  const std::string out = platform::EnginePathFromNative(words[5]);
  int error = 0;
  if (platform::WriteFileAtomically(out, png.data(), png.size(), &error) != 0) {
    std::fprintf(stderr, "sorvane-dev outline: cannot write %s (%s)\n", platform::NativePath(out).c_str(),
                 platform::ErrorText(error).c_str());
    return 1;
  }
  std::printf("%d pieces; the rectangle's corner at (%d, %d) of the %d x %d picture %s\n", pieces, 2 - bounds.left,
              2 - bounds.top, picture.Width(), picture.Height(), platform::NativePath(out).c_str());
  // Takes the tree down only after the last use of the pieces in placed.
  root.Dispose();
  return 0;
}

// The first line of this text repeats kUsage, so a new option has to be added in both places.
const DevCommandRegistrar kRegistrar({
    "outline",
    "write the pieces of one outline style as a picture",
    "usage: sorvane-dev outline [--part P] [--adaptive] [--scale S] <style> <w> <h> <thick> <colour> <out.png>\n"
    "\n"
    "Builds an outline decor of <style> (None, Vivide, Fade, Noise, Round, Emboss,\n"
    "FadeShadow, VivideShadow, FadeInner, VivideInner, Flicker; exact case) around\n"
    "a rectangle of <w> x <h> pixels with a band <thick> pixels wide in <colour>\n"
    "(AARRGGBB or RRGGBB, hex), as the game builds it, and writes its pieces on a\n"
    "transparent picture <out.png> with 2 pixels to spare on each side: each\n"
    "pixel as the piece holds it (colour and alpha as built; where pieces overlap,\n"
    "the later one over the earlier), placed and stretched where the game draws\n"
    "the piece.\n"
    "\n"
    "  --part P     the sides of the Flicker style: Left, Top, Right, Bottom or\n"
    "               All, joined by commas (default All)\n"
    "  --adaptive   the pieces keep their thickness in screen pixels under a scale\n"
    "  --scale S    the outline's parent is scaled by S (default 1)\n"
    "\n"
    "Prints each piece with its size and place on the screen, relative to the\n"
    "rectangle's top-left corner.\n",
    &RunOutline,
});

}  // namespace
