/*
 * Shows marked-up text whose characters, pictures, objects and ruby readings appear one after
 * another on a millisecond clock. AppendText parses markup into a flat element list, times it,
 * lays out the new segment and prepares its pictures; OnUpdate then advances elapsed_, and
 * RunDueElements fires what has come due. While typing, the timing, painting, dirty-area and
 * hit-test code walk that list from its front and take each element's step off the elapsed time.
 * Therefore elements_ and styleOf_ must stay parallel. Indices such as started_, prepared_ and
 * completed_ mark how far each job has got, and Clear resets them together.
 */
#include "text/DynamicTextDecor.h"

#include <algorithm>
#include <cmath>

#include "app/settings/SystemConfig.h"
#include "core/Error.h"
#include "decor/Control.h"
#include "core/RectD.h"
#include "core/String.h"
#include "decor/DecorConstruction.h"
#include "decor/ObjectBase.h"
#include "graphics/effects/CoverageMask.h"
#include "graphics/kernels/BlitEntry.h"
#include "graphics/kernels/Draw.h"
#include "script/vm/DecorOperations.h"
#include "sound/SoundManager.h"
#include "sound/SoundSettings.h"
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

// The number goes into CharEffectSeed together with the element index, so equal texts in two
// decors still pass different seeds. The first one given out is 1.
uint32_t NextSerial() {
  static uint32_t serial = 0;
  return ++serial;
}

// The kinds that take a cell in the layout. AsVisual casts without a check, so test with this (or
// IsGlyph) before calling it.
bool IsVisual(const MarkupElement* e) {
  return e->Kind() == kMarkupChar || e->Kind() == kMarkupImage || e->Kind() == kMarkupObject;
}
// The visual kinds whose picture this decor paints itself. Objects are left out because they are
// child decors; they still count for layout and hit tests.
bool IsGlyph(const MarkupElement* e) { return e->Kind() == kMarkupChar || e->Kind() == kMarkupImage; }
VisualElement* AsVisual(MarkupElement* e) { return static_cast<VisualElement*>(e); }

RectI Moved(const RectI& r, int32_t dx, int32_t dy) {
  return RectI(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
}

}  // namespace

// ---- Construction ----

DynamicTextDecor::DynamicTextDecor(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height)
    : Surface(x, y, depth, 1, false), serial_(NextSerial()) {
  layout_.width = width;
  layout_.height = height;
  // Lines of a dynamic text made without a Create command stand further apart.
  layout_.lineSpace = 10;
  layout_.style.size = 24;
  // Milliseconds one character's appearance lasts before speedFactor_ scales it; the time between
  // characters is the style's interval instead.
  layout_.style.speed = 100;
}

// Copies the settings and the base markup, but not the elements, the parser, the appended text or
// the clock. The elements are held by unique_ptr and styleOf_ points into the source's own
// objects, so neither could simply be copied; Rebuild parses the base markup anew for the copy.
// The copy also draws its own serial.
DynamicTextDecor::DynamicTextDecor(const DynamicTextDecor& o)
    : Surface(o),
      EditTextChild(),
      layout_(o.layout_),
      rubyFace_(o.rubyFace_),
      objectScript_(o.objectScript_),
      shadow_(o.shadow_),
      shadowThick_(o.shadowThick_),
      shadowBlend_(o.shadowBlend_),
      baseMarkup_(o.baseMarkup_),
      segmentEvents_(o.segmentEvents_),
      serial_(NextSerial()) {}

DynamicTextDecor::~DynamicTextDecor() {
  // The shared value was given a raw pointer to this decor in Setup. Teardown takes it out and
  // nulls shared_, so this covers a decor destroyed without a Teardown.
  if (shared_ != nullptr) shared_->Remove(this);
}

void DynamicTextDecor::SetBaseSize(int32_t v) { layout_.SetBaseSize(v); }

void DynamicTextDecor::SetBaseSpeed(int32_t v) { layout_.SetBaseSpeed(v); }

void DynamicTextDecor::SetBaseInterval(int32_t v) { layout_.SetBaseInterval(v); }

MarkupSettings DynamicTextDecor::ParseSettings() const { return layout_.Markup(GetOwnerMode()); }

// The entries of styleOf_ are borrowed pointers, either to layout_.style or to the style inside a
// StyleElement owned by elements_. A change of layout_.style thus also reaches elements already in
// the list, and the pointers die with their elements. An index past the end answers the base
// style.
const TextStyle& DynamicTextDecor::StyleAt(size_t index) const {
  return index < styleOf_.size() ? *styleOf_[index] : layout_.style;
}

// ---- Clear and append ----

LinePenSettings DynamicTextDecor::PenSettings() const { return layout_.Pen(); }

void DynamicTextDecor::ResetLayoutCursor() { pen_.Reset(PenSettings()); }

// Back to the state of a decor holding nothing but its base markup, which the last line parses
// again. With an empty base markup the decor stays idle, because AppendText returns at once.
void DynamicTextDecor::Clear() {
  BeginChange();
  Invalidate();
  accumulated_.clear();
  objectCounter_ = 0;
  segmentStart_ = 0;
  charCount_ = 0;
  totalTime_ = 0;
  rubyCounter_ = 0;
  ResetLayoutCursor();
  content_ = bounds_ = RectI();
  state_ = kDynamicIdle;
  elapsed_ = 0;
  nextCount_ = 0;
  // -1 means that nothing has been reached yet: the walks treat an element as new when its index
  // is greater than the mark, so element 0 needs a mark below 0.
  waitingStop_ = prepared_ = started_ = completed_ = -1;
  layoutValid_ = false;
  lastId_.clear();
  elements_.clear();
  styleOf_.clear();
  // The parser carries its running style and character count from one append to the next. A new
  // one is needed here, or the cleared text would still influence the text that follows.
  parser_ = std::make_unique<MarkupParser>(MarkupDialect::kDynamic, ParseSettings());
  parser_->running = layout_.style;
  // The counters behind the names OBJECT000, RUBY000 and so on restart at 0. Children left over
  // would be found under the reused names and taken for those of the new text.
  DeleteMatching("OBJECT*");
  DeleteMatching("RUBY*");
  // Only this frame's area is dropped. previousDirty_ stays, so the places painted in the last
  // frame are still collected and repainted.
  frameDirty_ = RectI();
  AppendText(baseMarkup_, "");
}

// Parses everything appended since the last Clear once more, with a fresh parser and into a list
// that is thrown away, so neither the shown elements nor the running parser change. The last
// argument is true here, while AppendText passes false for its single pieces.
void DynamicTextDecor::CheckMarkup() {
  MarkupParser parser(MarkupDialect::kDynamic, ParseSettings());
  parser.running = layout_.style;
  MarkupList scratch;
  parser.Parse(accumulated_, scratch, 0, true);
}

// Adds one segment: a start element, the parsed elements, a log entry if an id is given, and an
// end element. The order of the steps matters: the times need the parsed elements, the end element
// needs the layout's end point, and the pictures need the boxes the layout measured. Earlier
// segments keep their places, as only the range from segStart on is laid out.
void DynamicTextDecor::AppendText(const std::string& text, const std::string& id) {
  if (text.empty()) return;
  // The limit covers all the text since the last Clear, not just this piece.
  if (accumulated_.size() + text.size() > kMaxTextMarkupBytes) ReportTextTooLong(kSourceDynamicLayout);
  if (parser_ == nullptr) {
    parser_ = std::make_unique<MarkupParser>(MarkupDialect::kDynamic, ParseSettings());
    parser_->running = layout_.style;
  }
  BeginChange();
  Invalidate();
  // Only an idle or finished text that is visible has to be started again here. While the text
  // types or waits at a stop, the new segment just queues behind the old one and comes due by the
  // running clock.
  if (IsVisible() && state_ != kDynamicTyping && state_ != kDynamicStopped) {
    ScriptHost* host = GetScriptHost();
    // Without a script host the text types at the decor's own pace.
    speedFactor_ = static_cast<float>((host != nullptr ? host->GetTextSpeed() : 1.0) * layout_.timeScale);
    state_ = kDynamicTyping;
    layoutValid_ = false;
    const int64_t d = static_cast<int64_t>(elapsed_) - TypingEndTime();
    // The new text starts typing now, not when the old one would have.
    if (d > 0) {
      // The wait takes over the last style, because the segment start below copies the style of
      // the element before it. So the new text goes on in the style the old one ended with.
      const TextStyle* s = styleOf_.empty() ? &layout_.style : styleOf_.back();
      elements_.push_back(std::make_unique<WaitElement>(static_cast<uint32_t>(d)));
      styleOf_.push_back(s);
    }
  } else {
    layoutValid_ = false;
  }
  // Read after the wait above may have been added. The initial wait is thus given only to a text
  // that begins an empty list.
  const bool wasEmpty = elements_.empty();
  const size_t segStart = elements_.size();
  elements_.push_back(std::make_unique<SegmentStartElement>());
  styleOf_.push_back(segStart == 0 ? &layout_.style : styleOf_[segStart - 1]);
  // The parser counts over all appends; the difference to this value is the number of characters
  // reported for this segment.
  const int32_t countBefore = parser_->charCount;
  accumulated_ += text;
  MarkupList parsed;
  parser_->Parse(text, parsed, wasEmpty ? layout_.initialWait : 0, false);
  if (parser_->charCount > kMaxTextChars) ReportTextTooLong(kSourceDynamicLayout);
  for (auto& e : parsed) {
    // A style element starts its own style, and any other element inherits that of its
    // predecessor. The segment start pushed above guarantees that back() exists. The pointer stays
    // good after the move below, since moving a unique_ptr leaves the element at its address.
    const TextStyle* s = e->Kind() == kMarkupStyle ? &static_cast<StyleElement*>(e.get())->style : styleOf_.back();
    elements_.push_back(std::move(e));
    styleOf_.push_back(s);
  }
  charCount_ = parser_->charCount;
  // Quality 4 is resolved to 3 or 1 by the system setting and stored, before any picture of this
  // segment is made. Once stored, a later change of the system setting is no longer followed.
  if (layout_.quality == 4) layout_.quality = GetSystemConfig().IsAntiText() ? 3 : 1;

  const int32_t total = ComputeTotalTime();
  // The time the appearances need beyond the typing itself. Three characters with interval 50,
  // speed 100 and factor 1 type until 150, but the last one starts at 100 and is complete at 200,
  // so tail is 50. The log entry and the segment end wait this long after the walk reaches them.
  const int32_t tail = total - TypingEndTime();
  if (!id.empty()) {
    auto log = std::make_unique<LogElement>();
    log->due = static_cast<uint32_t>(std::max(0, tail));
    log->id = id;
    // Taken before the log entry itself is added, so the text covers exactly this segment.
    log->markup = MarkupToText(elements_, segStart, elements_.size(), true);
    log->sameId = id == lastId_;
    elements_.push_back(std::move(log));
    styleOf_.push_back(styleOf_.back());
  }
  LayoutSegment(segStart);
  auto end = std::make_unique<SegmentEndElement>();
  end->due = static_cast<uint32_t>(std::max(0, tail));
  // The point GetEndPoint gives (the middle of the last line), as the
  // alignment moved it.
  double unused = 0, ey = 0;
  GetEndPoint(&unused, &ey);
  end->endX = segEndX_;
  // GetEndPoint answers from the pen, which alignment does not move, so the shift is added here.
  // With the pen at 40 and the extent's bottom at 64 the middle is 52; a column moved down by 10
  // gives 62. The x value comes straight from segEndX_, which is already aligned.
  end->endY = static_cast<int32_t>(ey) + (segEndY_ - pen_.endY);
  end->count = charCount_ - countBefore;
  elements_.push_back(std::move(end));
  styleOf_.push_back(styleOf_.back());

  RecomputeRects();
  totalTime_ = total;
  segmentStart_ = elements_.size();
  lastId_ = id;
  PrepareAllGlyphs();
}

