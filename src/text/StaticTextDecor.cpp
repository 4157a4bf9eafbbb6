/*
 * Shows a page of text and picture spans, filed in horizontal bands so that a pass visits only the
 * bands near the view. A span added with a rectangle is parsed and laid out later, by whichever of
 * Prefetch and Paint first finds it in view; one added without is measured at once. LayoutTextSpan
 * moves a Cursor over the elements, wraps lines, creates child decors for ruby readings and leaves
 * a draw list for painting. A measured span is not laid out again, so styles, width limit and
 * spacing must be set before that point. The focus part finds the text span under the mouse and
 * reports it to the script host.
 */
#include "text/StaticTextDecor.h"

#include <algorithm>
#include <cmath>

#include "core/Error.h"
#include "decor/Control.h"
#include "core/String.h"
#include "graphics/ImageCache.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/Draw.h"
#include "script/vm/ScriptServices.h"
#include "text/GlyphCache.h"
#include "text/TextDecor.h"
#include "text/TextGeometry.h"
#include "text/TextRasterizer.h"
#include "text/TextErrors.h"

namespace {

using textgeometry::Composed;
using textgeometry::Translation;

// Window message numbers that FocusListener::OnMessage tells apart.
constexpr uint32_t kMouseMove = 0x200;
constexpr uint32_t kActivate = 0x06;
constexpr uint32_t kActivateApp = 0x1C;

RectI MapRectI(const Transform2D& t, const RectI& r) {
  RectI out = r;
  t.MapRect(out);
  return out;
}

// Without a clip nothing is outside. Right and bottom edges are exclusive, so rectangles that
// merely touch do not overlap.
bool OutsideClip(const RectI& r, const RectI* clip) {
  return clip != nullptr &&
         (r.left >= clip->right || r.top >= clip->bottom || r.right <= clip->left || r.bottom <= clip->top);
}

// The main window's keyboard mode in the game, the input's own without a
// window (the headless player), as the controls read it.
bool IsKeyboardMode() { return GetScriptSystemServices().IsKeyboardMode(); }

}  // namespace

StaticImageSpan::~StaticImageSpan() {
  // Gives back the picture the span took through GetImage. Two spans must not hold the same
  // pointer on one such request, which is why the copy constructor copies the path and leaves the
  // picture null.
  if (picture != nullptr) GetImageCache().ReleaseImage(picture);
}

StaticTextDecor::StaticTextDecor(int32_t x, int32_t y, int32_t depth, int32_t widthLimit_, int32_t height_,
                                 int32_t spare_)
    : Surface(x, y, depth, 1, false), widthLimit(widthLimit_), height(height_), spare(spare_) {}

// lineRules is copied as a pointer, so the rules must outlive both pages. The focus listener is
// not copied; the copy registers its own in Setup.
StaticTextDecor::StaticTextDecor(const StaticTextDecor& o)
    : Surface(o),
      styles(o.styles),
      hangingChars(o.hangingChars),
      widthLimit(o.widthLimit),
      height(o.height),
      lineSpace(o.lineSpace),
      charSpace(o.charSpace),
      minLineHeight(o.minLineHeight),
      rubyFace(o.rubyFace),
      rubySize(o.rubySize),
      rubyOffset(o.rubyOffset),
      spare(o.spare),
      rubyEnabled(o.rubyEnabled),
      headIndent(o.headIndent),
      wrapIndent(o.wrapIndent),
      hangingEnabled(o.hangingEnabled),
      lineRules(o.lineRules),
      extentWidth(o.extentWidth),
      extentHeight(o.extentHeight),
      rubyCounter(o.rubyCounter),
      hangCount(o.hangCount),
      focusCheckPending_(o.focusCheckPending_) {
  // The copy gets spans of its own, not yet measured: they are parsed and
  // laid out again (with ruby children of the copy's own) when they come
  // into view. Sharing the span lists would free them twice.
  for (const auto& [band, spans] : o.bands_) {
    auto list = std::make_unique<std::vector<std::unique_ptr<StaticSpan>>>();
    for (const auto& s : *spans) {
      std::unique_ptr<StaticSpan> copy;
      if (s->GetKind() == StaticSpan::kText) {
        const auto& t = static_cast<const StaticTextSpan&>(*s);
        auto n = std::make_unique<StaticTextSpan>();
        n->styleKey = t.styleKey;
        n->text = t.text;
        n->data = t.data;
        copy = std::move(n);
      } else {
        auto n = std::make_unique<StaticImageSpan>();
        n->path = static_cast<const StaticImageSpan&>(*s).path;
        copy = std::move(n);
      }
      copy->x = s->x;
      copy->y = s->y;
      // The rectangle is kept although the span counts as unmeasured: visibility and focus tests
      // need it before the new layout. Its top is unchanged too, so the span belongs in the same
      // band.
      copy->rect = s->rect;
      copy->measured = false;
      list->push_back(std::move(copy));
    }
    bands_[band] = std::move(list);
  }
}

