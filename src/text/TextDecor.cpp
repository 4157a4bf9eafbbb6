/*
 * Turns a marked-up string into a decor that types itself out. Rebuild parses the markup into
 * elements_, lets the pen place a box for each character and picture, aligns lines or columns, and
 * works out the typing time. After that OnUpdate advances clock_, TypingTick turns it into an age
 * per element, and RenderUpTo makes the pictures of the elements reached. Paint and HitTestSelf
 * read those ages, boxes and pictures in the way state_ selects. Pictures are held per character
 * or in the one surface_, which EnsureSurface can make late. elements_, styleOf_ and ages_ share
 * one index, so they must be rebuilt and cleared together.
 */
#include "text/TextDecor.h"

#include <algorithm>
#include <cmath>

#include "app/settings/SystemConfig.h"
#include "core/Error.h"
#include "decor/Control.h"
#include "core/RectD.h"
#include "core/String.h"
#include "decor/DecorConstruction.h"
#include "decor/ImageEffectOperation.h"
#include "graphics/kernels/Draw.h"
#include "sound/SoundManager.h"
#include "sound/SoundSettings.h"
#include "graphics/kernels/BlendMode.h"
#include "text/GlyphPictures.h"
#include "text/TextGeometry.h"
#include "text/TextRasterizer.h"
#include "text/TextErrors.h"

// core/Curves.h (its CurvePoint clashes with the drawing interface's).
bool EllipseContainsPoint(const RectD& rect, double x, double y);

namespace {

using textgeometry::Composed;
using textgeometry::Translation;
using textgeometry::MapBounds;
using textgeometry::Unite;

// Numbers start at 1. Constructor and copy constructor both draw a new one, and EffectSeed mixes
// it in, so two texts with equal clocks still pass different input to CharEffectSeed.
uint32_t NextSerial() {
  static uint32_t serial = 0;
  return ++serial;
}

// Characters and pictures are the kinds that own a box; the other kinds steer the style, the pen,
// the clock or the ruby children.
bool IsVisual(const MarkupElement* e) { return e->Kind() == kMarkupChar || e->Kind() == kMarkupImage; }

// The cast is unchecked: call it only for an element that IsVisual, or a test of Kind, has
// accepted.
VisualElement* AsVisual(MarkupElement* e) { return static_cast<VisualElement*>(e); }
const VisualElement* AsVisual(const MarkupElement* e) { return static_cast<const VisualElement*>(e); }

}  // namespace

// Only settings are stored here; parsing and layout wait for Setup. The width and height are those
// of the layout box, not of the picture, whose size comes from the laid-out text and is at most
// widened to this box.
TextDecor::TextDecor(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height, const std::string& text)
    : Surface(x, y, depth, 1, false), text_(text), serial_(NextSerial()) {
  layout_.width = width;
  layout_.height = height;
  layout_.style.size = 24;
  layout_.style.color = 0xFF000000u;
  layout_.style.face = "M";
  layout_.style.effect = 1;
  layout_.style.interval = 0;
  layout_.style.speed = 0;
}

// Copies the settings but not the results of a build: elements, pictures, pen, clock, running
// effect and the entry in the shared value's list stay with the source. The copy therefore has to
// be set up itself before it can show anything.
TextDecor::TextDecor(const TextDecor& o)
    : Surface(o),
      text_(o.text_),
      layout_(o.layout_),
      reportEnd_(o.reportEnd_),
      id_(o.id_),
      voice_(o.voice_),
      logBracket_(o.logBracket_),
      voiceFlow_(o.voiceFlow_),
      voiceVolume_(o.voiceVolume_),
      voicePan_(o.voicePan_),
      voiceFrequency_(o.voiceFrequency_),
      serial_(NextSerial()) {}

TextDecor::~TextDecor() {
  // A decor deleted while still set up leaves the shared value's list.
  if (shared_ != nullptr) shared_->Remove(this);
  // The decor owns its running effect, a clone made in ApplyOperation. Here it is dropped without
  // being applied, unlike in Dispose.
  delete effect_;
  effect_ = nullptr;
}

ScriptHost* TextDecor::Host() { return GetScriptHost(); }

// ---- Settings ----

void TextDecor::SetText(const std::string& text) {
  // An equal text returns early, so setting the same string again does not restart a typing in
  // progress.
  if (text == text_) return;
  text_ = text;
  // Before the first build only the string is kept, and Setup lays it out. On a built text Rebuild
  // leaves the state hidden, so the new text shows once typing or TypeOut is started again.
  if (built_) {
    BeginChange();
    Rebuild();
    InvalidateTree();
  }
}

// Only stores the box; a text that is already laid out keeps its boxes until the next Rebuild.
void TextDecor::SetSize(int32_t width, int32_t height) {
  layout_.width = width;
  layout_.height = height;
}

void TextDecor::SetBaseSize(int32_t v) { layout_.SetBaseSize(v); }

void TextDecor::SetBaseSpeed(int32_t v) { layout_.SetBaseSpeed(v); }

void TextDecor::SetBaseInterval(int32_t v) { layout_.SetBaseInterval(v); }

// The id also acts as a switch: while it is empty, ReportTextEnd writes no log entry and OnEnter
// plays no voice. The flow code is narrowed to eight bits.
void TextDecor::SetLogAndVoice(const std::string& id, const Path& voice, int32_t logBracket, int32_t voiceFlow,
                               float volume, float pan, float frequency) {
  id_ = id;
  voice_ = voice;
  logBracket_ = logBracket;
  voiceFlow_ = static_cast<uint8_t>(voiceFlow);
  voiceVolume_ = volume;
  voicePan_ = pan;
  voiceFrequency_ = frequency;
}

// ---- Parsing ----

MarkupSettings TextDecor::ParseSettings() const { return layout_.Markup(GetOwnerMode()); }

// The byte limit is tested before parsing and the character limit after it, because the count is
// known only once the parser has run. The parser starts from the decor's own style, which markup
// then changes from element to element.
void TextDecor::ParseMarkup(MarkupList& out) {
  // The message windows' limits (text/TextErrors.h), before anything is
  // laid out or drawn.
  if (text_.size() > kMaxTextMarkupBytes) ReportTextTooLong(kSourceTextDecorLayout);
  MarkupParser parser(MarkupDialect::kText, ParseSettings());
  parser.running = layout_.style;
  parser.Parse(text_, out, layout_.initialWait, true);
  if (parser.charCount > kMaxTextChars) ReportTextTooLong(kSourceTextDecorLayout);
  charCount_ = parser.charCount;
}

// Parses into a list that is thrown away and puts charCount_ back, so the laid-out elements stay
// as they are and only the side effects of parsing remain, such as the reports of a text that is
// too long.
void TextDecor::Reparse() {
  MarkupList scratch;
  const int32_t count = charCount_;
  ParseMarkup(scratch);
  charCount_ = count;
}

std::string TextDecor::EscapeText(const std::string& text) { return EscapeMarkupText(text); }

// Works from the parsed elements and not from text_, so it gives the text's content only after
// Rebuild has run.
std::string TextDecor::ToMarkup(bool withBreaks) const {
  return WrapLogBracket(MarkupToText(elements_, 0, elements_.size(), withBreaks), logBracket_);
}

// These lists go together because they refer to each other: styleOf_ can point into style elements
// owned by elements_, and byTop_ holds indices into elements_.
void TextDecor::ClearElements() {
  elements_.clear();
  styleOf_.clear();
  ages_.clear();
  rubyChildren_.clear();
  byTop_.clear();
}

// ---- Rebuild and layout ----