// bounds_ holds the boxes without shadows and serves GetSize and GetBounds. content_ includes the
// shadows and serves the repainting of a finished text, which would leave shadow edges behind if
// it used bounds_.
void DynamicTextDecor::RecomputeRects() {
  bounds_ = content_ = RectI();
  for (const auto& e : elements_) {
    if (!IsVisual(e.get())) continue;
    const VisualElement* v = AsVisual(e.get());
    Unite(bounds_, v->box);
    Unite(content_, v->box);
    Unite(content_, v->shadowBox);
  }
}

// ---- Clock ----

int64_t DynamicTextDecor::StepOf(size_t index, const TextStyle& style) const {
  const MarkupElement* e = elements_[index].get();
  // The time an element takes before the next one comes due; kinds not named here take none. Each
  // step is truncated on its own: an interval of 33 at factor 1.5 gives 49, and ten such
  // characters give 490, not 495. The clock walks have to use this same function, or they would
  // drift apart.
  switch (e->Kind()) {
    case kMarkupChar:
    case kMarkupImage:
    case kMarkupObject:
      return static_cast<int64_t>(std::trunc(static_cast<double>(style.interval) * speedFactor_));
    case kMarkupWait:
      return static_cast<int64_t>(std::trunc(static_cast<double>(static_cast<const WaitElement*>(e)->ms) * speedFactor_));
    case kMarkupStop: {
      const auto* s = static_cast<const StopElement*>(e);
      // A released stop costs the time it held the text, so what follows is due from the moment of
      // release. A stop still held answers -1, which ends the clock walks: nothing behind it has a
      // due time yet.
      return s->released ? s->held : -1;
    }
    default: return 0;
  }
}