// Named with its class, since a destructor cannot reach an override in a derived class anyway.
// Clearing the bands a second time does no harm if Dispose ran before.
StaticTextDecor::~StaticTextDecor() { StaticTextDecor::Dispose(); }

// ---- Settings and spans ----

void StaticTextDecor::SetStyle(int32_t key, const FontStyle& style) { styles[key] = style; }

void StaticTextDecor::SetHangingChars(const std::set<std::string>& chars) {
  if (&chars == &hangingChars) return;
  hangingChars = chars;
}

// The byte limit is tested before parsing, the character limit after, because only the parser
// knows how many characters the markup yields.
void StaticTextDecor::ParseMarkup(StaticTextSpan& span, const std::string& text) {
  MarkupSettings s;
  s.ownerMode = GetOwnerMode();
  s.rubyEnabled = rubyEnabled;
  // The message windows' limits (text/TextErrors.h) for each line.
  if (text.size() > kMaxTextMarkupBytes) ReportTextTooLong(kSourceStaticTextLayout);
  MarkupParser parser(MarkupDialect::kStatic, s);
  parser.ParseStatic(text, span.elements);
  if (parser.charCount > kMaxTextChars) ReportTextTooLong(kSourceStaticTextLayout);
}

// A span is filed once, by the top of its rectangle at this moment, and is not moved when a later
// layout changes the rectangle. The rectangle must therefore be set first, and a caller's
// rectangle should have the top that the layout will give.
void StaticTextDecor::InsertSpan(std::unique_ptr<StaticSpan> span) {
  const int32_t band = BandOf(span->rect.top);
  auto& list = bands_[band];
  if (!list) list = std::make_unique<std::vector<std::unique_ptr<StaticSpan>>>();
  list->push_back(std::move(span));
}

void StaticTextDecor::AddTextSpan(int32_t x, int32_t y, const std::string& text, const RectI* rect,
                                  int32_t styleKey, int32_t data) {
  // What the page shows changes: repainted in the next frame.
  BeginChange();
  Invalidate();
  auto span = std::make_unique<StaticTextSpan>();
  span->styleKey = styleKey;
  span->x = x;
  span->y = y;
  span->text = text;
  span->data = data;
  // A caller that already knows the rectangle, for instance from MeasureText, saves the parsing
  // until the span comes into view. The extents grow at once so that the page has its full size
  // before that.
  if (rect != nullptr) {
    span->measured = false;
    span->rect = *rect;
    extentWidth = std::max(extentWidth, rect->right);
    extentHeight = std::max(extentHeight, rect->bottom);
  } else {
    span->measured = true;
    ParseMarkup(*span, text);
    LayoutTextSpan(*span, x, y);
  }
  InsertSpan(std::move(span));
}

void StaticTextDecor::AddImageSpan(int32_t x, int32_t y, const Path& path, const RectI* rect) {
  BeginChange();
  Invalidate();
  auto span = std::make_unique<StaticImageSpan>();
  span->x = x;
  span->y = y;
  span->path = path;
  if (rect != nullptr) {
    span->measured = false;
    span->rect = *rect;
    extentWidth = std::max(extentWidth, rect->right);
    extentHeight = std::max(extentHeight, rect->bottom);
  } else {
    MeasureImageSpan(*span);
  }
  InsertSpan(std::move(span));
}

void StaticTextDecor::MeasureImageSpan(StaticImageSpan& span) {
  // Set even if the picture turns out to be missing, so Prefetch does not try again in each pass.
  // The span then has an empty rectangle at its position.
  span.measured = true;
  if (span.picture == nullptr) span.picture = GetImage(span.path);
  int32_t w = 0, h = 0;
  if (span.picture != nullptr) span.picture->GetSize(w, h);
  span.rect = RectI(span.x, span.y, span.x + w, span.y + h);
  // Compared before the extents are raised, or the growth could no longer be seen. The flag is
  // turned into a repaint by OnUpdate.
  if (span.rect.right > extentWidth || span.rect.bottom > extentHeight) extentsGrew_ = true;
  extentWidth = std::max(extentWidth, span.rect.right);
  extentHeight = std::max(extentHeight, span.rect.bottom);
}