int32_t TextDecor::Rebuild() {
  // An index of -1 means that no element has been rendered or reached yet. renderedIndex_ is the
  // last element whose picture was made, reachedIndex_ the last one the typing clock has come to.
  renderedIndex_ = reachedIndex_ = markedIndex_ = -1;
  allRendered_ = 0;
  surfaceWidth_ = surfaceHeight_ = 0;
  state_ = kTextHidden;
  clock_ = 0;
  charCount_ = 0;
  // This also drops the plain pointers in rubyChildren_ before the children they point to are
  // deleted.
  ClearElements();
  // The ruby children of an earlier layout make way for the new ones.
  DeleteMatching("RUBY*");
  ParseMarkup(elements_);

  ScriptHost* host = Host();
  // Without a script host the speed factor is 1.
  factor_ = static_cast<float>((host != nullptr ? host->GetTextSpeed() : 1.0) * layout_.timeScale);
  // Quality 4 leaves the choice to the system setting, giving 3 with anti-aliased text on and 1
  // with it off; other values pass through unchanged.
  drawQuality_ = layout_.quality == 4 ? (GetSystemConfig().IsAntiText() ? 3 : 1) : layout_.quality;

  // The order matters: Layout gives the boxes and the pen's end, alignment moves both, and the
  // typing time needs styleOf_ and the boxes that these steps leave behind.
  Layout();
  if (layout_.horizontal) {
    AlignHorizontal();
  } else {
    AlignVertical();
  }
  duration_ = ComputeTypingDuration();
  // An age of -1 marks an element that typing has not reached; CharTransform refuses such an
  // element.
  ages_.assign(elements_.size(), -1);

  // The old picture has to go first, since EnsureSurface returns at once when a surface exists,
  // and built_ has to be set before it is called, since it refuses an unbuilt text.
  surface_.Release();
  built_ = 1;
  // Characters that stand apart inside the text's box are drawn from their
  // shared pictures; the one picture of the whole text is made only when a
  // drawing needs it (see EnsureSurface).
  byGlyphs_ = CanDrawByGlyphs() ? 1 : 0;
  byTop_.clear();
  maxCharHeight_ = 0;
  if (byGlyphs_) {
    for (size_t i = 0; i < elements_.size(); ++i) {
      if (elements_[i]->Kind() != kMarkupChar) continue;
      const RectI& b = AsVisual(elements_[i].get())->box;
      if (b.IsEmpty()) continue;
      // byTop_ lists the characters with a non-empty box. Sorted by top, and with the greatest
      // height beside it, it lets Paint find the visible rows by binary search instead of walking
      // the whole text.
      byTop_.push_back(static_cast<int32_t>(i));
      maxCharHeight_ = std::max(maxCharHeight_, b.Height());
    }
    std::stable_sort(byTop_.begin(), byTop_.end(), [&](int32_t a, int32_t b) {
      return AsVisual(elements_[static_cast<size_t>(a)].get())->box.top <
             AsVisual(elements_[static_cast<size_t>(b)].get())->box.top;
    });
  } else {
    // With a picture element, overlapping boxes or a box outside the text, single glyph pictures
    // will not do, so the one picture is made now and later elements are drawn straight into it.
    EnsureSurface();
  }
  return 0;
}

// Answers whether separate glyph pictures give the same result as one picture. A picture element,
// a box that leaves the surface or two overlapping boxes rule it out; empty boxes are ignored
// because they draw nothing.
bool TextDecor::CanDrawByGlyphs() const {
  if (surfaceWidth_ <= 0 || surfaceHeight_ <= 0) return false;
  std::vector<RectI> boxes;
  for (const auto& e : elements_) {
    if (e->Kind() == kMarkupImage) return false;
    if (e->Kind() != kMarkupChar) continue;
    const RectI& b = AsVisual(e.get())->box;
    if (b.IsEmpty()) continue;
    if (b.left < 0 || b.top < 0 || b.right > surfaceWidth_ || b.bottom > surfaceHeight_) return false;
    boxes.push_back(b);
  }
  // No two boxes overlap: in the one picture a later character would draw
  // over (or read) an earlier one.
  std::sort(boxes.begin(), boxes.end(),
            [](const RectI& a, const RectI& b) { return a.top != b.top ? a.top < b.top : a.left < b.left; });
  // As the boxes are sorted by top, the inner loop can stop at the first one that starts at or
  // below the bottom of box i. Edges that merely touch do not count: a box over rows 0 to 24 and
  // one with top 24 are apart, since 24 < 24 is false.
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size() && boxes[j].top < boxes[i].bottom; ++j)
      if (boxes[j].left < boxes[i].right && boxes[i].left < boxes[j].right) return false;
  return true;
}

// Returns false when there is nothing to draw on, and callers then skip their drawing. The surface
// starts out transparent, with its alpha switched on.
bool TextDecor::EnsureSurface() {
  if (surface_.IsCreated()) return true;
  // Only a built text has one (Dispose lets it go with the elements).
  if (!built_ || surfaceWidth_ <= 0 || surfaceHeight_ <= 0) return false;
  surface_.SetUseGdi(false);
  if (surface_.CreateSurface(surfaceWidth_, surfaceHeight_) != 0) return false;
  surface_.Fill(0);
  surface_.SetHasAlpha(true);
  // Replays the elements rendered so far, so a picture first needed in the middle of typing
  // already holds the earlier characters. Later ones are added by RenderElement.
  for (int32_t i = 0; i <= renderedIndex_ && i < static_cast<int32_t>(elements_.size()); ++i)
    DrawIntoSurface(static_cast<size_t>(i));
  return true;
}

// Asking for the surface creates it even for a text drawn by glyphs. The result of EnsureSurface
// is not passed on, so a caller can receive an uncreated buffer, as for a text of size zero.
const PixelBuffer& TextDecor::GetSurface() {
  EnsureSurface();
  return surface_;
}

// Takes a point in the pixels of the whole text and returns 0, fully transparent, outside it.
// Without a surface it reads the glyph pictures, so a hit test does not force the large picture
// into being.
uint32_t TextDecor::TextPixel(int32_t x, int32_t y) {
  if (!DrawsFromGlyphs() || surface_.IsCreated()) {
    if (!EnsureSurface() || x < 0 || y < 0 || x >= surface_.Width() || y >= surface_.Height()) return 0;
    return surface_.GetPixel(x, y);
  }
  // The boxes do not overlap: the one that holds the point has its pixel.
  for (int32_t i = 0; i <= renderedIndex_ && i < static_cast<int32_t>(elements_.size()); ++i) {
    if (elements_[i]->Kind() != kMarkupChar) continue;
    const auto* c = static_cast<const CharElement*>(elements_[i].get());
    const RectI& b = c->box;
    // Right and bottom edges are exclusive, so a point on the border of two touching boxes belongs
    // to just one of them.
    if (x < b.left || y < b.top || x >= b.right || y >= b.bottom) continue;
    return c->glyph != nullptr ? c->glyph->GetPixel(x - b.left, y - b.top) : 0;
  }
  return 0;
}

bool TextDecor::DrawsByGlyph(const Transform2D& tr) const {
  // Single glyph pictures serve only normal blending. The colour must be white in its lower 24
  // bits or have a zero top byte: 0x00FF0000 passes, while 0xFFFF0000 sends the drawing to the one
  // picture.
  if (!DrawsFromGlyphs() || GetBlend() != kBlendNormal) return false;
  const uint32_t colour = GetColor();
  if ((colour & 0xFFFFFFu) != 0xFFFFFFu && (colour >> 24) != 0) return false;
  // Only whole-pixel moves place a character's pixels exactly where the one
  // picture would.
  return tr.IsTranslateOnly() && tr.TranslateX() == std::floor(tr.TranslateX()) &&
         tr.TranslateY() == std::floor(tr.TranslateY());
}