// When the last element before the first held stop has used up its step. Appearances still running
// at that moment are not counted; ComputeTotalTime adds them. The sum runs in 64 bits and is
// capped, so long waits cannot wrap.
int32_t DynamicTextDecor::TypingEndTime() const {
  int64_t sum = 0;
  for (size_t i = 0; i < elements_.size(); ++i) {
    const int64_t step = StepOf(i, StyleAt(i));
    if (step < 0) break;
    sum += step;
  }
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

// How long one character takes to appear. The 250 ms that kEffectBang adds are not scaled: speed
// 100 at factor 1.5 gives 150, or 400 with that effect. An effect outside the known range is
// reported as an internal error.
int32_t DynamicTextDecor::AppearanceLength(const TextStyle& style) const {
  if (style.effect < kEffectNormal || style.effect > kEffectSplash) ReportInternalError(kSourceDynamicTiming, 1098);
  int32_t length = static_cast<int32_t>(std::trunc(static_cast<double>(style.speed) * speedFactor_));
  if (style.effect == kEffectBang) length += 250;
  return std::max(0, length);
}

// The typing time plus whatever the longest appearance still needs. tail is the rest of the
// appearances seen from the current element on: each glyph raises it to its own length, each step
// lowers it. With interval 50 and length 100 it goes 100, 50, 100, 50, 100, 50 over three
// characters, which makes 150 + 50 = 200. A tail of 0 or less means that the typing outlasts the
// appearances.
int32_t DynamicTextDecor::ComputeTotalTime() const {
  int64_t sum = 0, tail = 0;
  for (size_t i = 0; i < elements_.size(); ++i) {
    const TextStyle& s = StyleAt(i);
    if (IsGlyph(elements_[i].get())) tail = std::max<int64_t>(tail, AppearanceLength(s));
    const int64_t step = StepOf(i, s);
    if (step < 0) break;
    sum += step;
    tail -= step;
  }
  if (tail >= 1) sum += tail;
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

// Plays on sound-effect channel 0, made on first use and shared by the character sounds and the
// sound tags. A character's sound passes false for loadAlways, so a path already loaded is not
// loaded again for each character. Stopping first lets a sound that is still running start over.
void DynamicTextDecor::PlaySound(const Path& path, bool loadAlways) {
  ScriptHost* host = GetScriptHost();
  if (host == nullptr || path.Empty() || !SoundAvailable) return;
  SoundManager* manager = host->GetSoundManager();
  if (manager == nullptr) return;
  SoundChannelGroup& se = manager->SE();
  if (!se.HasChannel(0)) se.CreateChannel(0);
  SoundChannel* channel = se.FindChannel(0);
  if (channel == nullptr) return;
  if (loadAlways || !SoundPathEquals(channel->GetHandle().GetPath(), path)) se.Load(0, path);
  se.StopChannel(0);
  se.Play(0, false, 1.0f, 0.0f, 1.0f);
}

// Walks from the front on each update with r, the time left when an element is reached; r of 0 is
// already due. Starting at the front is needed because releasing a stop changes all due times
// behind it. The started_ mark and the done flags keep an effect from firing twice.
void DynamicTextDecor::RunDueElements() {
  int64_t r = elapsed_;
  ScriptHost* host = GetScriptHost();
  for (size_t i = 0; i < elements_.size(); ++i) {
    if (r < 0) break;
    MarkupElement* e = elements_[i].get();
    const bool fresh = static_cast<int32_t>(i) > started_;
    const TextStyle& s = StyleAt(i);
    switch (e->Kind()) {
      case kMarkupChar:
      case kMarkupImage:
        if (fresh) {
          PlaySound(s.sound, false);
          started_ = static_cast<int32_t>(i);
        }
        r -= StepOf(i, s);
        break;
      case kMarkupWait: r -= StepOf(i, s); break;
      case kMarkupSound:
        if (fresh) {
          PlaySound(static_cast<SoundElement*>(e)->path, true);
          started_ = static_cast<int32_t>(i);
        }
        break;
      case kMarkupRuby:
        if (fresh) {
          if (Decor* d = FindChild(static_cast<RubyElement*>(e)->childName)) {
            d->SetVisible(true, false);
            // The child gets the time that has passed since it came due, so it keeps pace with its
            // base text. If a long frame reaches the ruby 30 ms late, the reading starts at 30
            // rather than at 0.
            d->OnEnter(static_cast<int32_t>(std::min<int64_t>(r, INT32_MAX)));
            d->Update(0);
          }
          started_ = static_cast<int32_t>(i);
        }
        break;
      case kMarkupObject:
        if (fresh) {
          if (Decor* d = FindChild(static_cast<ObjectElement*>(e)->childName)) d->ShowAndEnter();
          started_ = static_cast<int32_t>(i);
        }
        r -= StepOf(i, s);
        break;
      case kMarkupStop: {
        auto* stop = static_cast<StopElement*>(e);
        if (stop->released) {
          r -= stop->held;
          break;
        }
        // nextCount_ counts all the "Next" messages, including those that released a waiting stop.
        // After one message stop 0 is passed, while stop 1 still holds because 1 < 1 is false; a
        // second message sent early would let it through.
        if (stop->number < nextCount_) {
          // A "Next" came before the stop was reached: typing runs through.
          stop->released = true;
          stop->held = 0;
          // The total so far ended at this stop, so it has to be counted again now that the
          // elements behind it have due times.
          totalTime_ = ComputeTotalTime();
          break;
        }
        // The index is kept so that "Next" can find the stop to release. A text already waiting
        // here leaves both fields alone.
        if (state_ == kDynamicTyping) {
          state_ = kDynamicStopped;
          waitingStop_ = static_cast<int32_t>(i);
        }
        // A return instead of a break: nothing behind a held stop may fire, whatever is left of r.
        return;
      }
      case kMarkupLog: {
        auto* log = static_cast<LogElement*>(e);
        // A done flag is used instead of started_, because the entry may have to wait for its tail
        // while elements of a later segment already start and push started_ past it.
        if (!log->done && static_cast<int64_t>(log->due) <= r) {
          if (host != nullptr) host->LogMessage(log->id, log->markup, std::string(), false, log->sameId ? 1 : 0);
          // Marked as done even without a script host, so the entry is not reported late if a host
          // appears afterwards.
          log->done = true;
        }
        break;
      }
      case kMarkupSegmentStart:
        if (fresh) {
          if (segmentEvents_ && host != nullptr) host->OnTextBegin(this);
          started_ = static_cast<int32_t>(i);
        }
        break;
      case kMarkupSegmentEnd: {
        auto* end = static_cast<SegmentEndElement*>(e);
        // As with the log entry, the end is reported when the last appearance is over, not when
        // the last character starts. The ruby children run with segment events off and pass here
        // silently.
        if (!end->done && static_cast<int64_t>(end->due) <= r) {
          if (segmentEvents_ && host != nullptr) host->OnTextEnd(this, end->endX, end->endY, end->count);
          end->done = true;
        }
        break;
      }
      default: break;
    }
  }
}

// Switches the state and tells the ruby children. The modes differ in what they do to the clock:
// typing recomputes the speed and the total but leaves elapsed_ to the caller, finishing moves
// elapsed_ to the end, and idle leaves it alone.
void DynamicTextDecor::StartMode(int32_t mode) {
  if (mode == kDynamicIdle) {
    SendToMatching("RUBY*", CommandValue("Erase"));
  } else if (mode == kDynamicTyping) {
    ScriptHost* host = GetScriptHost();
    // The text speed is read again at each start, so a changed speed setting takes effect here.
    // The total depends on the factor and must follow it.
    speedFactor_ = static_cast<float>((host != nullptr ? host->GetTextSpeed() : 1.0) * layout_.timeScale);
    totalTime_ = ComputeTotalTime();
    SendToMatching("RUBY*", CommandValue("Erase"));
  } else if (mode == kDynamicFinished) {
    // Without this return a second "TypeOut" would set elapsed_ back to the end, although the
    // clock of a finished text has gone on.
    if (state_ == kDynamicFinished) return;
    elapsed_ = ComputeTotalTime();
    SendToMatching("RUBY*", CommandValue("TypeOut"));
  }
  BeginChange();
  state_ = mode;
  Invalidate();
}

// Shows the whole text at once. Readings not yet started are brought up one by one; those already
// running are finished by the message StartMode sends at the end.
void DynamicTextDecor::TypeOut() {
  for (size_t i = 0; i < elements_.size(); ++i) {
    if (static_cast<int32_t>(i) <= started_ || elements_[i]->Kind() != kMarkupRuby) continue;
    if (auto* d = dynamic_cast<DynamicTextDecor*>(FindChild(static_cast<RubyElement*>(elements_[i].get())->childName))) {
      d->SetVisible(true, false);
      // OnEnter puts the reading into typing mode at time 0, and its own TypeOut then takes it to
      // the end.
      d->OnEnter(0);
      d->TypeOut();
    }
    started_ = static_cast<int32_t>(i);
  }
  // What the skipped walk would have done, done at once and in order: the
  // objects show, nothing plays, and the log entries and text ends are
  // reported, so that a Clear right after loses no backlog entry.
  {
    ScriptHost* host = GetScriptHost();
    for (size_t i = 0; i < elements_.size(); ++i) {
      MarkupElement* e = elements_[i].get();
      if (e->Kind() == kMarkupObject) {
        if (Decor* d = FindChild(static_cast<ObjectElement*>(e)->childName)) d->ShowAndEnter();
      } else if (e->Kind() == kMarkupStop) {
        auto* stop = static_cast<StopElement*>(e);
        // Stops passed before keep the time they held, so the total still includes it. The skipped
        // ones cost no time. They have to be released before StartMode runs, because
        // ComputeTotalTime stops counting at a held stop.
        if (!stop->released) {
          stop->released = true;
          stop->held = 0;
        }
      } else if (e->Kind() == kMarkupLog) {
        auto* log = static_cast<LogElement*>(e);
        if (!log->done && host != nullptr)
          host->LogMessage(log->id, log->markup, std::string(), false, log->sameId ? 1 : 0);
        log->done = true;
      } else if (e->Kind() == kMarkupSegmentEnd) {
        auto* end = static_cast<SegmentEndElement*>(e);
        if (!end->done && segmentEvents_ && host != nullptr) host->OnTextEnd(this, end->endX, end->endY, end->count);
        end->done = true;
      }
    }
    // Everything up to the last element counts as started. If an append sets the text typing
    // again, the walk from the front then plays none of the skipped sounds.
    started_ = std::max<int32_t>(started_, static_cast<int32_t>(elements_.size()) - 1);
    waitingStop_ = -1;
  }
  StartMode(kDynamicFinished);
}

// Messages with other names are ignored. "Erase" only hides the text: the elements stay, and
// "Typing" can show them again.
void DynamicTextDecor::OnMessage(const CommandValue& message) {
  const std::string& name = message.Name();
  if (name == "Erase") {
    StartMode(kDynamicIdle);
  } else if (name == "Typing") {
    StartMode(kDynamicTyping);
  } else if (name == "TypeOut") {
    TypeOut();
  } else if (name == "Next") {
    // Counted even when no stop is waiting, which is how a message sent early lets a later stop
    // through.
    ++nextCount_;
    if (state_ == kDynamicStopped && waitingStop_ >= 0 && static_cast<size_t>(waitingStop_) < elements_.size()) {
      auto* stop = static_cast<StopElement*>(elements_[static_cast<size_t>(waitingStop_)].get());
      // TypingEndTime ends at this stop only while it is not released, so this line must come
      // before the next. If the stop was reached at 400 and the message comes at 1000, held
      // becomes 600 and the following element is due at 1000, which is now.
      stop->held = std::max(0, elapsed_ - TypingEndTime());
      stop->released = true;
      waitingStop_ = -1;
      state_ = kDynamicTyping;
      totalTime_ = ComputeTotalTime();
    }
  }
}

// Text may be added or cleared through the operation queue as well. The class id is checked first
// and the cast confirms it; an operation that fails either test goes on to Surface.
void DynamicTextDecor::ApplyOperation(NodeOperation& operation) {
  if (operation.ClassId() == kTextAddOperationId) {
    if (auto* op = dynamic_cast<TextAddOperation*>(&operation)) {
      AppendText(op->Text(), op->Id());
      return;
    }
  }
  if (operation.ClassId() == kTextClearOperationId && dynamic_cast<TextClearOperation*>(&operation) != nullptr) {
    Clear();
    return;
  }
  Surface::ApplyOperation(operation);
}

void DynamicTextDecor::OnEnter(int32_t ms) {
  StartMode(kDynamicTyping);
  // Set after StartMode, which leaves the clock as it was. A value above 0 starts the text partly
  // typed.
  elapsed_ = ms;
}

void DynamicTextDecor::OnUpdate(int32_t ms) {
  switch (state_) {
    case kDynamicTyping:
    case kDynamicStopped:
      // Called before and after the clock moves: the first call covers where the characters were,
      // the second where they are now. With only one of them a moving character would leave a
      // trace or be cut off.
      MarkAnimatingDirty();
      elapsed_ += ms;
      RunDueElements();
      MarkAnimatingDirty();
      // RunDueElements may just have met a stop, hence the second look at the state: a waiting
      // text does not finish by itself, even when its total time is over.
      if (state_ == kDynamicTyping && totalTime_ <= elapsed_) {
        SendToMatching("RUBY*", CommandValue("TypeOut"));
        state_ = kDynamicFinished;
        Invalidate();
      }
      break;
    // The clock runs on after the end. AppendText compares it with the typing end to see how long
    // the text has been finished.
    case kDynamicFinished: elapsed_ += ms; break;
    default: break;
  }
  // The frame's collection must visit the decor while characters appear
  // (and once after, for the last places).
  if (!frameDirty_.IsEmpty() || !previousDirty_.IsEmpty()) {
    RectI area;
    UnionRectInto(area, frameDirty_, previousDirty_);
    Transform2D lo;
    AddPendingBounds(MapOutward(*GetLocalTransformWithOrigin(&lo), area));
  }
  Surface::OnUpdate(ms);
}

// ---- Life cycle ----

int32_t DynamicTextDecor::Rebuild() {
  built_ = true;
  Clear();
  return 0;
}

void DynamicTextDecor::Setup() {
  // Must come before Rebuild, because parsing the base markup of a visible decor already switches
  // it to typing.
  state_ = kDynamicIdle;
  // The base markup is parsed only on the first Setup; later ones keep the text that is there.
  if (!built_) Rebuild();
  if (ScriptHost* host = GetScriptHost()) {
    shared_ = host->GetSharedTextValue();
    if (shared_ != nullptr) shared_->Add(this);
  }
  Surface::Setup();
}

void DynamicTextDecor::Teardown() {
  if (shared_ != nullptr) {
    shared_->Remove(this);
    // Nulled so that the destructor does not take the decor out a second time.
    shared_ = nullptr;
  }
  if (segmentEvents_) {
    if (ScriptHost* host = GetScriptHost()) host->OnTextRemoved(this);
  }
  Surface::Teardown();
}

void DynamicTextDecor::Dispose() {
  // The pointers in styleOf_ lead into the elements just freed, so both lists are emptied
  // together.
  elements_.clear();
  styleOf_.clear();
  if (parser_ != nullptr) {
    parser_->tagStack.clear();
    parser_->styleStack.clear();
  }
  Surface::Dispose();
}

// ---- Queries ----

void DynamicTextDecor::GetEndPoint(double* x, double* y) const {
  *x = pen_.endX;
  *y = pen_.endY + (pen_.extentBottom - pen_.endY) / 2;
}

std::string DynamicTextDecor::GetMarkup(bool withBreaks) const {
  return MarkupToText(elements_, 0, elements_.size(), withBreaks);
}

int32_t DynamicTextDecor::GetCharPos(int32_t index, double* x, double* y) const {
  *x = *y = 0.0;
  // The index counts elements of all kinds, not characters. An index out of range or on a
  // non-visual element gives -1 with both coordinates at 0. The values come from the cell, the
  // place the pen gave, which the alignment does not change; it moves the box.
  if (index < 0 || static_cast<size_t>(index) >= elements_.size() || !IsVisual(elements_[index].get())) return -1;
  const VisualElement* v = AsVisual(elements_[index].get());
  *x = v->cell.left;
  *y = v->cell.top;
  return 0;
}

bool DynamicTextDecor::GetCharPos(int32_t index, double* x, double* y) {
  return static_cast<const DynamicTextDecor*>(this)->GetCharPos(index, x, y) == 0;
}

// A negative index is treated as 0, so the search begins at element 1. Nothing is missed: the
// first element is a segment start or a wait, neither of which is visual. -1 means that there is
// none.
int32_t DynamicTextDecor::NextVisualIndex(int32_t index) const {
  for (size_t i = static_cast<size_t>(std::max(index, 0)) + 1; i < elements_.size(); ++i)
    if (IsVisual(elements_[i].get())) return static_cast<int32_t>(i);
  return -1;
}

int32_t DynamicTextDecor::PrevVisualIndex(int32_t index) const {
  // An index beyond the end is cut back to the size, so the search then begins at the last
  // element.
  const int32_t top = std::min<int32_t>(index, static_cast<int32_t>(elements_.size()));
  for (int32_t i = top - 1; i >= 0; --i)
    if (IsVisual(elements_[static_cast<size_t>(i)].get())) return i;
  return -1;
}

bool DynamicTextDecor::IsOperationRunning(int32_t kind) {
  if (Surface::IsOperationRunning(kind)) return true;
  // Only active typing counts as running. A text waiting at a stop does not, although
  // GetRestOperationTime still gives the time left for it.
  return (kind == kOperationAny || kind == kOperationEffect) && state_ == kDynamicTyping;
}

uint32_t DynamicTextDecor::GetRestOperationTime(int32_t kind) {
  uint32_t rest = Surface::GetRestOperationTime(kind);
  // The rest is the larger of the base's and the typing's, floored at 0 because a waiting text's
  // clock can pass its total. An operation without an end keeps its special value.
  if ((kind == kOperationAny || kind == kOperationEffect) &&
      (state_ == kDynamicTyping || state_ == kDynamicStopped) && rest != kOperationNoEnd)
    rest = std::max(rest, static_cast<uint32_t>(std::max(0, totalTime_ - elapsed_)));
  return rest;
}

// ---- Layout ----

void DynamicTextDecor::LayoutSegment(size_t from) {
  // Places the elements from `from` on, in a fixed order: sizes first, then the pen, then the
  // alignment, and finally the objects and shadows, which take over the aligned boxes. The ruby
  // list is emptied so that the alignment moves only this segment's readings.
  segmentRubies_.clear();
  MeasureRange(from);
  LayoutRange(from);
  // The alignment moves the segment end's point, not the layout's.
  segEndX_ = pen_.endX;
  segEndY_ = pen_.endY;
  if (layout_.horizontal) {
    AlignLinesHorizontal(from);
  } else {
    AlignColumnsVertical(from);
  }
  PlaceObjectChildren(from);
  if (HasShadow()) MakeShadowRects(from);
}

// Fills in each visual element's advance, offset and ascent. The box holds only a size here, with
// its corner at 0, 0; LayoutRange moves it to its place.
void DynamicTextDecor::MeasureRange(size_t from) {
  TextRasterizer rasterizer;
  for (size_t i = from; i < elements_.size(); ++i) {
    MarkupElement* e = elements_[i].get();
    const TextStyle& style = StyleAt(i);
    switch (e->Kind()) {
      case kMarkupChar: {
        auto* c = static_cast<CharElement*>(e);
        int32_t iw = 0, ih = 0;
        rasterizer.MeasureChar(style, c->code, layout_.horizontal, c->offsetX, c->offsetY, c->advanceWidth,
                               c->advanceHeight, iw, ih, c->ascent, c->descent);
        c->box = RectI(0, 0, iw, ih);
        break;
      }
      case kMarkupImage: {
        auto* img = static_cast<ImageElement*>(e);
        img->picture = std::make_unique<PixelBuffer>();
        if (img->picture->Load(img->path) != 0) ReportInternalError(kSourceDynamicLayout, 76);
        int32_t w = 0, h = 0;
        img->picture->GetSize(w, h);
        // The picture is scaled to the font height and keeps its proportions: 48 x 32 in a font of
        // size 24 gives a factor of 0.75 and 36 x 24. The height check avoids a division by zero.
        if (img->fontSize && h > 0) {
          const double k = static_cast<double>(style.size) / static_cast<double>(h);
          w = static_cast<int32_t>(w * k);
          h = static_cast<int32_t>(h * k);
        }
        img->offsetX = img->offsetY = 0;
        img->advanceWidth = w;
        img->advanceHeight = h;
        int32_t iw = w, ih = h;
        // Room for the font's shadow (one pixel to the right and below) and rim (one pixel on each
        // side). With both, a 36 x 24 picture needs a box of 39 x 27 and an offset of 1, 1. The
        // advance stays at 36 x 24, so the decoration does not widen the spacing.
        if (img->fontShape) {
          if ((style.shadow >> 24) != 0) {
            ++iw;
            ++ih;
          }
          if ((style.rim >> 24) != 0) {
            img->offsetX = img->offsetY = 1;
            iw += 2;
            ih += 2;
          }
        }
        img->box = RectI(0, 0, iw, ih);
        img->ascent = h;
        img->descent = 0;
        break;
      }
      case kMarkupObject: {
        auto* o = static_cast<ObjectElement*>(e);
        Decor* child = o->childName.empty() ? nullptr : FindChild(o->childName);
        // The child is made once and found by its name afterwards. Its size is read after Setup,
        // because only then has its script built anything.
        if (child == nullptr) {
          auto* object = new ObjectBase(0, 0, 0, objectScript_, o->command);
          o->childName = FormatString("OBJECT%03d", objectCounter_++);
          object->SetOwnerMode(GetOwnerMode());
          AttachAt(o->childName, object);
          object->Setup();
          // A script object has no size of its own: it takes the room of
          // what its constructor made (nothing shown, no room).
          o->screenRect = RectI();
          object->GetTreeScreenBounds(&o->screenRect);
        }
        const int32_t w = o->screenRect.Width(), h = o->screenRect.Height();
        o->offsetX = o->offsetY = 0;
        o->advanceWidth = w;
        o->advanceHeight = h;
        o->box = RectI(0, 0, w, h);
        o->ascent = h;
        o->descent = 0;
        break;
      }
      default: break;
    }
  }
}

// Sends the elements through the pen, which carries its place from segment to segment. This is why
// an appended text goes on where the last one ended.
void DynamicTextDecor::LayoutRange(size_t from) {
  const LinePenSettings pen = PenSettings();
  for (size_t i = from; i < elements_.size(); ++i) {
    MarkupElement* e = elements_[i].get();
    const TextStyle& style = StyleAt(i);
    switch (e->Kind()) {
      case kMarkupChar:
      case kMarkupImage:
      case kMarkupObject: {
        VisualElement* v = AsVisual(e);
        v->cell = pen_.Place(pen, v->advanceWidth, v->advanceHeight, style.interval);
        const int32_t iw = v->box.Width(), ih = v->box.Height();
        // The cell is the room in the line, and the box is the picture laid around it. A cell at
        // 100 with an offset of 1 gives a box starting at 99, so a rim sticks out of the cell
        // instead of pushing the character aside.
        v->box = RectI(v->cell.left - v->offsetX, v->cell.top - v->offsetY, v->cell.left - v->offsetX + iw,
                       v->cell.top - v->offsetY + ih);
        if (e->Kind() == kMarkupObject) {
          if (Decor* d = FindChild(static_cast<ObjectElement*>(e)->childName)) d->SetPosition(v->cell.left, v->cell.top);
        }
        break;
      }
      case kMarkupBreak: pen_.NewLine(pen, false); break;
      case kMarkupSpace: pen_.Space(pen, static_cast<SpaceElement*>(e)->size); break;
      case kMarkupWait: pen_.Wait(static_cast<WaitElement*>(e)->ms); break;
      case kMarkupRuby: BeginRuby(*static_cast<RubyElement*>(e)); break;
      case kMarkupRubyEnd: EndRuby(style); break;
      default: break;
    }
  }
}

// The reading's name is fixed here, but its child is made only in EndRuby, when the width of the
// base text is known. A reading without characters gets no child, so FindChild may answer null for
// this name.
void DynamicTextDecor::BeginRuby(RubyElement& e) {
  if (!pen_.BeginRuby(e.text, FormatString("RUBY%03d", rubyCounter_))) ReportInternalError(kSourceDynamicLayout, 387);
  ++rubyCounter_;
  e.childName = pen_.ruby.name;
}

void DynamicTextDecor::EndRuby(const TextStyle& style) {
  if (!pen_.EndRuby()) ReportInternalError(kSourceDynamicLayout, 409);
  const LinePen::RubyGroup& ruby = pen_.ruby;
  const int32_t m = CountSjisChars(ruby.text);
  // An empty reading makes no child and leaves the base text as it is.
  if (m == 0) return;
  if (layout_.rubySize < 1) ReportInternalError(kSourceDynamicLayout, 422);
  // The reading takes the style in force at the end of its base text, with only the size and, if
  // one is set, the face replaced.
  FontStyle font = style;
  font.size = layout_.rubySize;
  if (!rubyFace_.empty()) font.face = rubyFace_;
  int32_t rw = 0, rh = 0;
  TextRasterizer().MeasureString(font, layout_.horizontal, ruby.text, rw, rh);
  // The first reading character shows with the first base character, the
  // last with the last.
  const RubyPlacement p =
      pen_.PlaceRuby(PenSettings(), m, rw, rh, layout_.rubySize, layout_.rubyOffset, static_cast<int32_t>(style.interval));
  Decor* existing = FindChild(ruby.name);
  if (existing != nullptr) {
    existing->SetPosition(p.x, p.y);
  } else {
    auto* child = new DynamicTextDecor(p.x, p.y, 0, p.width, p.height);
    child->SetTimeScale(layout_.timeScale);
    // Otherwise the script host would be told of a text's begin and end for each reading too.
    child->SetSegmentEvents(false);
    // Just-fit alignment spreads the reading evenly over the room PlaceRuby worked out for it.
    child->SetFixedWidth(false);
    child->SetHAlign(kAlignJustFit);
    child->SetVAlign(kAlignJustFit);
    TextStyle childStyle;
    static_cast<FontStyle&>(childStyle) = font;
    // With no effect and a speed of 0, each reading character is complete as soon as it is due.
    childStyle.effect = kEffectNormal;
    childStyle.interval = static_cast<uint32_t>(p.interval);
    childStyle.speed = 0;
    childStyle.sound = Path();
    child->SetStyle(childStyle);
    child->SetInitialWait(static_cast<uint32_t>(p.initialWait));
    child->SetBlend(GetBlend());
    child->SetSampling(GetSampling());
    child->SetHorizontal(layout_.horizontal);
    child->SetShadowColor(shadow_);
    child->SetShadowBlend(shadowBlend_);
    child->SetShadowThick(2);
    child->SetQuality(layout_.quality);
    child->SetOwnerMode(GetOwnerMode());
    AttachAt(ruby.name, child);
    // Setup comes before the text because the first Setup rebuilds the decor, which clears it;
    // text added earlier would be lost. The settings above must also be in place by then, since
    // AppendText lays the text out at once.
    child->Setup();
    child->AppendText(ruby.text, "");
    existing = child;
  }
  // The second value is the start of the line or column the base text stands in. The alignment
  // compares it with the line it is moving, to take the reading along.
  segmentRubies_.push_back(RubyChild{existing, layout_.horizontal ? ruby.startY : ruby.startX});
}

// Splits the new elements into lines by the top of their cells and moves the boxes of each line,
// first up or down within the line, then sideways. The cells stay as the pen placed them, since
// they are what tells the lines apart.
void DynamicTextDecor::AlignLinesHorizontal(size_t from) {
  if (layout_.vAlign < kAlignTop || layout_.vAlign > kAlignJustFit) ReportInternalError(kSourceDynamicAlign, 86);
  // At least the set width, but wider when a line has grown beyond it.
  const int32_t width = std::max(pen_.extentRight, layout_.width);
  std::vector<size_t> items;
  auto flush = [&]() {
    if (items.empty()) return;
    const int32_t lineTop = AsVisual(elements_[items[0]].get())->cell.top;
    int32_t lineH = 0, asc = 0, rightEnd = 0;
    for (size_t i : items) {
      const VisualElement* v = AsVisual(elements_[i].get());
      lineH = std::max(lineH, v->cell.Height());
      asc = std::max(asc, v->ascent);
      rightEnd = std::max(rightEnd, v->cell.right);
    }
    for (size_t i : items) {
      VisualElement* v = AsVisual(elements_[i].get());
      const int32_t ch = v->cell.Height(), bh = v->box.Height();
      int32_t top = v->box.top;
      switch (layout_.vAlign) {
        case kAlignTop: top = lineTop; break;
        case kAlignMiddle:
        case kAlignJustFit: top = lineTop + (lineH - ch) / 2; break;
        case kAlignBaseLine: top = lineTop + asc - v->ascent; break;
        case kAlignBottom: top = lineTop + lineH - ch; break;
        default: break;
      }
      v->box.top = top;
      v->box.bottom = top + bh;
    }
    // The segment's end point moves only with the line it stands on, normally the last one.
    const bool endOnLine = segEndY_ == lineTop;
    auto shift = [&](int32_t dx) {
      for (size_t i : items) {
        VisualElement* v = AsVisual(elements_[i].get());
        v->box = Moved(v->box, dx, 0);
      }
      for (const RubyChild& r : segmentRubies_) {
        if (r.line != lineTop) continue;
        double x = 0, y = 0;
        r.child->GetPosition(x, y);
        r.child->SetPosition(x + dx, y);
      }
      if (endOnLine) segEndX_ += dx;
    };
    const int32_t free = width - rightEnd;
    switch (layout_.hAlign) {
      case kAlignCenter: shift(free / 2); break;
      case kAlignRight: shift(free); break;
      case kAlignJustFit:
        if (items.size() == 1) {
          VisualElement* v = AsVisual(elements_[items[0]].get());
          // There is no gap to widen around a single element, so it gets half of the free room on
          // its left.
          v->box = Moved(v->box, free / 2 - v->box.left, 0);
          if (endOnLine) segEndX_ = v->cell.Width() + free / 2;
        } else if (free >= 1) {
          // The free room is shared among the gaps. Four cells of 20 in a width of 110, with no
          // character space, leave 30, so each gap is 10 and the cells start at 0, 30, 60 and 90.
          // The position is summed as a float and cut only for placing, so rounding losses do not
          // add up along the line.
          const float gap = static_cast<float>(free) / static_cast<float>(items.size() - 1);
          float pos = 0.0f;
          int32_t lastRight = 0;
          for (size_t i : items) {
            VisualElement* v = AsVisual(elements_[i].get());
            const int32_t left = static_cast<int32_t>(pos);
            v->box = Moved(v->box, left - v->offsetX - v->box.left, 0);
            lastRight = left + v->cell.Width();
            pos += static_cast<float>(v->cell.Width() + layout_.charSpace) + gap;
          }
          if (endOnLine) segEndX_ = lastRight;
        }
        break;
      case kAlignLeft:
      case kAlignBaseLine: break;
      default: ReportInternalError(kSourceDynamicAlign, 86);
    }
    items.clear();
  };
  int32_t currentTop = 0;
  for (size_t i = from; i < elements_.size(); ++i) {
    if (!IsVisual(elements_[i].get())) continue;
    const int32_t top = AsVisual(elements_[i].get())->cell.top;
    // A different cell top means that a new line has begun; the one collected so far is complete.
    // The call after the loop handles the last line.
    if (!items.empty() && top != currentTop) flush();
    currentTop = top;
    items.push_back(i);
  }
  flush();
}

// Works on columns that still run from left to right, as the pen laid them, and turns them round
// at the end. Until then, left and right are therefore exchanged.
void DynamicTextDecor::AlignColumnsVertical(size_t from) {
  if (layout_.hAlign < kAlignLeft || layout_.hAlign > kAlignJustFit) ReportInternalError(kSourceDynamicAlign, 619);
  // Without a fixed size the columns are aligned within the height the text has reached.
  const int32_t height = layout_.fixedWidth ? layout_.height : pen_.extentBottom;
  std::vector<size_t> items;
  auto flush = [&]() {
    if (items.empty()) return;
    const int32_t colX = AsVisual(elements_[items[0]].get())->cell.left;
    int32_t colW = 0, bottom = 0;
    for (size_t i : items) {
      const VisualElement* v = AsVisual(elements_[i].get());
      colW = std::max(colW, v->cell.Width());
      bottom = std::max(bottom, v->cell.bottom);
    }
    const bool endOnColumn = segEndX_ == colX;
    auto shift = [&](int32_t dy) {
      for (size_t i : items) {
        VisualElement* v = AsVisual(elements_[i].get());
        v->box = Moved(v->box, 0, dy);
      }
      for (const RubyChild& r : segmentRubies_) {
        if (r.line != colX) continue;
        double x = 0, y = 0;
        r.child->GetPosition(x, y);
        r.child->SetPosition(x, y + dy);
      }
      if (endOnColumn) segEndY_ += dy;
    };
    const int32_t free = height - bottom;
    switch (layout_.vAlign) {
      case kAlignMiddle: shift(free / 2); break;
      case kAlignBottom: shift(free); break;
      case kAlignJustFit:
        if (items.size() == 1) {
          VisualElement* v = AsVisual(elements_[items[0]].get());
          v->box = Moved(v->box, 0, free / 2 - v->box.top);
          if (endOnColumn) segEndY_ = v->cell.Height() + free / 2;
        } else if (free >= 1) {
          // The same sharing as in a horizontal line, with heights in place of widths.
          const float gap = static_cast<float>(free) / static_cast<float>(items.size() - 1);
          float pos = 0.0f;
          int32_t lastBottom = 0;
          for (size_t i : items) {
            VisualElement* v = AsVisual(elements_[i].get());
            const int32_t top = static_cast<int32_t>(pos);
            v->box = Moved(v->box, 0, top - v->offsetY - v->box.top);
            lastBottom = top + v->cell.Height();
            pos += static_cast<float>(v->cell.Height() + layout_.charSpace) + gap;
          }
          if (endOnColumn) segEndY_ = lastBottom;
        }
        break;
      default: break;
    }
    for (size_t i : items) {
      VisualElement* v = AsVisual(elements_[i].get());
      const int32_t bw = v->box.Width(), cw = v->cell.Width();
      int32_t left = v->cell.left;
      switch (layout_.hAlign) {
        // Left and right look swapped because the columns are mirrored below. A cell at the right
        // edge of its column here ends up at the left edge afterwards.
        case kAlignLeft: left = colX + colW - cw; break;
        case kAlignRight: left = colX; break;
        default: left = colX + (colW - cw) / 2; break;
      }
      v->box.left = left - v->offsetX;
      v->box.right = v->box.left + bw;
    }
    items.clear();
  };
  int32_t currentLeft = 0;
  for (size_t i = from; i < elements_.size(); ++i) {
    if (!IsVisual(elements_[i].get())) continue;
    const int32_t left = AsVisual(elements_[i].get())->cell.left;
    if (!items.empty() && left != currentLeft) flush();
    currentLeft = left;
    items.push_back(i);
  }
  flush();
  // The first column stands at the right.
  const int32_t e = pen_.extentRight;
  for (size_t i = from; i < elements_.size(); ++i) {
    if (!IsVisual(elements_[i].get())) continue;
    VisualElement* v = AsVisual(elements_[i].get());
    // Mirrors the box within the text's extent: with an extent of 200, a box from 10 to 34 comes
    // to stand from 166 to 190. The old left edge is saved because the next line overwrites it.
    const int32_t l = v->box.left;
    v->box.left = e - v->box.right;
    v->box.right = e - l;
  }
  segEndX_ = e - segEndX_;
  for (const RubyChild& r : segmentRubies_) {
    // The reading's corner is mirrored, so that it stands on the far side
    // of its column as it stood on the near side before.
    double x = 0, y = 0;
    r.child->GetPosition(x, y);
    r.child->SetPosition(e - x, y);
  }
}

// Runs after the alignment. LayoutRange put the children at their cells, which may differ from the
// aligned boxes.
void DynamicTextDecor::PlaceObjectChildren(size_t from) {
  for (size_t i = from; i < elements_.size(); ++i) {
    if (elements_[i]->Kind() != kMarkupObject) continue;
    auto* o = static_cast<ObjectElement*>(elements_[i].get());
    if (Decor* d = FindChild(o->childName)) d->SetPosition(o->box.left, o->box.top);
  }
}

void DynamicTextDecor::MakeShadowRects(size_t from) {
  for (size_t i = from; i < elements_.size(); ++i) {
    if (!IsVisual(elements_[i].get())) continue;
    VisualElement* v = AsVisual(elements_[i].get());
    // Adding the offset undoes its subtraction in LayoutRange. The rectangle then grows by the
    // thickness on each side, just as MakeShadowImage enlarges the picture: 24 x 24 with a
    // thickness of 2 becomes 28 x 28.
    const RectI b = Moved(v->box, v->offsetX, v->offsetY);
    v->shadowBox = RectI(b.left - shadowThick_, b.top - shadowThick_, b.right + shadowThick_, b.bottom + shadowThick_);
  }
}

// ---- Glyphs ----

namespace {

// Lays src over dst at (x, y) ("over" with straight alpha).
void BlendOver(PixelBuffer& dst, const PixelBuffer& src, int32_t x, int32_t y, bool asShape, uint32_t colour) {
  for (int32_t sy = 0; sy < src.Height(); ++sy) {
    const int32_t dy = y + sy;
    // Rows and columns outside the target are left out, so x and y may be negative or reach past
    // the edge.
    if (dy < 0 || dy >= dst.Height()) continue;
    const uint32_t* s = src.Row(sy);
    uint32_t* d = dst.Row(dy);
    for (int32_t sx = 0; sx < src.Width(); ++sx) {
      const int32_t dx = x + sx;
      if (dx < 0 || dx >= dst.Width()) continue;
      uint32_t p = s[sx];
      // As a shape, the source gives only its alpha and the colour comes from the argument. The
      // two alphas multiply: 128 with a colour alpha of 128 gives 64.
      if (asShape) p = ((((p >> 24) * (colour >> 24)) / 255) << 24) | (colour & 0xFFFFFF);
      const uint32_t sa = p >> 24;
      if (sa == 0) continue;
      const uint32_t q = d[dx];
      const uint32_t da = q >> 24;
      // Alpha 128 over an opaque pixel gives 128 + 255 * 127 / 255 = 255, so an opaque target
      // stays opaque.
      const uint32_t outA = sa + da * (255 - sa) / 255;
      if (outA == 0) continue;
      uint32_t out = outA << 24;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t sc = (p >> shift) & 0xFF, dc = (q >> shift) & 0xFF;
        // Both colours are weighted by their share of the coverage and divided by the resulting
        // alpha, because the pixels hold straight rather than premultiplied colours.
        const uint32_t c = (sc * sa + dc * da * (255 - sa) / 255) / outA;
        out |= std::min<uint32_t>(c, 255) << shift;
      }
      d[dx] = out;
    }
  }
}

}  // namespace

// Makes a soft shadow from the picture's alpha: copied into a larger surface, reduced to a mask,
// blurred once per pixel of thickness and tinted. The margin on each side gives the blur room to
// spread. Null when a surface cannot be made; drawing then leaves the shadow out.
std::unique_ptr<PixelBuffer> DynamicTextDecor::MakeShadowImage(const PixelBuffer& image) const {
  const int32_t w = image.Width() + 2 * shadowThick_, h = image.Height() + 2 * shadowThick_;
  auto mask = std::make_unique<PixelBuffer>();
  mask->SetUseGdi(false);
  if (mask->CreateSurface(w, h) != 0) return nullptr;
  mask->Fill(0);
  BlendOver(*mask, image, shadowThick_, shadowThick_, false, 0);
  ExtractAlphaMask(*mask);
  auto scratch = std::make_unique<PixelBuffer>();
  scratch->SetUseGdi(false);
  if (scratch->CreateSurface(w, h) != 0) return nullptr;
  // Each pass reads the previous one's result.
  for (int32_t pass = 0; pass < shadowThick_; ++pass) {
    scratch->Fill(0);
    BlurCoverageRing(*scratch, *mask, nullptr);
    // After the swap, mask holds the newest result whatever the number of passes, so the tint
    // below needs no case of its own.
    std::swap(scratch, mask);
  }
  TintMaskShadow(*mask, 1, shadow_);
  mask->SetHasAlpha(true);
  return mask;
}

void DynamicTextDecor::PrepareGlyph(size_t index, const TextStyle& style) {
  MarkupElement* e = elements_[index].get();
  if (e->Kind() == kMarkupChar) {
    auto* c = static_cast<CharElement*>(e);
    const int32_t w = c->box.Width(), h = c->box.Height();
    // A character without any extent gets no picture; Paint passes over such elements.
    if (w <= 0 || h <= 0) return;
    // The picture depends on nothing but its key: every character shown
    // the same way shares one.
    GlyphPictures& pictures = GlyphPictures::Instance();
    const GlyphPictureKey key = MakeGlyphPictureKey(style, c->code, w, h, layout_.quality, layout_.horizontal);
    // The function runs only when a new picture has to be made. If that fails, null comes back and
    // the character stays without a picture.
    GlyphPictures::Picture glyph = pictures.Get(key, [&]() -> std::unique_ptr<PixelBuffer> {
      auto made = std::make_unique<PixelBuffer>();
      made->SetUseGdi(false);
      if (made->CreateSurface(w, h) != 0) return nullptr;
      made->Fill(0);
      made->SetHasAlpha(true);
      TextRasterizer().Draw(layout_.quality, *made, c->code, RectI(0, 0, w, h), style, layout_.horizontal);
      return made;
    });
    if (glyph == nullptr) return;
    // Must come before glyph is moved away below, since the shadow is drawn from it. The shadow is
    // shared under a key built from the glyph's key, its colour and its thickness.
    if (HasShadow())
      c->shadow = pictures.Get(MakeShadowPictureKey(key, shadow_, shadowThick_),
                               [&]() { return MakeShadowImage(*glyph); });
    c->glyph = std::move(glyph);
  } else if (e->Kind() == kMarkupImage) {
    auto* img = static_cast<ImageElement*>(e);
    if (img->picture == nullptr || !img->picture->IsCreated()) return;
    PixelBuffer* source = img->picture.get();
    if (img->fontColor) RecolorImage(*source, style.color);
    std::unique_ptr<PixelBuffer> scaled;
    if (img->fontSize && (img->advanceWidth != source->Width() || img->advanceHeight != source->Height())) {
      scaled = std::make_unique<PixelBuffer>();
      scaled->SetUseGdi(false);
      if (img->advanceWidth <= 0 || img->advanceHeight <= 0 ||
          scaled->CreateSurface(img->advanceWidth, img->advanceHeight) != 0)
        return;
      scaled->Fill(0);
      StretchBlitBilinear(*scaled, nullptr, *source, nullptr, nullptr);
      scaled->SetHasAlpha(source->HasAlpha());
      source = scaled.get();
    }
    const bool shaped = img->fontShape && ((style.rim >> 24) != 0 || (style.shadow >> 24) != 0);
    auto glyph = std::make_unique<PixelBuffer>();
    glyph->SetUseGdi(false);
    const int32_t w = img->box.Width(), h = img->box.Height();
    if (w <= 0 || h <= 0 || glyph->CreateSurface(w, h) != 0) return;
    glyph->Fill(0);
    glyph->SetHasAlpha(true);
    if (shaped) {
      const int32_t ox = img->offsetX, oy = img->offsetY;
      // From the bottom up: the shadow one pixel to the lower right, then four copies in the rim
      // colour, each shifted by one pixel, and the picture itself on top. MeasureRange reserved
      // the matching room, so with an offset of 1 the left rim copy starts at 0.
      if ((style.shadow >> 24) != 0) BlendOver(*glyph, *source, ox + 1, oy + 1, true, style.shadow);
      if ((style.rim >> 24) != 0) {
        BlendOver(*glyph, *source, ox - 1, oy, true, style.rim);
        BlendOver(*glyph, *source, ox + 1, oy, true, style.rim);
        BlendOver(*glyph, *source, ox, oy - 1, true, style.rim);
        BlendOver(*glyph, *source, ox, oy + 1, true, style.rim);
      }
      BlendOver(*glyph, *source, ox, oy, false, 0);
      if (HasShadow()) img->shadow = MakeShadowImage(*glyph);
    } else {
      // A picture without an alpha channel is opaque.
      const bool alpha = source->HasAlpha();
      for (int32_t y = 0; y < std::min(h, source->Height()); ++y) {
        const uint32_t* s = source->Row(y);
        uint32_t* d = glyph->Row(y);
        for (int32_t x = 0; x < std::min(w, source->Width()); ++x) d[x] = alpha ? s[x] : (s[x] | 0xFF000000u);
      }
    }
    img->glyph = std::move(glyph);
  }
}

// Prepares the pictures regardless of the clock, beginning behind the last one already done.
// AppendText relies on this to handle just the new segment.
void DynamicTextDecor::PrepareAllGlyphs() {
  for (size_t i = static_cast<size_t>(prepared_ + 1); i < elements_.size(); ++i)
    if (IsGlyph(elements_[i].get())) PrepareGlyph(i, StyleAt(i));
  prepared_ = static_cast<int32_t>(elements_.size()) - 1;
  layoutValid_ = true;
}

// Prepares only what is due by now. Returning early leaves layoutValid_ false on purpose: the next
// Paint or hit test then comes back for the elements that have become due since.
void DynamicTextDecor::PrepareDueGlyphs() {
  int64_t r = elapsed_;
  for (size_t i = 0; i < elements_.size(); ++i) {
    if (r < 0) return;
    const TextStyle& s = StyleAt(i);
    const int64_t step = StepOf(i, s);
    if (step < 0) return;
    if (static_cast<int32_t>(i) > prepared_) {
      if (IsGlyph(elements_[i].get())) PrepareGlyph(i, s);
      prepared_ = static_cast<int32_t>(i);
    }
    r -= step;
  }
  layoutValid_ = true;
}

// ---- Drawing ----

Transform2D DynamicTextDecor::ContentTransform(const Transform2D& t) {
  Transform2D lo;
  return Composed(t, *GetLocalTransformWithOrigin(&lo));
}

int32_t DynamicTextDecor::EffectTransform(size_t index, const TextStyle& style, int64_t age, Transform2D& tr) const {
  const VisualElement* v = AsVisual(elements_[index].get());
  // Moves to the glyph's place first, so the effect works in the glyph's own coordinates.
  tr.Compose(Translation(v->box.left, v->box.top));
  // "Normal" is finished the moment it comes due.
  if (style.effect == kEffectNormal) return 0;
  // The return value is the time the appearance still needs, with 0 or less meaning finished. The
  // seed depends only on the decor and the element, so a character passes the same seed in each
  // frame.
  return ApplyCharEffect(style.effect, static_cast<uint32_t>(std::clamp<int64_t>(age, 0, INT32_MAX)), style.speed,
                         speedFactor_, v->box, style.size,
                         CharEffectSeed(serial_, static_cast<uint32_t>(index)), tr);
}

// Walks the due elements with the clock: fn(index, style, age).
struct DynamicTextDecor::Walk {
  template <typename Fn>
  static void Due(const DynamicTextDecor& d, Fn&& fn) {
    // r is the time since the element came due. With steps of 50 and 120 ms elapsed, the ages are
    // 120, 70 and 20, and the fourth element is reached with -30 and ends the walk. A held stop
    // ends it too, and so does fn by answering false.
    int64_t r = d.elapsed_;
    for (size_t i = 0; i < d.elements_.size(); ++i) {
      if (r < 0) return;
      const TextStyle& s = d.StyleAt(i);
      const int64_t step = d.StepOf(i, s);
      if (step < 0) return;
      if (IsVisual(d.elements_[i].get())) {
        if (!fn(i, s, r)) return;
      }
      r -= step;
    }
  }
};

void DynamicTextDecor::Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  if (state_ == kDynamicIdle || elements_.empty()) return;
  if (!layoutValid_) {
    if (state_ == kDynamicFinished) {
      PrepareAllGlyphs();
    } else {
      PrepareDueGlyphs();
    }
  }
  const Transform2D t2 = ContentTransform(t);
  const uint8_t sampling = GetSampling() ? 1 : 0;
  const int32_t blend = GetBlend();
  // A shadow blend of 0 means that the shadow is blended like the text itself.
  const int32_t shadowBlend = shadowBlend_ == 0 ? blend : shadowBlend_;
  const uint32_t colour = GetColor();
  auto drawOne = [&](size_t i, const TextStyle& s, int64_t age, bool shadowPass, bool effect) {
    const VisualElement* v = AsVisual(elements_[i].get());
    const PixelBuffer* image = shadowPass ? v->shadow.get() : v->glyph.get();
    if (image == nullptr || !image->IsCreated()) return;
    Transform2D tr = t2;
    if (effect) {
      EffectTransform(i, s, age, tr);
    } else {
      tr.Compose(Translation(v->box.left, v->box.top));
    }
    // Applied on top of the effect's transform, so a shadow moves, turns or grows along with its
    // character.
    if (shadowPass) tr.Compose(Translation(v->shadowBox.left - v->box.left, v->shadowBox.top - v->box.top));
    DrawImage(target, *image, tr, nullptr, clip, shadowPass ? shadowBlend : blend, sampling, 0, 0, colour);
  };
  // All shadows are drawn before the first glyph. In a single pass, a character's shadow would
  // fall on the glyph of its neighbour.
  for (int pass = HasShadow() ? 0 : 1; pass < 2; ++pass) {
    const bool shadowPass = pass == 0;
    // A finished text no longer needs the clock: each glyph is drawn at its final place without
    // any effect.
    if (state_ == kDynamicFinished) {
      for (size_t i = 0; i < elements_.size(); ++i)
        if (IsGlyph(elements_[i].get())) drawOne(i, StyleAt(i), 0, shadowPass, false);
    } else {
      Walk::Due(*this, [&](size_t i, const TextStyle& s, int64_t age) {
        if (IsGlyph(elements_[i].get())) drawOne(i, s, age, shadowPass, true);
        return true;
      });
    }
  }
}