PixelBuffer* StaticTextDecor::GetImage(const Path& path) { return GetImageCache().Get(path, true, 1000); }

// ---- Layout ----

const FontStyle* StaticTextDecor::StyleFor(int32_t key, int sourceFileId, int line) {
  // Key -1 marks a span without a style: its characters take no room and are not drawn.
  if (key == -1) return nullptr;
  auto it = styles.find(key);
  // The caller's file and line numbers let the report tell layout from drawing. The code after it
  // relies on the report not returning.
  if (it == styles.end()) ReportInternalError(sourceFileId, line);
  return &it->second;
}

// Moves down by the height of the line just finished: y 100 with height 24 and lineSpace 4 gives
// 128. Breaks set in the text use headIndent only for owner modes above 400; wrapped lines use
// wrapIndent in any mode.
void StaticTextDecor::NewLine(bool wrapped, Cursor& c, RubyGroup& g) {
  const int32_t indent = (wrapped || GetOwnerMode() <= 400) ? wrapIndent : headIndent;
  const int32_t oldX = c.x, oldY = c.y;
  c.x = c.lineLeft + indent;
  c.y = oldY + c.lineHeight + lineSpace;
  c.lineHeight = minLineHeight;
  hangCount = 0;
  // An open reading group cannot span two lines. If it already has base characters, it ends where
  // the old line stopped and the rest goes without a reading; if it has none, its start moves to
  // the new line.
  if (g.open && !g.broken) {
    if (g.baseCount > 0) {
      g.endX = oldX;
      g.endY = oldY;
      g.broken = true;
    } else {
      g.startX = c.x;
      g.startY = c.y;
    }
  }
}

void StaticTextDecor::PlaceElement(StaticMarkupElement& e, bool isChar, uint16_t code, Cursor& c, RubyGroup& g) {
  // With a limit of 300, an item 24 wide at x 280 would reach 304 and wraps, while one 20 wide
  // just fits. An item wider than a whole line wraps once and is then placed anyway.
  if (widthLimit < c.x + c.itemWidth) {
    bool stays = false;
    if (hangingEnabled && isChar) {
      ++hangCount;
      // Only the first character past the limit may hang. The next one also overflows, finds
      // hangCount at 2 and wraps, which sets the count back to 0.
      stays = hangCount < 2 && hangingChars.count(StringFromSjisCode(code)) != 0;
    }
    if (!stays) NewLine(true, c, g);
  }
  // Counted after the possible wrap, so that a wrap before the first base character moves the
  // group's start instead of ending it.
  if (g.open && !g.broken) ++g.baseCount;
  c.lineHeight = std::max(c.lineHeight, c.itemHeight);
  e.rect = RectI(c.x, c.y, c.x + c.itemWidth, c.y + c.itemHeight);
  c.right = std::max(c.right, c.x + c.itemWidth);
  c.bottom = std::max(c.bottom, c.y + c.itemHeight);
  // The spacing moves the cursor but is left out of c.right, so a line's width has no space at its
  // end.
  c.x += c.itemWidth + charSpace;
}