LinePenSettings TextDecor::PenSettings() const { return layout_.Pen(); }

// Walks the elements once with the pen. Characters and pictures receive boxes, while breaks,
// spaces, waits and ruby marks only change the pen's state or create children.
void TextDecor::Layout() {
  TextRasterizer rasterizer;
  const LinePenSettings pen = PenSettings();
  const bool h = pen.horizontal;
  pen_.Reset(pen);
  rubyCounter_ = 0;
  // Styles are kept as pointers, not copies. Elements before the first style element point at
  // layout_.style itself, later ones at the style inside a StyleElement, so the pointers last only
  // as long as elements_ is left alone.
  layoutStyle_ = &layout_.style;
  styleOf_.assign(elements_.size(), &layout_.style);
  for (size_t i = 0; i < elements_.size(); ++i) {
    MarkupElement* e = elements_[i].get();
    // A style element applies from itself onward, so the current style is switched before styleOf_
    // is filled for this index.
    if (e->Kind() == kMarkupStyle) layoutStyle_ = &static_cast<StyleElement*>(e)->style;
    styleOf_[i] = layoutStyle_;
    switch (e->Kind()) {
      case kMarkupChar: {
        auto* c = static_cast<CharElement*>(e);
        int32_t ox = 0, oy = 0, w = 0, hh = 0, bw = 0, bh = 0;
        // The pen advances by the last measured pair, bw and bh; the offsets and the first size
        // pair are not used here. Ascent and descent are stored in the element, and the base-line
        // alignment reads the ascent.
        rasterizer.MeasureChar(*layoutStyle_, c->code, h, ox, oy, w, hh, bw, bh, c->ascent, c->descent);
        c->box = pen_.Place(pen, bw, bh, layoutStyle_->interval);
        break;
      }
      case kMarkupImage: {
        auto* img = static_cast<ImageElement*>(e);
        img->picture = std::make_unique<PixelBuffer>();
        if (img->picture->Load(img->path) != 0) ReportInternalError(kSourceTextDecorLayout, 68);
        int32_t w = 0, hh = 0;
        img->picture->GetSize(w, hh);
        // A picture stands on the base line with its whole height, so its descent is 0.
        img->ascent = hh;
        img->descent = 0;
        img->box = pen_.Place(pen, w, hh, layoutStyle_->interval);
        break;
      }
      case kMarkupBreak: pen_.NewLine(pen, false); break;
      case kMarkupSpace: pen_.Space(pen, static_cast<SpaceElement*>(e)->size); break;
      case kMarkupWait: pen_.Wait(static_cast<WaitElement*>(e)->ms); break;
      case kMarkupRuby: BeginRuby(*static_cast<RubyElement*>(e)); break;
      case kMarkupRubyEnd: EndRuby(); break;
      default: break;
    }
  }
  // The surface starts at the extent the pen reached; the alignment that follows can enlarge it
  // but never shrinks it.
  surfaceWidth_ = pen_.extentRight;
  surfaceHeight_ = pen_.extentBottom;
}

// Children are named by a running number, RUBY0000, then RUBY0001, and so on. The name is stored
// in the element so that typing can find the child later, and its prefix is what the messages to
// "RUBY*" match.
void TextDecor::BeginRuby(RubyElement& e) {
  if (!pen_.BeginRuby(e.text, FormatString("RUBY%04d", rubyCounter_))) ReportInternalError(kSourceTextDecorLayout, 249);
  ++rubyCounter_;
  e.childName = pen_.ruby.name;
}

// The child is made at the end mark because its place depends on the span of the base text, which
// the pen knows only now. An empty reading creates no child, and the later lookups by name accept
// that.
void TextDecor::EndRuby() {
  if (!pen_.EndRuby()) ReportInternalError(kSourceTextDecorLayout, 268);
  const LinePen::RubyGroup& ruby = pen_.ruby;
  const int32_t n = CountSjisChars(ruby.text);
  if (n == 0) return;
  if (layout_.rubySize < 1) ReportInternalError(kSourceTextDecorLayout, 281);

  // The reading takes over the current font but has its own size and face. It is measured in this
  // font first, because PlaceRuby needs the width and height.
  FontStyle font = *layoutStyle_;
  font.size = layout_.rubySize;
  font.face = "G";
  int32_t rw = 0, rh = 0;
  TextRasterizer().MeasureString(font, layout_.horizontal != 0, ruby.text, rw, rh);
  const RubyPlacement p = pen_.PlaceRuby(PenSettings(), n, rw, rh, layout_.rubySize, layout_.rubyOffset,
                                         static_cast<int32_t>(layoutStyle_->interval));

  auto* child = new TextDecor(p.x, p.y, 0, p.width, p.height, ruby.text);
  child->SetTimeScale(layout_.timeScale);
  // With this off the host receives no begin, end or removal call for the reading and hears only
  // of the text that owns it.
  child->SetReportEnd(false);
  child->SetFixedWidth(false);
  // One of the two alignments spreads the characters along the line and the other centres them
  // across it; the writing direction decides which does which, so both are set.
  child->SetVAlign(kAlignJustFit);
  child->SetHAlign(kAlignJustFit);
  TextStyle childStyle;
  static_cast<FontStyle&>(childStyle) = font;
  childStyle.effect = kEffectNormal;
  childStyle.interval = static_cast<uint32_t>(p.interval);
  childStyle.speed = 0;
  childStyle.sound = Path();
  child->SetStyle(childStyle);
  child->SetFace("G");
  child->SetInitialWait(p.initialWait);
  child->SetInterval(p.interval);
  child->SetSpeed(p.interval);
  child->SetFontSize(layout_.rubySize);
  child->SetBlend(GetBlend());
  child->SetSampling(GetSampling());
  child->SetHorizontal(layout_.horizontal != 0);
  child->SetOwnerMode(GetOwnerMode());
  AttachAt(ruby.name, child);
  // Setup comes last because it runs the child's Rebuild, which reads the settings made above.
  child->Setup();
  // Next to the child stands the start of its line, the y for horizontal and the x for vertical
  // text. The alignment compares it with a line's top or a column's left to move the reading along
  // with its base. The pointer is only borrowed from the child list.
  rubyChildren_.push_back(RubyChild{child, layout_.horizontal ? ruby.startY : ruby.startX});
}