// Collects in frameDirty_ the places of the characters whose appearance is still running, each
// with its shadow. completed_ lets later frames skip those that are done, so the repainted area
// stays small in a long text.
void DynamicTextDecor::MarkAnimatingDirty() {
  bool advancing = true;
  Walk::Due(*this, [&](size_t i, const TextStyle& s, int64_t age) {
    if (!IsGlyph(elements_[i].get()) || static_cast<int32_t>(i) <= completed_) return true;
    const VisualElement* v = AsVisual(elements_[i].get());
    Transform2D tr;
    const int32_t rest = EffectTransform(i, s, age, tr);
    Unite(frameDirty_, MapBounds(tr, RectI(0, 0, v->box.Width(), v->box.Height())));
    if (!v->shadowBox.IsEmpty()) {
      Transform2D ts = tr;
      ts.Compose(Translation(v->shadowBox.left - v->box.left, v->shadowBox.top - v->box.top));
      Unite(frameDirty_, MapBounds(ts, RectI(0, 0, v->shadowBox.Width(), v->shadowBox.Height())));
    }
    if (advancing && rest <= 0) {
      // Its appearance is over: its final place is repainted once more in
      // this frame, and later frames leave it alone.
      completed_ = static_cast<int32_t>(i);
      Unite(frameDirty_, v->box);
      Unite(frameDirty_, v->shadowBox);
    } else {
      // completed_ is a single index, so it can move only over an unbroken run of finished
      // characters. One with a short effect behind a character still appearing is marked again
      // until that one is done too.
      advancing = false;
    }
    return true;
  });
}