// Closes the group and creates a child decor that shows the reading above its base. The group is
// closed before the early returns, so an empty reading or a span without a style does not block
// the next one.
void StaticTextDecor::EndRuby(Cursor& c, RubyGroup& g, const FontStyle* style) {
  if (!g.open) ReportInternalError(kSourceStaticTextLayout, 285);
  g.open = false;
  if (!g.broken) {
    g.endX = c.x;
    g.endY = c.y;
  }
  const int32_t n = CountSjisChars(g.text);
  if (n == 0) return;
  if (rubySize < 1) ReportInternalError(kSourceStaticTextLayout, 298);
  // A span without a style shows no characters, so it has no reading
  // either.
  if (style == nullptr) return;
  const int32_t bw = g.endX - g.startX;
  const int32_t count = g.baseCount;
  FontStyle font = *style;
  font.size = rubySize;
  // This face serves for measuring only; the child gets rubyFace through SetFace, which therefore
  // has to follow SetStyle.
  font.face = "G";
  int32_t rw = 0, rh = 0;
  TextRasterizer().MeasureString(font, true, g.text, rw, rh);
  // Works out the width over which the reading is spread. Four base characters 24 wide give bw 96
  // and per 24: a reading of 3 characters gets 96 - 48 = 48, one of 6 gets 96 - 24 = 72. With
  // rubySize 10 the box is then at least 58 or 82 wide. The test for 0 avoids a division by zero
  // when a group has no base.
  const int32_t per = count > 0 ? bw / count : 0;
  const int32_t w = n < count ? bw - 2 * per : bw - per;
  rw = std::max(rw, w + rubySize);
  // Centres the box over the base. When the reading is the wider one the difference is negative,
  // and it sticks out on both sides.
  const int32_t x = g.startX + (bw - rw) / 2;
  const int32_t y = g.startY + rubyOffset - rubySize;

  auto* child = new TextDecor(x, y, 0, rw, rh, g.text);
  child->SetReportEnd(false);
  child->SetFixedWidth(false);
  child->SetVAlign(kAlignJustFit);
  child->SetHAlign(kAlignJustFit);
  TextStyle ts;
  static_cast<FontStyle&>(ts) = font;
  // No effect, waits or intervals: the reading stands there complete at once, as the rest of the
  // page does.
  ts.effect = kEffectNormal;
  ts.interval = 0;
  ts.speed = 0;
  ts.sound = Path();
  child->SetStyle(ts);
  child->SetFace(rubyFace);
  child->SetInitialWait(0);
  child->SetInterval(0);
  child->SetSpeed(0);
  child->SetFontSize(rubySize);
  child->SetSampling(false);
  // The name, made from rubyCounter, identifies the child on the page, so it must not repeat. The
  // child is attached before it is set up and shown.
  AttachAt(g.name, child);
  child->Setup();
  child->ShowAndEnter();
}

// Tells from which element on the line has to move so that neither forbidden line starts nor
// forbidden line ends arise; i means that nothing already placed moves. If a full stop overflows,
// it may not begin a line, so k steps back to the character before it. If that one may begin a
// line and its predecessor may end one, the search stops and both move together.
size_t StaticTextDecor::BreakBefore(const StaticTextSpan& span, size_t i, size_t lineStart, uint16_t code,
                                    const Cursor& c) const {
  if (lineRules == nullptr || widthLimit >= c.x + c.itemWidth) return i;
  // A character of the hanging set that may hang stays on the line.
  if (hangingEnabled && hangCount + 1 < 2 && hangingChars.count(StringFromSjisCode(code)) != 0) return i;
  auto charAt = [&](size_t k, std::string& out) {
    if (span.elements[k]->Kind() != kStaticChar) return false;
    out = StringFromSjisCode(static_cast<const StaticCharElement*>(span.elements[k].get())->code);
    return true;
  };
  // Characters of the hanging set may not begin a line either, even if the rules do not list them.
  auto noStart = [&](const std::string& ch) {
    return (hangingEnabled && hangingChars.count(ch) != 0) || lineRules->noLineStart.count(ch) != 0;
  };
  size_t k = i;
  std::string here = StringFromSjisCode(code), before;
  while (k > lineStart) {
    if (!charAt(k - 1, before)) return i;  // a picture or a reading keeps its place
    if (!noStart(here) && lineRules->noLineEnd.count(before) == 0) break;
    --k;
    here = before;
  }
  // The whole line cannot move: it breaks where it overflows.
  if (k == lineStart) return i;
  // What moves must fit on the new line with the character.
  int32_t width = c.itemWidth;
  for (size_t j = k; j < i; ++j) width += span.elements[j]->rect.Width() + charSpace;
  if (c.lineLeft + wrapIndent + width > widthLimit) return i;
  return k;
}

// Moves the elements from..to-1, already placed, to a new line and leaves the cursor behind them,
// where the caller places the overflowing character.
void StaticTextDecor::CarryToNewLine(StaticTextSpan& span, size_t lineStart, size_t from, size_t to, Cursor& c,
                                     RubyGroup& g) {
  // The line keeps the height of what stays on it.
  c.lineHeight = minLineHeight;
  for (size_t j = lineStart; j < from; ++j) c.lineHeight = std::max(c.lineHeight, span.elements[j]->rect.Height());
  // Must follow the new line height above: NewLine steps down by it, and a tall character that
  // moves away should no longer push the next line down.
  NewLine(true, c, g);
  for (size_t j = from; j < to; ++j) {
    RectI& r = span.elements[j]->rect;
    const int32_t w = r.Width(), h = r.Height();
    r = RectI(c.x, c.y, c.x + w, c.y + h);
    c.lineHeight = std::max(c.lineHeight, h);
    c.x += w + charSpace;
  }
  // The extents: the moved characters may have stood furthest right.
  c.right = 0;
  c.bottom = 0;
  // Runs from the first element of the span, not of the line, since right and bottom describe the
  // whole span.
  for (size_t j = 0; j < to; ++j) {
    const int32_t kind = span.elements[j]->Kind();
    // Only characters and pictures get a place from PlaceElement; the rectangles of the other
    // kinds mean nothing.
    if (kind != kStaticChar && kind != kStaticImage) continue;
    c.right = std::max(c.right, span.elements[j]->rect.right);
    c.bottom = std::max(c.bottom, span.elements[j]->rect.bottom);
  }
}