// Lines of horizontal text: consecutive characters and pictures with the
// same top.
void TextDecor::AlignHorizontal() {
  const int32_t textWidth = surfaceWidth_;
  int32_t widen = 0;
  // The layout box, when wider than the text, widens the surface (a ruby
  // child spreads its reading over the width it was given this way).
  if (layout_.width > textWidth) {
    widen = layout_.width - textWidth;
    surfaceWidth_ = layout_.width;
  }
  std::vector<size_t> items;
  // Aligns the line collected in items and empties the list. The items still share one top when it
  // starts, so the first item's top stands for the line.
  auto flush = [&]() {
    if (items.empty()) return;
    const int32_t lineTop = AsVisual(elements_[items[0]].get())->box.top;
    int32_t lineH = 0, asc = 0, rightEnd = 0;
    for (size_t i : items) {
      const VisualElement* v = AsVisual(elements_[i].get());
      lineH = std::max(lineH, v->box.Height());
      asc = std::max(asc, v->ascent);
      rightEnd = std::max(rightEnd, v->box.right);
    }
    for (size_t i : items) {
      VisualElement* v = AsVisual(elements_[i].get());
      const int32_t ih = v->box.Height();
      int32_t top = lineTop;
      switch (layout_.vAlign) {
        case kAlignMiddle:
        case kAlignJustFit: top = lineTop + (lineH - ih) / 2; break;
        case kAlignBaseLine: top = lineTop - v->ascent + asc; break;
        case kAlignBottom: top = lineTop + lineH - ih; break;
        default: break;
      }
      // Keeps the item between the top and bottom of its line, which the base-line sum alone does
      // not ensure.
      top = std::max(lineTop, std::min(top, lineTop + lineH - ih));
      v->box.top = top;
      v->box.bottom = top + ih;
    }
    // The free room to the right of this line. With a text 200 wide, a layout box of 300 and a
    // line ending at 150, it is 200 - 150 + 100 = 150, and centring shifts the line by 75. Without
    // a wider box, lines are aligned against the longest one.
    const int32_t space = textWidth - rightEnd + widen;
    // The pen's end point lies on one line only. It moves along with that line, so that the
    // position reported to the host still follows the last character.
    const bool endOnLine = pen_.endY == lineTop;
    auto shiftAll = [&](int32_t dx) {
      for (size_t i : items) {
        VisualElement* v = AsVisual(elements_[i].get());
        v->box.left += dx;
        v->box.right += dx;
      }
      for (const RubyChild& r : rubyChildren_) {
        if (r.line != lineTop) continue;
        double x = 0, y = 0;
        r.child->GetPosition(x, y);
        r.child->SetPosition(x + dx, y);
      }
      if (endOnLine) pen_.endX += dx;
    };
    if (layout_.hAlign == kAlignCenter) {
      shiftAll(space / 2);
    } else if (layout_.hAlign == kAlignRight) {
      shiftAll(space);
    } else if (layout_.hAlign == kAlignJustFit) {
      // A single item is centred on its own, since the division by items.size() - 1 below would be
      // a division by zero. With 76 free and a left of 0, an item 24 wide goes to 38.
      if (items.size() == 1) {
        VisualElement* v = AsVisual(elements_[items[0]].get());
        const int32_t dx = space / 2 - v->box.left;
        v->box.left += dx;
        v->box.right += dx;
        if (endOnLine) pen_.endX += dx;
      } else if (space >= 1) {
        const double gap = static_cast<double>(space) / static_cast<double>(items.size() - 1);
        // The position is kept as a fraction and cut only for each box, so rounding losses do not
        // add up along the line.
        double pos = 0.0;
        int32_t lastDx = 0;
        for (size_t i : items) {
          VisualElement* v = AsVisual(elements_[i].get());
          const int32_t w = v->box.Width();
          const int32_t left = static_cast<int32_t>(pos);
          lastDx = left - v->box.left;
          v->box.left = left;
          v->box.right = left + w;
          pos += w + layout_.charSpace + gap;
        }
        if (endOnLine) pen_.endX += lastDx;
      }
    }
    // Shifting and spreading can push boxes past the old extent, so the surface grows to hold
    // them.
    for (size_t i : items) {
      const VisualElement* v = AsVisual(elements_[i].get());
      surfaceWidth_ = std::max(surfaceWidth_, v->box.right);
      surfaceHeight_ = std::max(surfaceHeight_, v->box.bottom);
    }
    items.clear();
  };
  int32_t currentTop = 0;
  for (size_t i = 0; i < elements_.size(); ++i) {
    if (!IsVisual(elements_[i].get())) continue;
    // The top is read before flush runs and compared with the saved currentTop, because flush
    // changes the tops of the items collected so far. Elements without a box do not end a line.
    const int32_t top = AsVisual(elements_[i].get())->box.top;
    if (!items.empty() && top != currentTop) flush();
    currentTop = top;
    items.push_back(i);
  }
  // The last line has no following item to trigger its flush.
  flush();
}

// Columns of vertical text: consecutive items with the same left; then the
// whole picture is mirrored so that columns run from right to left.
void TextDecor::AlignVertical() {
  // The same procedure as for horizontal text with the axes exchanged. Until the mirroring at the
  // end, columns run from left to right, and comparisons with a column's left use those unmirrored
  // values.
  const int32_t textHeight = surfaceHeight_;
  int32_t widen = 0;
  if (layout_.height > textHeight) {
    widen = layout_.height - textHeight;
    surfaceHeight_ = layout_.height;
  }
  std::vector<size_t> items;
  auto flush = [&]() {
    if (items.empty()) return;
    const int32_t colX = AsVisual(elements_[items[0]].get())->box.left;
    int32_t colW = 0, bottomEnd = 0;
    for (size_t i : items) {
      const VisualElement* v = AsVisual(elements_[i].get());
      colW = std::max(colW, v->box.Width());
      bottomEnd = std::max(bottomEnd, v->box.bottom);
    }
    const int32_t space = textHeight - bottomEnd + widen;
    const bool endOnColumn = pen_.endX == colX;
    auto shiftAll = [&](int32_t dy) {
      for (size_t i : items) {
        VisualElement* v = AsVisual(elements_[i].get());
        v->box.top += dy;
        v->box.bottom += dy;
      }
      for (const RubyChild& r : rubyChildren_) {
        if (r.line != colX) continue;
        double x = 0, y = 0;
        r.child->GetPosition(x, y);
        r.child->SetPosition(x, y + dy);
      }
      if (endOnColumn) pen_.endY += dy;
    };
    if (layout_.vAlign == kAlignMiddle) {
      shiftAll(space / 2);
    } else if (layout_.vAlign == kAlignBottom) {
      shiftAll(space);
    } else if (layout_.vAlign == kAlignJustFit) {
      if (items.size() == 1) {
        VisualElement* v = AsVisual(elements_[items[0]].get());
        const int32_t dy = space / 2 - v->box.top;
        v->box.top += dy;
        v->box.bottom += dy;
        if (endOnColumn) pen_.endY += dy;
      } else if (space >= 1) {
        // The spreading runs down the column, starting at 0. As in horizontal text, the fraction
        // stays in pos and only the box is cut to a whole pixel.
        const double gap = static_cast<double>(space) / static_cast<double>(items.size() - 1);
        double pos = 0.0;
        int32_t lastDy = 0;
        for (size_t i : items) {
          VisualElement* v = AsVisual(elements_[i].get());
          const int32_t hh = v->box.Height();
          const int32_t top = static_cast<int32_t>(pos);
          lastDy = top - v->box.top;
          v->box.top = top;
          v->box.bottom = top + hh;
          pos += hh + layout_.charSpace + gap;
        }
        if (endOnColumn) pen_.endY += lastDy;
      }
    }
    for (size_t i : items) {
      VisualElement* v = AsVisual(elements_[i].get());
      const int32_t iw = v->box.Width();
      int32_t left = colX;
      // Left and right look exchanged because the mirroring still follows. On a surface 100 wide,
      // an item 16 wide in the column 0 to 24 is put at 8 to 24 for left, which mirrors to 76 to
      // 92, the left edge of the column now at 76 to 100.
      switch (layout_.hAlign) {
        case kAlignLeft: left = colX + colW - iw; break;
        case kAlignRight: left = colX; break;
        default: left = colX + (colW - iw) / 2; break;
      }
      left = std::max(left, colX);
      v->box.left = left;
      v->box.right = left + iw;
      surfaceWidth_ = std::max(surfaceWidth_, v->box.right);
      surfaceHeight_ = std::max(surfaceHeight_, v->box.bottom);
    }
    items.clear();
  };
  int32_t currentLeft = 0;
  for (size_t i = 0; i < elements_.size(); ++i) {
    if (!IsVisual(elements_[i].get())) continue;
    const int32_t left = AsVisual(elements_[i].get())->box.left;
    if (!items.empty() && left != currentLeft) flush();
    currentLeft = left;
    items.push_back(i);
  }
  flush();
  // Mirror: the first column stands at the right.
  const int32_t w = surfaceWidth_;
  for (auto& e : elements_) {
    if (!IsVisual(e.get())) continue;
    VisualElement* v = AsVisual(e.get());
    // The old left is saved because the next line overwrites it. A box from l to r becomes w - r
    // to w - l and keeps its width.
    const int32_t l = v->box.left;
    v->box.left = w - v->box.right;
    v->box.right = w - l;
  }
  for (const RubyChild& r : rubyChildren_) {
    double x = 0, y = 0;
    r.child->GetPosition(x, y);
    r.child->SetPosition(w - x, y);
  }
  // The end point is mirrored last, since flush compares pen_.endX with unmirrored columns.
  pen_.endX = w - pen_.endX;
}