// The area the text covers right now, with characters taken where their effects place them. That
// may lie outside the final boxes, so content_ would not do while the text types.
RectI DynamicTextDecor::TypedContentRect() {
  RectI r;
  Walk::Due(*this, [&](size_t i, const TextStyle& s, int64_t age) {
    if (!IsGlyph(elements_[i].get())) return true;
    const VisualElement* v = AsVisual(elements_[i].get());
    Transform2D tr;
    EffectTransform(i, s, age, tr);
    Unite(r, MapBounds(tr, RectI(0, 0, v->box.Width(), v->box.Height())));
    if (!v->shadowBox.IsEmpty()) {
      tr.Compose(Translation(v->shadowBox.left - v->box.left, v->shadowBox.top - v->box.top));
      Unite(r, MapBounds(tr, RectI(0, 0, v->shadowBox.Width(), v->shadowBox.Height())));
    }
    return true;
  });
  return r;
}

// Measured from the decor's origin, not from the first character: boxes reaching from 10 to 110
// give a width of 110.
void DynamicTextDecor::GetSize(int32_t* width, int32_t* height) {
  *width = bounds_.right;
  *height = bounds_.bottom;
}

void DynamicTextDecor::GetBounds(RectI* r) { *r = bounds_; }

// What the text shows in its present state, shadows included; an idle text shows nothing and gives
// an empty rectangle.
void DynamicTextDecor::GetContentRect(RectI* r) {
  switch (state_) {
    case kDynamicTyping:
    case kDynamicStopped: *r = TypedContentRect(); break;
    case kDynamicFinished: *r = content_; break;
    default: *r = RectI(); break;
  }
}