// Places the elements from x, y on and sets the span's rectangle and draw list. It creates ruby
// children as a side effect, so a second run over the same span would attach them again.
void StaticTextDecor::LayoutTextSpan(StaticTextSpan& span, int32_t x, int32_t y) {
  Cursor c;
  c.x = x + headIndent;
  c.y = y;
  c.lineLeft = x;
  c.lineHeight = minLineHeight;
  hangCount = 0;
  RubyGroup g;
  // Continues the page's numbering, so that readings of different spans get different names. It is
  // written back after the loop.
  g.counter = rubyCounter;
  const FontStyle* style = StyleFor(span.styleKey, kSourceStaticTextLayout, 50);
  TextRasterizer rasterizer;
  std::string lastRubyName;
  // The first element of the line being laid out (line rules only).
  size_t lineStart = 0;
  for (size_t i = 0; i < span.elements.size(); ++i) {
    auto& element = span.elements[i];
    const int32_t lineY = c.y;
    bool carried = false;
    switch (element->Kind()) {
      case kStaticChar: {
        const uint16_t code = static_cast<StaticCharElement*>(element.get())->code;
        c.itemWidth = c.itemHeight = 0;
        if (style != nullptr) {
          int32_t ox, oy, w, h, asc, desc;
          rasterizer.MeasureChar(*style, code, true, ox, oy, w, h, c.itemWidth, c.itemHeight, asc, desc);
        }
        // Inside an open group nothing is carried over, because the group's start and base count
        // are already fixed on this line.
        if (lineRules != nullptr && !g.open) {
          const size_t from = BreakBefore(span, i, lineStart, code, c);
          if (from < i) {
            CarryToNewLine(span, lineStart, from, i, c, g);
            // The carried characters now open the line, so it starts at the first of them and not
            // at the current element. The flag keeps the test after the switch from setting it to
            // i.
            lineStart = from;
            carried = true;
          }
        }
        PlaceElement(*element, true, code, c, g);
        break;
      }
      case kStaticImage: {
        auto* img = static_cast<StaticImageElement*>(element.get());
        if (img->picture == nullptr) img->picture = GetImage(img->path);
        c.itemWidth = c.itemHeight = 0;
        if (img->picture != nullptr) img->picture->GetSize(c.itemWidth, c.itemHeight);
        PlaceElement(*element, false, 0, c, g);
        break;
      }
      case kStaticBreak: NewLine(false, c, g); break;
      case kStaticRuby: {
        // Readings cannot be nested: there is only one group record.
        if (g.open) ReportInternalError(kSourceStaticTextLayout, 266);
        auto* r = static_cast<StaticRubyElement*>(element.get());
        g.open = true;
        g.broken = false;
        g.baseCount = 0;
        // Provisional: if the first base character wraps, NewLine moves the start along.
        g.startX = c.x;
        g.startY = c.y;
        g.text = r->text;
        r->name = FormatString("RUBY%04d", g.counter);
        g.name = r->name;
        ++g.counter;
        break;
      }
      case kStaticRubyEnd: EndRuby(c, g, style); break;
      default: break;
    }
    // A line begun by this element (a wrap before it, or a break).
    if (!carried && c.y != lineY && (element->Kind() == kStaticChar || element->Kind() == kStaticImage)) lineStart = i;
    // A break belongs to the line it ends, so the new line starts with the element after it.
    if (c.y != lineY && element->Kind() == kStaticBreak) lineStart = i + 1;
  }
  rubyCounter = g.counter;
  // Picture entries point into span.elements, so the list is valid only while those elements exist
  // and has to be rebuilt with them.
  span.drawList.clear();
  for (auto& element : span.elements) {
    if (element->Kind() == kStaticChar) {
      span.drawList.push_back({element->rect, static_cast<StaticCharElement*>(element.get())->code, nullptr});
    } else if (element->Kind() == kStaticImage) {
      span.drawList.push_back({element->rect, 0, static_cast<StaticImageElement*>(element.get())});
    }
  }
  // Starts at the given x, not at the indented first character, so the rectangle includes the head
  // indent.
  span.rect = RectI(x, y, c.right, c.bottom);
  if (span.rect.right > extentWidth || span.rect.bottom > extentHeight) extentsGrew_ = true;
  extentWidth = std::max(extentWidth, span.rect.right);
  extentHeight = std::max(extentHeight, span.rect.bottom);
}