// ---- Typing ----

int32_t TextDecor::ComputeTypingDuration() {
  // total is the time at which the next element starts, tail the effect time still outstanding
  // beyond it. Three characters at interval 100 with an effect of 250 give a total of 300 and a
  // tail of 150, so 450: the third starts at 200 and runs for 250.
  int64_t total = 0, tail = 0;
  for (size_t i = 0; i < elements_.size(); ++i) {
    const MarkupElement* e = elements_[i].get();
    const TextStyle& s = *styleOf_[i];
    if (IsVisual(e)) {
      Transform2D scratch;
      // Called only for the length it returns; the transform it fills is thrown away.
      const int32_t full =
          ApplyCharEffect(s.effect, 0, s.speed, factor_, AsVisual(e)->box, s.size, EffectSeed(), scratch);
      tail = std::max<int64_t>(tail, full);
      // The step is cut to whole milliseconds per element, just as TypingTick does, so both agree
      // on when an element starts. Ten characters at interval 15 and factor 0.5 take 70, not 75.
      const int64_t step = static_cast<int64_t>(std::trunc(static_cast<double>(s.interval) * factor_));
      total += step;
      tail -= step;
    } else if (e->Kind() == kMarkupWait) {
      const int64_t w =
          static_cast<int64_t>(std::trunc(static_cast<double>(static_cast<const WaitElement*>(e)->ms) * factor_));
      total += w;
      tail -= w;
    }
  }
  const int64_t result = tail > 0 ? total + tail : total;
  // The sum is made in 64 bits and capped, because long waits or a large factor could exceed the
  // 32-bit duration.
  return static_cast<int32_t>(std::min<int64_t>(result, INT32_MAX));
}

// The seed depends on the clock and not on the element, so bounds, painting and hit test get the
// same seed until the clock moves on.
uint32_t TextDecor::EffectSeed() const { return CharEffectSeed(serial_, static_cast<uint32_t>(clock_)); }

// Typing sounds use channel 0 of the sound effects, so a new one cuts off the one before. A
// missing host, manager or channel just means silence.
void TextDecor::PlayTypingSound(const Path& path, bool loadAlways) {
  ScriptHost* host = Host();
  if (host == nullptr || path.Empty() || !SoundAvailable) return;
  SoundManager* manager = host->GetSoundManager();
  if (manager == nullptr) return;
  SoundChannelGroup& se = manager->SE();
  if (!se.HasChannel(0)) se.CreateChannel(0);
  SoundChannel* channel = se.FindChannel(0);
  if (channel == nullptr) return;
  // The sound of a style repeats with each character, so it is loaded again only if the channel
  // holds another file. A sound element passes loadAlways and loads in every case.
  if (loadAlways || !SoundPathEquals(channel->GetHandle().GetPath(), path)) se.Load(0, path);
  se.StopChannel(0);
  se.Play(0, false, 1.0f, 0.0f, 1.0f);
}

// ms is the time since typing came to the ruby mark, handed on so that a long frame does not delay
// the reading. A name without a child, as left by an empty reading, is passed over.
void TextDecor::ShowRubyChild(const std::string& name, int32_t ms) {
  Decor* d = FindChild(name);
  if (d == nullptr) return;
  d->SetVisible(true, false);
  d->OnEnter(ms);
  d->Update(0);
}

// Starts from the first element on each call and uses up the clock as it goes. With clock 250 and
// interval 100 the characters get the ages 250, 150 and 50, and the fourth is not reached because
// t is then -50. With a speed factor of 0 no time is used up, so the whole text is reached at
// once.
void TextDecor::TypingTick() {
  int64_t t = clock_;
  for (size_t i = 0; i < elements_.size() && t >= 0; ++i) {
    MarkupElement* e = elements_[i].get();
    // True only when an element is first reached, so its sound or reading starts once although the
    // loop passes it again on later ticks.
    const bool first = static_cast<int32_t>(i) > reachedIndex_;
    const TextStyle& s = *styleOf_[i];
    switch (e->Kind()) {
      case kMarkupChar:
      case kMarkupImage:
        if (first) PlayTypingSound(s.sound, false);
        ages_[i] = static_cast<int32_t>(std::min<int64_t>(t, INT32_MAX));
        t -= static_cast<int64_t>(std::trunc(static_cast<double>(s.interval) * factor_));
        break;
      case kMarkupWait:
        t -= static_cast<int64_t>(std::trunc(static_cast<double>(static_cast<WaitElement*>(e)->ms) * factor_));
        break;
      case kMarkupSound:
        if (first) PlayTypingSound(static_cast<SoundElement*>(e)->path, true);
        break;
      case kMarkupRuby:
        if (first) ShowRubyChild(static_cast<RubyElement*>(e)->childName, static_cast<int32_t>(t));
        break;
      default: break;
    }
    if (first) reachedIndex_ = static_cast<int32_t>(i);
  }
}

void TextDecor::RenderElement(size_t index) {
  MarkupElement* e = elements_[index].get();
  if (byGlyphs_ && e->Kind() == kMarkupChar) {
    auto* c = static_cast<CharElement*>(e);
    const int32_t w = c->box.Width(), h = c->box.Height();
    if (w > 0 && h > 0) {
      // Drawn alone into its box, the character has the pixels the one
      // picture would have there (the boxes do not overlap).
      const TextStyle& style = *styleOf_[index];
      const bool horizontal = layout_.horizontal;
      const int32_t quality = drawQuality_;
      const uint16_t code = c->code;
      // The key carries what the drawing below depends on: style, code, size, quality and
      // direction. Whatever else comes to affect the drawing has to enter the key too, or texts
      // would share a wrong picture.
      c->glyph = GlyphPictures::Instance().Get(
          MakeGlyphPictureKey(style, code, w, h, quality, horizontal), [&]() -> std::unique_ptr<PixelBuffer> {
            auto made = std::make_unique<PixelBuffer>();
            made->SetUseGdi(false);
            // Without a surface the maker returns null; drawing and pixel lookup treat a missing
            // glyph picture as nothing to show.
            if (made->CreateSurface(w, h) != 0) return nullptr;
            made->Fill(0);
            made->SetHasAlpha(true);
            TextRasterizer().Draw(quality, *made, code, RectI(0, 0, w, h), style, horizontal);
            return made;
          });
    }
  }
  // Runs for glyph texts as well, because GetSurface or an unsuitable transform may already have
  // made the one picture, which then has to keep up.
  DrawIntoSurface(index);
}