bool DynamicTextDecor::HasVisibleContent(const Transform2D& t) {
  if (!IsEffectivelyVisible() || state_ == kDynamicIdle) return false;
  return ContentTransform(t).IsDrawable();
}

void DynamicTextDecor::ComputeDirtyBounds(const Transform2D& t, const RectI* clip) {
  (void)clip;
  if (elements_.empty() || state_ == kDynamicIdle || !HasVisibleContent(t)) return;
  RectI content;
  GetContentRect(&content);
  if (content.IsEmpty()) return;
  Transform2D lo;
  AddPendingBounds(MapOutward(*GetLocalTransformWithOrigin(&lo), content));
}

void DynamicTextDecor::CollectOwnDirty(DirtyRegionGrid& grid, const Transform2D& t, const RectI* clip) {
  Surface::CollectOwnDirty(grid, t, clip);
  // typedArea_ is already mapped by the decor's own transform, so only t is applied to it, while
  // the two areas below are in the text's coordinates and need t2.
  if (IsDirty() && !typedArea_.IsEmpty()) {
    RectI s = MapOutward(t, typedArea_);
    if (clip == nullptr || IntersectRect(s, s, *clip)) grid.AddDirtyRect(s);
  }
  const Transform2D t2 = ContentTransform(t);
  // Last frame's area is included so that places the characters have left are painted over.
  for (const RectI* r : {&frameDirty_, &previousDirty_}) {
    if (r->IsEmpty()) continue;
    RectI s = MapOutward(t2, *r);
    if (clip != nullptr && !IntersectRect(s, s, *clip)) continue;
    grid.AddDirtyRect(s);
  }
}