// ---- Passes ----

std::vector<int32_t> StaticTextDecor::VisitedBands(double screenY) {
  // The page's origin lies above the screen by the distance scrolled. Scrolled by 2.5 band
  // heights, view is 2 and bands 1, 2 and 3 are visited; the neighbours catch spans that reach
  // across a band's edge.
  const int32_t view = static_cast<int32_t>(std::trunc(-screenY / kBandHeight));
  return {view - 1, view, view + 1};
}

template <typename F>
void StaticTextDecor::ForVisibleSpans(const Transform2D& content, F fn) {
  double ox = 0, oy = 0;
  content.MapPoint(ox, oy);
  for (int32_t band : VisitedBands(oy)) {
    auto it = bands_.find(band);
    if (it == bands_.end()) continue;
    // A pass may add nothing to this band (spans are filed when added),
    // but stay safe against growth by walking with an index.
    auto& list = *it->second;
    for (size_t i = 0; i < list.size(); ++i) fn(*list[i]);
  }
}

Transform2D StaticTextDecor::ContentTransform(const Transform2D& t) {
  Transform2D lo;
  return Composed(t, *GetLocalTransformWithOrigin(&lo));
}

// Lays out spans that Prefetch has not reached. Until then the clip test uses the rectangle given
// by the caller, so one that is too small could keep a visible span from being drawn.
void StaticTextDecor::Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  const Transform2D content = ContentTransform(t);
  ForVisibleSpans(content, [&](StaticSpan& span) {
    if (OutsideClip(MapRectI(content, span.rect), clip)) return;
    if (span.GetKind() == StaticSpan::kText) {
      auto& text = static_cast<StaticTextSpan&>(span);
      if (!text.measured) {
        // Set before the work, so a span is parsed once only; a second parse would put its
        // elements and readings in place again.
        text.measured = true;
        if (!text.text.empty()) ParseMarkup(text, text.text);
        LayoutTextSpan(text, text.x, text.y);
      }
      DrawTextSpan(target, text, content, clip);
    } else {
      DrawImageSpan(target, static_cast<StaticImageSpan&>(span), content, clip);
    }
  });
}

void StaticTextDecor::DrawTextSpan(PixelBuffer& target, StaticTextSpan& span, const Transform2D& t,
                                   const RectI* clip) {
  if (span.elements.empty()) return;
  const FontStyle* style = StyleFor(span.styleKey, kSourceStaticTextDraw, 431);
  const uint8_t sampling = GetSampling() ? 1 : 0;
  for (const StaticTextSpan::DrawItem& item : span.drawList) {
    if (item.image == nullptr) {
      if (style == nullptr || item.rect.IsEmpty()) continue;
      if (OutsideClip(MapRectI(t, item.rect), clip)) continue;
      // The shared pointer keeps the glyph alive while it is drawn, even if the cache drops it
      // meanwhile.
      std::shared_ptr<const PixelBuffer> glyph = GlyphCache::Instance().GetGlyph(
          style->face, static_cast<uint32_t>(style->size), style->color, item.code);
      if (!glyph) continue;
      DrawImage(target, *glyph, Composed(t, Translation(item.rect.left, item.rect.top)), nullptr, clip, GetBlend(),
                sampling, 0, 0, GetColor());
    } else {
      StaticImageElement* img = item.image;
      // A picture that could not be had during layout is asked for again at each draw.
      if (img->picture == nullptr) img->picture = GetImage(img->path);
      if (img->picture == nullptr) continue;
      DrawImage(target, *img->picture, Composed(t, Translation(item.rect.left, item.rect.top)), nullptr, clip,
                GetBlend(), sampling, 0, 0, GetColor());
    }
  }
}

void StaticTextDecor::DrawImageSpan(PixelBuffer& target, StaticImageSpan& span, const Transform2D& t,
                                    const RectI* clip) {
  if (span.picture == nullptr) span.picture = GetImage(span.path);
  if (span.picture == nullptr) return;
  // Reached only for spans added with a rectangle or copied, so the extents already cover what the
  // caller announced and are left alone.
  if (!span.measured) {
    int32_t w = 0, h = 0;
    span.picture->GetSize(w, h);
    span.rect = RectI(span.x, span.y, span.x + w, span.y + h);
    span.measured = true;
  }
  DrawImage(target, *span.picture, Composed(t, Translation(span.x, span.y)), nullptr, clip, GetBlend(),
            GetSampling() ? 1 : 0, 0, 0, GetColor());
}