void TextDecor::DrawIntoSurface(size_t index) {
  MarkupElement* e = elements_[index].get();
  // Without a surface there is nothing to do: EnsureSurface replays the rendered elements when it
  // makes one.
  if (!surface_.IsCreated()) return;
  if (e->Kind() == kMarkupChar) {
    auto* c = static_cast<CharElement*>(e);
    TextRasterizer().Draw(drawQuality_, surface_, c->code, c->box, *styleOf_[index], layout_.horizontal != 0);
  } else if (e->Kind() == kMarkupImage) {
    auto* img = static_cast<ImageElement*>(e);
    if (img->picture == nullptr || !img->picture->IsCreated()) return;
    const bool alpha = img->picture->HasAlpha();
    const RectI& b = img->box;
    for (int32_t y = 0; y < img->picture->Height(); ++y) {
      const int32_t dy = b.top + y;
      if (dy < 0 || dy >= surface_.Height()) continue;
      const uint32_t* src = img->picture->Row(y);
      uint32_t* dst = surface_.Row(dy);
      for (int32_t x = 0; x < img->picture->Width(); ++x) {
        const int32_t dx = b.left + x;
        if (dx < 0 || dx >= surface_.Width()) continue;
        // Pixels are copied and not blended, so the picture replaces what lies beneath it,
        // transparency included. A picture without alpha gets a full top byte, as it would
        // otherwise be transparent on this alpha surface.
        dst[dx] = alpha ? src[x] : (src[x] | 0xFF000000u);
      }
    }
  }
}

// Rendering only moves forward, so an element is rendered once per Rebuild, and typing the same
// text again finds the pictures ready. For an empty text the last index is -1 and allRendered_ is
// set at once.
void TextDecor::RenderUpTo(int32_t index) {
  const int32_t last = std::min<int32_t>(index, static_cast<int32_t>(elements_.size()) - 1);
  while (renderedIndex_ < last) {
    ++renderedIndex_;
    RenderElement(static_cast<size_t>(renderedIndex_));
  }
  if (renderedIndex_ >= static_cast<int32_t>(elements_.size()) - 1) allRendered_ = 1;
}

// The log entry is sent before the end is reported. It is taken from the parsed elements without
// their breaks, and is left out for a text without an id.
void TextDecor::ReportTextEnd() {
  ScriptHost* host = Host();
  if (host == nullptr) return;
  if (!id_.empty()) host->LogMessage(id_, ToMarkup(false), voice_.Text(), logBracket_ != 1, 0);
  if (reportEnd_) host->OnTextEnd(this, pen_.endX, pen_.endY, charCount_);
}

// The central change of state for messages, entering and image effects. It restarts the clock and
// clears the ages, so a second change to typing begins again from the first character.
void TextDecor::SetTypingState(int32_t s) {
  switch (s) {
    case kTextHidden: SendToMatching("RUBY*", CommandValue("Erase")); break;
    case kTextTyping: {
      ScriptHost* host = Host();
      // Speed factor and duration are taken anew at each start, since the host's text speed may
      // have changed after Rebuild.
      factor_ = static_cast<float>((host != nullptr ? host->GetTextSpeed() : 1.0) * layout_.timeScale);
      duration_ = ComputeTypingDuration();
      SendToMatching("RUBY*", CommandValue("Erase"));
      break;
    }
    case kTextTyped:
    case kTextImageEffect:
      // Jumping to the end has to bring up the readings that typing had not reached yet. This
      // needs the old reachedIndex_, which is why it is reset only further down. Readings already
      // under way are finished by the TypeOut message after the loop.
      if (s != state_) {
        for (size_t i = 0; i < elements_.size(); ++i) {
          if (static_cast<int32_t>(i) <= reachedIndex_ || elements_[i]->Kind() != kMarkupRuby) continue;
          Decor* d = FindChild(static_cast<RubyElement*>(elements_[i].get())->childName);
          if (d == nullptr) continue;
          d->SetVisible(true, false);
          d->OnEnter(0);
          if (auto* t = dynamic_cast<TextDecor*>(d)) t->SetTypingState(kTextTyped);
        }
        SendToMatching("RUBY*", CommandValue("TypeOut"));
      }
      break;
    default: return;
  }
  // A text that is already complete keeps its clock and asks for no new drawing.
  if ((s == kTextTyped || s == kTextImageEffect) && s == state_) return;
  state_ = s;
  clock_ = 0;
  reachedIndex_ = markedIndex_ = -1;
  if (!ages_.empty()) std::fill(ages_.begin(), ages_.end(), -1);
  if (s == kTextTyped || s == kTextImageEffect) RenderUpTo(static_cast<int32_t>(elements_.size()) - 1);
  Invalidate();
}

// Reports the end only if the text was not typed yet, so a text that ended by itself, or a second
// TypeOut, does not report twice.
void TextDecor::TypeOut() {
  if (state_ != kTextTyped) ReportTextEnd();
  SetTypingState(kTextTyped);
}

// The parent drives its ruby children with these same three names through SendToMatching. Other
// messages are ignored.
void TextDecor::OnMessage(const CommandValue& message) {
  const std::string& name = message.Name();
  if (name == "Erase") {
    SetTypingState(kTextHidden);
  } else if (name == "Typing") {
    SetTypingState(kTextTyping);
  } else if (name == "TypeOut") {
    TypeOut();
  }
}

void TextDecor::OnEnter(int32_t ms) {
  SetTypingState(kTextTyping);
  // The voice and the beginning are reported before the first update: a
  // text typed at once (time scale 0) ends in that update, and its host
  // must not hear the end before the beginning.
  if (ScriptHost* host = Host()) {
    if (!id_.empty() && !voice_.Empty()) host->PlayVoice(id_, voice_.Text());
    if (reportEnd_) host->OnTextBegin(this);
  }
  // The first tick runs with no time passed, so the first character appears at age 0; ms is added
  // afterwards and takes effect in the next update.
  OnUpdate(0);
  clock_ += ms;
}

void TextDecor::OnUpdate(int32_t ms) {
  switch (state_) {
    case kTextHidden: clock_ += ms; break;
    case kTextTyping: {
      Invalidate();
      clock_ += ms;
      TypingTick();
      RenderUpTo(reachedIndex_);
      bool ended = false;
      // A duration of 0 or more ends the typing by time, which includes effects still running on
      // the last characters. A negative one ends it as soon as the last element is reached.
      if (duration_ >= 0) {
        ended = clock_ >= duration_;
      } else {
        ended = reachedIndex_ >= static_cast<int32_t>(elements_.size()) - 1;
      }
      if (ended) {
        SendToMatching("RUBY*", CommandValue("TypeOut"));
        // The state is changed before the end is reported, so a host that calls TypeOut from its
        // callback does not cause a second report.
        state_ = kTextTyped;
        clock_ = 0;
        reachedIndex_ = markedIndex_ = -1;
        std::fill(ages_.begin(), ages_.end(), -1);
        RenderUpTo(static_cast<int32_t>(elements_.size()) - 1);
        ReportTextEnd();
      }
      break;
    }
    case kTextImageEffect:
      clock_ += ms;
      if (effect_ != nullptr) {
        effect_->Update(*this, ms);
        // The pointer is tested again because Update receives this decor and may have changed it.
        if (effect_ != nullptr && effect_->IsFinished()) {
          ImageEffectOperation* op = effect_;
          // The finished effect is detached before Apply runs, so code called from there finds no
          // running effect. The state stays at image effect, and Paint then draws the plain
          // picture.
          effect_ = nullptr;
          op->Apply(*this);
          delete op;
          Invalidate();
        }
      }
      break;
    default: break;
  }
  Surface::OnUpdate(ms);
}