// Hands out typedArea_ and previousDirty_ and empties them, even when the clip then rejects them.
// A second call within the same frame therefore does not find them again.
void DynamicTextDecor::CollectAreaRects(std::vector<RectI>& out, const Transform2D& t, const RectI* clip) {
  Surface::CollectAreaRects(out, t, clip);
  if (!typedArea_.IsEmpty()) {
    RectI s = MapOutward(t, typedArea_);
    typedArea_ = RectI();
    if (clip == nullptr || IntersectRect(s, s, *clip)) out.push_back(s);
  }
  if (previousDirty_.IsEmpty()) return;
  RectI s = MapOutward(ContentTransform(t), previousDirty_);
  previousDirty_ = RectI();
  if (clip != nullptr && !IntersectRect(s, s, *clip)) return;
  out.push_back(s);
}

void DynamicTextDecor::CommitFrame() {
  if (IsDirty()) {
    // Repainted as a whole: the old bounds now hold all it shows.
    typedArea_ = RectI();
  } else if (!frameDirty_.IsEmpty()) {
    Transform2D lo;
    // Gathers what was painted piece by piece since the last full repaint. It is mapped with the
    // transform in force now, so if the decor moves later, its old place is still known.
    UnionRectInto(typedArea_, typedArea_, MapOutward(*GetLocalTransformWithOrigin(&lo), frameDirty_));
  }
  // This frame's area becomes the one to repair in the next. The order matters: clearing first
  // would lose it.
  previousDirty_ = frameDirty_;
  frameDirty_ = RectI();
  Surface::CommitFrame();
}