// Does the slow part of Paint ahead of time, with the same bands and the same clip test. Measured
// spans are skipped, so repeating it over an unchanged view costs little.
void StaticTextDecor::Prefetch(const Transform2D& t, const RectI* clip) {
  const Transform2D content = ContentTransform(t);
  ForVisibleSpans(content, [&](StaticSpan& span) {
    if (span.measured || OutsideClip(MapRectI(content, span.rect), clip)) return;
    if (span.GetKind() == StaticSpan::kImage) {
      MeasureImageSpan(static_cast<StaticImageSpan&>(span));
      return;
    }
    auto& text = static_cast<StaticTextSpan&>(span);
    text.measured = true;
    ParseMarkup(text, text.text);
    LayoutTextSpan(text, text.x, text.y);
    // Needs the rectangles from the layout, as only characters inside the clip are loaded.
    PreloadGlyphs(text, content, clip);
  });
}

void StaticTextDecor::PreloadGlyphs(StaticTextSpan& span, const Transform2D& t, const RectI* clip) {
  if (span.elements.empty()) return;
  const FontStyle* style = StyleFor(span.styleKey, kSourceStaticTextDraw, 596);
  for (auto& element : span.elements) {
    if (element->Kind() == kStaticChar) {
      if (style == nullptr || OutsideClip(MapRectI(t, element->rect), clip)) continue;
      // The result is dropped on purpose: the call is made for the cache. Face, size, colour and
      // code must match those in DrawTextSpan, or the glyph would be asked for anew there.
      GlyphCache::Instance().GetGlyph(style->face, static_cast<uint32_t>(style->size), style->color,
                                      static_cast<StaticCharElement*>(element.get())->code);
    } else if (element->Kind() == kStaticImage) {
      auto* img = static_cast<StaticImageElement*>(element.get());
      if (img->picture == nullptr) img->picture = GetImage(img->path);
    }
  }
}

// ---- Focus ----

bool StaticTextDecor::CheckFocus() {
  ScriptHost* host = GetScriptHost();
  // Without a host there is nobody to tell.
  if (host == nullptr) return false;
  int32_t cx = 0, cy = 0;
  GetScriptSystemServices().GetCursorPosition(cx, cy);
  Transform2D t;
  GetGlobalTransform(&t);
  double px = cx, py = cy;
  InverseMapPoint(t, px, py);
  // A transform that cannot be inverted, such as one with scale 0, may give infinite values or
  // NaN, and converting these to int32_t is undefined.
  if (!std::isfinite(px) || !std::isfinite(py)) return false;
  const int32_t ix = static_cast<int32_t>(std::trunc(px));
  const int32_t iy = static_cast<int32_t>(std::trunc(py));
  double ox = 0, oy = 0;
  t.MapPoint(ox, oy);
  for (int32_t band : VisitedBands(oy)) {
    auto it = bands_.find(band);
    if (it == bands_.end()) continue;
    for (const auto& span : *it->second) {
      if (span->GetKind() != StaticSpan::kText) continue;
      const RectI& r = span->rect;
      // Left and top belong to the span, right and bottom do not, so of two adjoining spans only
      // one contains the point. Where spans overlap, the first one found wins and a single event
      // is sent.
      if (r.left <= ix && ix < r.right && r.top <= iy && iy < r.bottom) {
        CommandValue event("OnStaticText_FocusText");
        event.AddInt("data", static_cast<StaticTextSpan&>(*span).data);
        host->SendSystemOrder(event);
        return true;
      }
    }
  }
  return false;
}

int32_t StaticTextDecor::FocusListener::OnMessage(WindowHandle, uint32_t message, WParam, LParam) {
  if (message == kMouseMove) return owner_->CheckFocus() ? 1 : 0;
  // Activation only asks for a check; OnUpdate carries it out. Mouse moves are checked at once.
  if (message == kActivate || message == kActivateApp) owner_->focusCheckPending_ = true;
  return 0;
}