// ---- Life cycle ----

void TextDecor::Setup() {
  Surface::Setup();
  if (ScriptHost* host = Host()) {
    shared_ = host->GetSharedTextValue();
    if (shared_ != nullptr) shared_->Add(this);
  }
  // A text that was already built is not laid out a second time; Teardown and Dispose clear the
  // flag.
  if (!built_) Rebuild();
}

void TextDecor::Teardown() {
  if (shared_ != nullptr) {
    shared_->Remove(this);
    // Cleared so that the destructor does not remove the decor from the list again.
    shared_ = nullptr;
  }
  if (reportEnd_) {
    if (ScriptHost* host = Host()) host->OnTextRemoved(this);
  }
  Surface::Teardown();
  // The ruby children went with the teardown: the next set-up lays out anew.
  built_ = 0;
}

void TextDecor::Dispose() {
  // An effect still running is brought to its result with Apply before it is deleted, so its
  // outcome is not lost with it.
  if (effect_ != nullptr) {
    ImageEffectOperation* op = effect_;
    effect_ = nullptr;
    op->Apply(*this);
    delete op;
  }
  Surface::Dispose();
  ClearElements();
  surface_.Release();
  built_ = 0;
}

void TextDecor::ApplyOperation(NodeOperation& operation) {
  if (operation.Category() == kFamilyImageEffect) {
    const auto* op = dynamic_cast<const ImageEffectOperation*>(&operation);
    if (op == nullptr) return;
    // A new effect replaces a running one only after the old one has been applied, so the decor
    // starts from the old effect's final values.
    if (effect_ != nullptr) {
      ImageEffectOperation* old = effect_;
      effect_ = nullptr;
      old->Apply(*this);
      delete old;
    }
    // The decor keeps its own timed clone, and the operation passed in stays with the caller.
    effect_ = static_cast<ImageEffectOperation*>(op->CloneTimed());
    effect_->Begin(*this);
    SetTypingState(kTextImageEffect);
    // Needed on its own: if another effect was already running, SetTypingState returns early and
    // asks for no drawing.
    Invalidate();
    return;
  }
  Surface::ApplyOperation(operation);
}

// ---- Geometry and painting ----

void TextDecor::GetEndPoint(double* x, double* y) const {
  *x = pen_.endX;
  *y = pen_.endY + (pen_.extentBottom - pen_.endY) / 2;
}

// The size comes from the layout, so it reflects the text only once Rebuild has run.
void TextDecor::GetSize(int32_t* width, int32_t* height) {
  *width = surfaceWidth_;
  *height = surfaceHeight_;
}

// Both forms of the local transform are overridden alike, so the shared text opacity applies
// whichever one is asked for.
Transform2D* TextDecor::GetLocalTransform(Transform2D* out) {
  Surface::GetLocalTransform(out);
  return textgeometry::WithSharedTextOpacity(Host(), out);
}

Transform2D* TextDecor::GetLocalTransformWithOrigin(Transform2D* out) {
  Surface::GetLocalTransformWithOrigin(out);
  return textgeometry::WithSharedTextOpacity(Host(), out);
}

Transform2D TextDecor::ContentTransform(const Transform2D& t) {
  Transform2D lo;
  return Composed(t, *GetLocalTransformWithOrigin(&lo));
}

// tr comes in as the base transform and leaves with the box's corner, and then the effect, added
// to it. The element then starts at 0,0, so callers pass its width and height instead of its box.
// False means that it has no box or was not reached yet.
bool TextDecor::CharTransform(size_t index, Transform2D& tr) const {
  const MarkupElement* e = elements_[index].get();
  if (!IsVisual(e) || ages_.size() <= index || ages_[index] < 0) return false;
  const VisualElement* v = AsVisual(e);
  tr.Compose(Translation(v->box.left, v->box.top));
  const TextStyle& s = *styleOf_[index];
  if (s.effect != kEffectNormal)
    ApplyCharEffect(s.effect, static_cast<uint32_t>(ages_[index]), s.speed, factor_, v->box, s.size, EffectSeed(), tr);
  return true;
}

void TextDecor::GetContentRect(RectI* r) {
  *r = RectI();
  // While typing, the area is the union of the characters as their effects move them, which may
  // reach beyond the text's own size. A hidden text leaves the rectangle empty.
  switch (state_) {
    case kTextTyping:
      for (size_t i = 0; i < elements_.size(); ++i) {
        Transform2D tr;
        if (!CharTransform(i, tr)) continue;
        const VisualElement* v = AsVisual(elements_[i].get());
        Unite(*r, MapBounds(tr, RectI(0, 0, v->box.Width(), v->box.Height())));
      }
      break;
    case kTextTyped: *r = RectI(0, 0, surfaceWidth_, surfaceHeight_); break;
    case kTextImageEffect:
      if (effect_ != nullptr) {
        effect_->GetContentRect(surfaceWidth_, surfaceHeight_, r);
      } else {
        *r = RectI(0, 0, surfaceWidth_, surfaceHeight_);
      }
      break;
    default: break;
  }
}

bool TextDecor::HasVisibleContent(const Transform2D& t) {
  if (!IsEffectivelyVisible() || state_ == kTextHidden) return false;
  const Transform2D t2 = ContentTransform(t);
  if (!t2.IsDrawable()) return false;
  return state_ != kTextImageEffect || effect_ == nullptr || effect_->AllowsDrawing(t2);
}

void TextDecor::ComputeDirtyBounds(const Transform2D& t, const RectI* clip) {
  (void)clip;
  if (!HasVisibleContent(t)) return;
  RectI content;
  GetContentRect(&content);
  if (content.IsEmpty()) return;
  Transform2D lo;
  // Only the local transform is applied to the content here; t serves just for the visibility test
  // above.
  AddPendingBounds(MapOutward(*GetLocalTransformWithOrigin(&lo), content));
}