Transform2D* DynamicTextDecor::GetLocalTransform(Transform2D* out) {
  Surface::GetLocalTransform(out);
  return textgeometry::WithSharedTextOpacity(GetScriptHost(), out);
}

// Painting, hit tests and dirty bounds of the content start from this transform, so the shared
// text opacity applies to them alike.
Transform2D* DynamicTextDecor::GetLocalTransformWithOrigin(Transform2D* out) {
  Surface::GetLocalTransformWithOrigin(out);
  return textgeometry::WithSharedTextOpacity(GetScriptHost(), out);
}

// ---- Hit test ----

int32_t DynamicTextDecor::HitTestElement(double x, double y, const Transform2D& t, bool detailWanted) {
  // Gives the index of the element under the point, or -1. An idle text cannot be hit, and a
  // typing one only where its characters have come due.
  const int32_t mode = GetHitMode();
  if (mode == kHitNone || !IsEffectivelyVisible() || elements_.empty() || state_ == kDynamicIdle) return -1;
  const Transform2D t2 = ContentTransform(t);
  if (!t2.IsDrawable()) return -1;
  // The detailed test reads pixels, so the pictures must exist even if the text has not been
  // painted yet.
  if (!layoutValid_) {
    if (state_ == kDynamicFinished) {
      PrepareAllGlyphs();
    } else {
      PrepareDueGlyphs();
    }
  }
  const bool detail = detailWanted || mode == kHitDetail;
  auto hit = [&](size_t i, const Transform2D& tr) {
    const VisualElement* v = AsVisual(elements_[i].get());
    double px = x, py = y;
    // The point is brought back into the element's own box, so the tests below need no regard for
    // scaling or rotation.
    InverseMapPoint(tr, px, py);
    const int32_t w = v->box.Width(), h = v->box.Height();
    if (detail) {
      if (px < 0 || py < 0 || px >= w || py >= h) return false;
      // An object has no glyph of its own: its box counts.
      if (elements_[i]->Kind() == kMarkupObject) return true;
      const PixelBuffer* g = v->glyph.get();
      if (g == nullptr || !g->IsCreated()) return false;
      const int32_t gx = static_cast<int32_t>(px), gy = static_cast<int32_t>(py);
      if (gx >= g->Width() || gy >= g->Height()) return false;
      // The pixel must be visible enough: its alpha times the opacity has to exceed 64. At an
      // opacity of 0.5, an alpha of 128 gives exactly 64 and misses, while 130 gives 65 and hits.
      return (g->GetPixel(gx, gy) >> 24) * tr.opacity > 64.0;
    }
    if (mode == kHitEllipse) return EllipseContainsPoint(RectD{0, 0, double(w), double(h)}, px, py);
    return px >= 0 && py >= 0 && px < w && py < h;
  };
  int32_t found = -1;
  if (state_ == kDynamicFinished) {
    for (size_t i = 0; i < elements_.size() && found < 0; ++i) {
      if (!IsVisual(elements_[i].get())) continue;
      const VisualElement* v = AsVisual(elements_[i].get());
      if (hit(i, Composed(t2, Translation(v->box.left, v->box.top)))) found = static_cast<int32_t>(i);
    }
    return found;
  }
  Walk::Due(*this, [&](size_t i, const TextStyle& s, int64_t age) {
    Transform2D tr = t2;
    // A glyph is tested where its effect shows it at this moment; an object has no such effect and
    // is tested at its box.
    if (IsGlyph(elements_[i].get())) {
      EffectTransform(i, s, age, tr);
    } else {
      const VisualElement* v = AsVisual(elements_[i].get());
      tr.Compose(Translation(v->box.left, v->box.top));
    }
    if (hit(i, tr)) {
      found = static_cast<int32_t>(i);
      // Ends the walk, so the first element in text order wins where boxes overlap, as in the
      // finished case above.
      return false;
    }
    return true;
  });
  return found;
}

// The force flag becomes the wish for detail: it asks for the pixel test even when the hit mode is
// a coarser one.
bool DynamicTextDecor::HitTestSelf(double x, double y, const Transform2D& t, bool force) {
  return HitTestElement(x, y, t, force) >= 0;
}

// ---- The Edit control's text child ----

void RegisterDynamicTextEditChild() {
  RegisterEditTextChildFactory([](int32_t width, int32_t height) -> Decor* {
    return new DynamicTextDecor(0, 0, 0, width, height);
  });
}

void DynamicTextDecor::DescribeConstruction(DecorConstruction& out) const {
  Decor::DescribeConstruction(out);
  out.arguments.Int("w", layout_.width).Int("h", layout_.height);
  // In the order CreateDynamicText sets them; the waits as the unsigned
  // counts the decor takes them as.
  DescribeTextStyle(out.settings, layout_.style);
  // Only the base markup is described. Text appended later is not part of the construction and
  // does not appear here.
  out.settings.Text("base_path", layout_.basePath).Flag("fixed_width", layout_.fixedWidth).Int("line_space", layout_.lineSpace)
      .Int("line_min", layout_.lineMin).Int("v_align", layout_.vAlign).Int("h_align", layout_.hAlign).Flag("horizontal", layout_.horizontal)
      .Int("char_space", layout_.charSpace).Int("blend", GetBlend()).Flag("sampling", GetSampling())
      .Text("base", baseMarkup_).Int("base_size", layout_.baseSize).Int("base_speed", layout_.baseSpeed)
      .Int("base_interval", layout_.baseInterval).Int("short_wait", static_cast<uint32_t>(layout_.shortWait))
      .Int("long_wait", static_cast<uint32_t>(layout_.longWait))
      .File("object_script", objectScript_).Int("ruby_size", layout_.rubySize).Int("ruby_offset", layout_.rubyOffset)
      .Text("ruby_face", rubyFace_).Colour("shadow", shadow_).Int("shadow_thick", shadowThick_)
      .Int("shadow_blend", shadowBlend_).Int("indent_head", layout_.indentHead).Int("indent_next", layout_.indentNext);
}