void StaticTextDecor::OnUpdate(int32_t ms) {
  if (extentsGrew_) {
    extentsGrew_ = false;
    // Layout can happen in the middle of painting, so the repaint that larger extents call for is
    // requested here, outside that pass.
    Invalidate();
  }
  if (focusCheckPending_) {
    // In keyboard mode the mouse does not set the focus. The request is dropped then, not kept for
    // later.
    if (!IsKeyboardMode()) CheckFocus();
    focusCheckPending_ = false;
  }
  Surface::OnUpdate(ms);
}

void StaticTextDecor::PropagateTransform(const Transform2D& t) {
  Surface::PropagateTransform(t);
  // A page that moves under a resting mouse may bring another span beneath it without any mouse
  // message.
  if (NeedsRedraw()) focusCheckPending_ = true;
}

void StaticTextDecor::Resume() {
  // The mouse may have moved while the page was suspended.
  focusCheckPending_ = true;
  Surface::Resume();
}

// ---- Life cycle ----

void StaticTextDecor::Setup() {
  // Numbering starts again at RUBY0000, so Setup belongs before spans with readings are laid out.
  rubyCounter = 0;
  hangCount = 0;
  focusCheckPending_ = false;
  Surface::Setup();
  // The listener is a member of the page, so Teardown has to remove it before the page goes away.
  if (ScriptHost* host = GetScriptHost()) host->AddMessageListener(&listener_, 0);
}

void StaticTextDecor::Teardown() {
  // Nothing else: the ruby children stay (they are torn down when the page
  // is disposed or destroyed, which removes them).
  if (ScriptHost* host = GetScriptHost()) host->RemoveMessageListener(&listener_);
}

// Destroying the spans gives their pictures back to the image cache. Extents and styles stay as
// they are.
void StaticTextDecor::Dispose() {
  bands_.clear();
  Surface::Dispose();
}

// The size is that of the content seen so far, not widthLimit and height.
void StaticTextDecor::GetSize(int32_t* width, int32_t* height_out) {
  *width = extentWidth;
  *height_out = extentHeight;
}

void StaticTextDecor::GetContentRect(RectI* r) { *r = RectI(0, 0, extentWidth, extentHeight); }

bool StaticTextDecor::HasVisibleContent(const Transform2D& t) {
  return IsEffectivelyVisible() && ContentTransform(t).IsDrawable();
}

// Reports the whole content rectangle, mapped by the page's own local transform only; t merely
// decides whether there is anything to show.
void StaticTextDecor::ComputeDirtyBounds(const Transform2D& t, const RectI* clip) {
  (void)clip;
  if (!HasVisibleContent(t)) return;
  RectI content;
  GetContentRect(&content);
  Transform2D lo;
  AddPendingBounds(MapOutward(*GetLocalTransformWithOrigin(&lo), content));
}

// ---- Measuring ----

void StaticTextDecor::MeasureText(RectI* out, int32_t x, int32_t y, const std::string& text, int32_t widthLimit,
                                  int32_t height, const FontStyle& style, int32_t rubySize, int32_t rubyOffset,
                                  int32_t wrapIndent, const std::set<std::string>* hangingChars,
                                  const StaticLineRules* lineRules) {
  // Measures on a throwaway page, so that the result comes from the same layout code as the real
  // one. Spacings and indents that are not parameters keep their default values.
  StaticTextDecor temp(0, 0, 0, widthLimit, height, 1);
  temp.lineRules = lineRules;
  temp.rubySize = rubySize;
  temp.rubyOffset = rubyOffset;
  temp.wrapIndent = wrapIndent;
  // Readings are left out of the parse, since laying them out would create child decors just for
  // measuring.
  temp.rubyEnabled = false;
  // The key only links the span below to this style; any value but -1 would do.
  temp.styles[999] = style;
  if (hangingChars != nullptr) {
    temp.hangingEnabled = true;
    temp.hangingChars = *hangingChars;
  }
  StaticTextSpan span;
  span.styleKey = 999;
  temp.ParseMarkup(span, text);
  temp.LayoutTextSpan(span, x, y);
  *out = span.rect;
}

void StaticTextDecor::MeasureImage(RectI* out, int32_t x, int32_t y, const Path& path) {
  PixelBuffer* picture = GetImageCache().Get(path, true, 1000);
  int32_t w = 0, h = 0;
  if (picture == nullptr) {
    ShowLoadError(kSourceStaticTextDraw, 702, 0);
  } else {
    picture->GetSize(w, h);
    // Balances the Get above, as only the size is needed. A missing picture has nothing to release
    // and gives an empty rectangle at x, y.
    GetImageCache().Release(path);
  }
  *out = RectI(x, y, x + w, y + h);
}