void TextDecor::Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  if (state_ == kTextHidden || surfaceWidth_ <= 0 || surfaceHeight_ <= 0) return;
  const Transform2D t2 = ContentTransform(t);
  const uint8_t sampling = GetSampling() ? 1 : 0;
  // A character drawn from its own picture, placed by tr at its box.
  auto drawGlyph = [&](size_t i, const Transform2D& tr) {
    const auto* v = AsVisual(elements_[i].get());
    if (v->glyph != nullptr) DrawImage(target, *v->glyph, tr, nullptr, clip, GetBlend(), sampling, 0, 0, GetColor());
  };
  switch (state_) {
    case kTextTyping:
      for (size_t i = 0; i < elements_.size(); ++i) {
        Transform2D tr = t2;
        if (!CharTransform(i, tr)) continue;
        const RectI& box = AsVisual(elements_[i].get())->box;
        if (box.IsEmpty()) continue;
        // The choice is made per character, because an effect alters tr. A character shifted by
        // whole pixels uses its own picture, while one that is scaled or between pixels is cut out
        // of the one picture.
        if (elements_[i]->Kind() == kMarkupChar && static_cast<int32_t>(i) <= renderedIndex_ && DrawsByGlyph(tr)) {
          drawGlyph(i, tr);
          continue;
        }
        if (!EnsureSurface()) return;
        DrawImage(target, surface_, tr, &box, clip, GetBlend(), sampling, 0, 0, GetColor());
      }
      break;
    case kTextTyped:
      if (DrawsByGlyph(t2)) {
        // Characters outside the picture (or the clip) are passed over: a
        // long page costs what it shows.
        RectI visible = target.Bounds();
        if (clip != nullptr && !IntersectRect(visible, visible, *clip)) break;
        // The cast loses nothing, since DrawsByGlyph accepts only whole-pixel moves.
        const int32_t dx = static_cast<int32_t>(t2.TranslateX()), dy = static_cast<int32_t>(t2.TranslateY());
        // The characters by their tops: those that may reach the view's
        // rows are a run of them (no two boxes overlap, so the order in
        // which they are drawn does not matter).
        auto topOf = [&](int32_t i) { return AsVisual(elements_[static_cast<size_t>(i)].get())->box.top; };
        // Starts one greatest height above the view, as a taller box may still reach in. With a
        // view from row 100 and a height of 24 the search begins at top 76: a box at 77 can reach
        // row 100, and one at 76 ends there and is skipped below.
        auto from = std::lower_bound(byTop_.begin(), byTop_.end(), visible.top - dy - maxCharHeight_,
                                     [&](int32_t i, int32_t v) { return topOf(i) < v; });
        for (auto it = from; it != byTop_.end() && topOf(*it) + dy < visible.bottom; ++it) {
          const size_t i = static_cast<size_t>(*it);
          // byTop_ covers the whole text, so characters that have no picture yet are left out
          // here.
          if (*it > renderedIndex_) continue;
          const RectI& box = AsVisual(elements_[i].get())->box;
          if (box.right + dx <= visible.left || box.left + dx >= visible.right || box.bottom + dy <= visible.top)
            continue;
          drawGlyph(i, Composed(t2, Translation(box.left, box.top)));
        }
        break;
      }
      if (!EnsureSurface()) return;
      DrawImage(target, surface_, t2, nullptr, clip, GetBlend(), sampling, 0, 0, GetColor());
      break;
    case kTextImageEffect:
      if (!EnsureSurface()) return;
      if (effect_ != nullptr) {
        effect_->Draw(target, surface_, t2, nullptr, clip, GetBlend(), sampling, GetColor());
      } else {
        DrawImage(target, surface_, t2, nullptr, clip, GetBlend(), sampling, 0, 0, GetColor());
      }
      break;
    default: break;
  }
}

// Only a typed or typing text can be hit. force tests the pixels whatever the hit mode says.
bool TextDecor::HitTestSelf(double x, double y, const Transform2D& t, bool force) {
  const int32_t mode = GetHitMode();
  if (!force && mode == kHitNone) return false;
  if (!IsEffectivelyVisible()) return false;
  const Transform2D t2 = ContentTransform(t);
  if (!t2.IsDrawable()) return false;
  const bool detail = force || mode == kHitDetail;
  // Maps the point back through tr into the box's own coordinates. inSurface tells whether these
  // already are pixels of the whole text; for a single character the box's corner is added before
  // the pixel is read.
  auto hitBox = [&](const Transform2D& tr, const RectI& box, bool inSurface) {
    double px = x, py = y;
    InverseMapPoint(tr, px, py);
    const int32_t w = box.Width(), h = box.Height();
    if (detail) {
      if (px < 0 || py < 0 || px >= w || py >= h) return false;
      const int32_t sx = static_cast<int32_t>(px) + (inSurface ? 0 : box.left);
      const int32_t sy = static_cast<int32_t>(py) + (inSurface ? 0 : box.top);
      if (sx < 0 || sy < 0 || sx >= surfaceWidth_ || sy >= surfaceHeight_) return false;
      // The pixel's alpha times the opacity must exceed 64. An alpha of 128 hits at opacity 0.6,
      // which gives 76.8, but not at 0.4, which gives 51.2.
      return (TextPixel(sx, sy) >> 24) * tr.opacity > 64.0;
    }
    if (mode == kHitEllipse) return EllipseContainsPoint(RectD{0, 0, double(w), double(h)}, px, py);
    return px >= 0 && py >= 0 && px < w && py < h;
  };
  if (state_ == kTextTyped) {
    if (detail) return hitBox(t2, RectI(0, 0, surfaceWidth_, surfaceHeight_), true);
    // Without pixel detail each box is tested separately, so the gaps between characters and lines
    // do not count as hits.
    for (const auto& e : elements_) {
      if (!IsVisual(e.get())) continue;
      const RectI& b = AsVisual(e.get())->box;
      if (hitBox(Composed(t2, Translation(b.left, b.top)), b, false)) return true;
    }
    return false;
  }
  if (state_ == kTextTyping) {
    for (size_t i = 0; i < elements_.size(); ++i) {
      Transform2D tr = t2;
      if (!CharTransform(i, tr)) continue;
      if (hitBox(tr, AsVisual(elements_[i].get())->box, false)) return true;
    }
  }
  return false;
}

// ---- Operation queries ----

bool TextDecor::IsOperationRunning(int32_t kind) {
  if (Surface::IsOperationRunning(kind)) return true;
  if (kind != kOperationAny && kind != kOperationEffect) return false;
  return (effect_ != nullptr && effect_->IsRunning()) || state_ == kTextTyping;
}

uint32_t TextDecor::GetRestOperationTime(int32_t kind) {
  uint32_t rest = Surface::GetRestOperationTime(kind);
  if (kind != kOperationAny && kind != kOperationEffect) return rest;
  if (effect_ != nullptr) {
    const int32_t r = effect_->Remaining();
    // A negative remainder stands for an effect without an end and overrides the other times;
    // otherwise the longest one counts.
    rest = r < 0 ? kOperationNoEnd : std::max(rest, static_cast<uint32_t>(r));
  }
  if (state_ == kTextTyping) {
    if (duration_ < 0) return kOperationNoEnd;
    // With a duration of 450 and a clock of 200, typing adds 250. The inner max keeps an overrun
    // from turning into a huge unsigned number.
    rest = std::max(rest, static_cast<uint32_t>(std::max(0, duration_ - clock_)));
  }
  return rest;
}

// Writes the settings needed to create the text again, not its progress: state, clock and running
// effect are left out. It calls Decor's version directly, and blend and sampling are written
// below.
void TextDecor::DescribeConstruction(DecorConstruction& out) const {
  Decor::DescribeConstruction(out);
  out.arguments.Int("w", layout_.width).Int("h", layout_.height).Text("text", text_);
  // In the order CreateText sets them.
  DescribeTextStyle(out.settings, layout_.style);
  out.settings.Flag("horizontal", layout_.horizontal != 0).Text("base_path", layout_.basePath).Flag("fixed_width", layout_.fixedWidth != 0)
      .Int("line_space", layout_.lineSpace).Int("line_min", layout_.lineMin).Int("v_align", layout_.vAlign).Int("h_align", layout_.hAlign)
      .Int("char_space", layout_.charSpace).Int("blend", GetBlend()).Flag("sampling", GetSampling()).Text("id", id_)
      .File("voice", voice_).Int("log_bracket", logBracket_).Int("voice_flow", voiceFlow_)
      .Real("voice_volume", voiceVolume_).Real("voice_pan", voicePan_).Real("voice_frequency", voiceFrequency_)
      .Int("base_size", layout_.baseSize).Int("base_speed", layout_.baseSpeed).Int("base_interval", layout_.baseInterval)
      .Int("short_wait", layout_.shortWait).Int("long_wait", layout_.longWait).Int("ruby_size", layout_.rubySize)
      .Int("ruby_offset", layout_.rubyOffset).Int("indent_head", layout_.indentHead).Int("indent_next", layout_.indentNext);
}
