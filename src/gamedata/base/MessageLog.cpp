/*
 * Keeps the backlog as a list of entries stacked down one virtual page. An adder has the layout
 * measure its entry relative to the entry's own top; Append then moves it down by the running
 * height, which is also where the next entry will start. Withdrawing, truncating and extending a
 * message work that height out again, mostly from the Bottom of an earlier or remaining entry.
 * Serialization stores the finished positions, so a log read back is not measured anew.
 */
#include "gamedata/base/MessageLog.h"

#include "core/Error.h"
#include "gamedata/base/BackLogLayout.h"
#include "core/Path.h"

namespace {
// Not owned: whoever installs a layout keeps it alive until it is replaced. Entries already placed
// keep their old measures.
MessageLogLayout* g_layout = nullptr;

MessageLogLayout& Layout() { return g_layout ? *g_layout : GetBackLogLayout(); }

void Shift(LogRect& r, int32_t dy) {
  r.top += dy;
  r.bottom += dy;
}

bool IsMessage(const MessageLogEntry* e) { return e && e->Kind == MessageLogEntry::kMessage; }

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Narration gets an ideographic space in front; speech in brackets, an
// ideographic space itself, and " followed by a quote stay as they are.
std::string IndentNarration(const std::string& text) {
  if (text.size() < 2) return text;
  static const char* const kNoIndent[] = {"　", "「", "『", "（", "［"};
  // These ranges are the lead bytes of two-byte Shift_JIS characters. The unsigned cast matters:
  // where char is signed, such bytes are negative and would fail both tests.
  const unsigned char b = static_cast<unsigned char>(text[0]);
  const bool dbcs = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  if (dbcs)
    for (const char* p : kNoIndent)
      if (StartsWith(text, p)) return text;
  if (text[0] == ' ' && (text[1] == '\'' || text[1] == '"')) return text;
  return std::string("　") + text;
}
}  // namespace

void SetMessageLogLayout(MessageLogLayout* layout) { g_layout = layout; }
MessageLogLayout* GetMessageLogLayout() { return g_layout; }

void MessageLog::StartOffset(MessageLogLayout& layout) {
  // Also after the first entry was withdrawn (the height is back at 0):
  // the next entry starts where the withdrawn one started, below the
  // margin, not at the very top of the page.
  if (entries_.empty() || totalHeight_ == 0) totalHeight_ += layout.TopMargin();
}

// With the height at 50 and a measured height of 30, a top of 0 becomes 50 and Bottom becomes 80,
// where the next entry starts. The shifts must come before the height is raised. TextRect is
// filled for messages alone.
void MessageLog::Append(std::unique_ptr<MessageLogEntry> e, int32_t height) {
  Shift(e->Rect, totalHeight_);
  if (e->Kind == MessageLogEntry::kMessage) Shift(e->TextRect, totalHeight_);
  totalHeight_ += height;
  e->Bottom = totalHeight_;
  entries_.push_back(std::move(e));
}

void MessageLog::AddSceneHeading(const std::string& episodeName) {
  const MessageLogEntry* last = Last();
  // The heading takes the border's place on the page: withdrawing brings the height back to the
  // Bottom of the entry before the border.
  if (last && last->Kind == MessageLogEntry::kBorder) {
    WithdrawLast();
  } else if (last && last->Kind == MessageLogEntry::kHeading && last->Text == episodeName) {
    return;
  }
  MessageLogLayout& layout = Layout();
  StartOffset(layout);
  auto e = std::make_unique<MessageLogEntry>();
  e->Kind = MessageLogEntry::kHeading;
  e->Text = episodeName;
  int32_t h = layout.MeasureHeading(e->Rect, episodeName);
  Append(std::move(e), h);
}

void MessageLog::AddBorder() {
  const MessageLogEntry* last = Last();
  if (last && (last->Kind == MessageLogEntry::kBorder || last->Kind == MessageLogEntry::kHeading)) return;
  MessageLogLayout& layout = Layout();
  StartOffset(layout);
  auto e = std::make_unique<MessageLogEntry>();
  e->Kind = MessageLogEntry::kBorder;
  int32_t h = layout.MeasureBorder(e->Rect);
  Append(std::move(e), h);
}

void MessageLog::AddTextLine(const std::string& text) {
  const MessageLogEntry* last = Last();
  bool continued = last && last->Kind == MessageLogEntry::kTextLine;
  MessageLogLayout& layout = Layout();
  StartOffset(layout);
  auto e = std::make_unique<MessageLogEntry>();
  e->Kind = MessageLogEntry::kTextLine;
  e->Text = text;
  int32_t h = layout.MeasureTextLine(e->Rect, text, continued);
  Append(std::move(e), h);
}

void MessageLog::AddEntry(const std::vector<std::string>& names, const std::string& face, const std::string& text,
                          uint32_t, const std::vector<std::string>* voices) {
  std::string shown = IndentNarration(text);
  if (face.empty()) ReportInternalError(80009, 158);
  std::string storedFace = face;
  // "None" and "Default" are kept as words; other faces are turned into a path's relative form
  // first, since that form is what the next message is compared with.
  if (face != "None" && face != "Default") storedFace = Path(face).RelativeString();
  const MessageLogEntry* last = Last();
  bool continued = IsMessage(last) && last->Names == names && last->Face == storedFace;
  MessageLogLayout& layout = Layout();
  StartOffset(layout);
  auto e = std::make_unique<MessageLogEntry>();
  e->Kind = MessageLogEntry::kMessage;
  e->Names = names;
  e->Face = storedFace;
  if (voices) e->Voices = *voices;
  e->Text = shown;
  int32_t h = layout.MeasureMessage(e->Rect, names, storedFace, shown, continued, e->TextRect);
  Append(std::move(e), h);
}

void MessageLog::AddMessage(const std::string& name, const std::string& face, const std::string& text,
                            uint32_t unused, const std::string& voice) {
  std::vector<std::string> names{name};
  std::vector<std::string> voices;
  if (!voice.empty()) voices.push_back(voice);
  AddEntry(names, face, text, unused, &voices);
}

// Grows the last message instead of adding an entry when speaker and face match; the joined text
// is measured as a whole, since added text can change the message's height. Otherwise the text
// becomes a new message without voices.
void MessageLog::AppendToMessage(const std::string& name, const std::string& face, const std::string& text,
                                 uint32_t unused) {
  std::vector<std::string> names{name};
  MessageLogEntry* last = entries_.empty() ? nullptr : entries_.back().get();
  if (IsMessage(last) && last->Names == names && last->Face == face) {
    MessageLogLayout& layout = Layout();
    const MessageLogEntry* before = entries_.size() >= 2 ? entries_[entries_.size() - 2].get() : nullptr;
    int32_t top = before ? before->Bottom : layout.TopMargin();
    bool continued = IsMessage(before) && before->Names == names && before->Face == face;
    // The stored text already went through the narration indent in AddEntry, so the addition is
    // joined as it is.
    std::string newText = last->Text + text;
    LogRect rect, textRect;
    int32_t h = layout.MeasureMessage(rect, names, face, newText, continued, textRect);
    Shift(rect, top);
    Shift(textRect, top);
    // Assigned, not added, because the message's old height is part of the total: with top 80 and
    // a new height of 45 the page ends at 125.
    totalHeight_ = top + h;
    last->Text = newText;
    last->Rect = rect;
    last->TextRect = textRect;
    last->Bottom = totalHeight_;
    return;
  }
  AddEntry(names, face, text, unused, nullptr);
}

void MessageLog::WithdrawLast() {
  if (entries_.empty()) return;
  // The entry stays in the list, so Count and the indices do not change. A second call meets the
  // same entry and takes nothing more away.
  entries_.back()->Kind = MessageLogEntry::kWithdrawn;
  totalHeight_ = entries_.size() >= 2 ? entries_[entries_.size() - 2]->Bottom : 0;
}

void MessageLog::TruncateTo(uint32_t count) {
  if (entries_.size() > count) entries_.resize(count);
  totalHeight_ = entries_.empty() ? 0 : entries_.back()->Bottom;
}

void MessageLog::Clear() {
  totalHeight_ = 0;
  entries_.clear();
}

namespace {
void SerializeRect(ByteStream& s, LogRect& r) {
  s.Serialize(r.left);
  s.Serialize(r.top);
  s.Serialize(r.right);
  s.Serialize(r.bottom);
}
void SerializeStrings(ByteStream& s, std::vector<std::string>& v) {
  uint32_t n = static_cast<uint32_t>(v.size());
  s.Serialize(n);
  if (s.IsReading()) {
    v.clear();
    // Adding strings one by one lets a false count run into the end of the data before it can
    // reserve much memory.
    for (uint32_t i = 0; i < n; ++i) {  // each string takes at least its NUL
      std::string t;
      s.SerializeString(t);
      v.push_back(std::move(t));
    }
  } else {
    for (auto& t : v) s.SerializeString(t);
  }
}
}  // namespace

void MessageLog::Serialize(ByteStream& stream) { SerializeChecked(stream); }

bool MessageLog::SerializeChecked(ByteStream& stream) {
  uint32_t mark = kFormatMark;
  if (stream.IsReading()) Clear();
  stream.Serialize(mark);
  // When writing, the mark matches; this exit is for reading, with the log already cleared.
  if (mark != kFormatMark) return true;  // an empty log
  stream.Serialize(totalHeight_);
  uint32_t count = Count();
  stream.Serialize(count);
  if (stream.IsWriting()) {
    for (auto& e : entries_) {
      stream.Serialize(e->Kind);
      // A withdrawn entry is stored as its kind alone, which keeps the count and the later indices
      // right.
      if (e->Kind == MessageLogEntry::kWithdrawn) continue;
      SerializeRect(stream, e->Rect);
      stream.Serialize(e->Bottom);
      if (e->Kind == MessageLogEntry::kHeading || e->Kind == MessageLogEntry::kTextLine) {
        stream.SerializeString(e->Text);
      } else if (e->Kind == MessageLogEntry::kMessage) {
        SerializeStrings(stream, e->Names);
        stream.SerializeString(e->Face);
        stream.SerializeString(e->Text);
        SerializeStrings(stream, e->Voices);
        SerializeRect(stream, e->TextRect);
      }
    }
    return true;
  }
  // Reading: the count comes from the file, so entries are made one by one
  // as their bytes are read. A kind outside 100..104 or a message without a
  // face would later stop the backlog: such a log is refused.
  for (uint32_t i = 0; i < count; ++i) {
    auto e = std::make_unique<MessageLogEntry>();
    stream.Serialize(e->Kind);
    if (e->Kind < MessageLogEntry::kHeading || e->Kind > MessageLogEntry::kWithdrawn) {
      Clear();
      return false;
    }
    if (e->Kind != MessageLogEntry::kWithdrawn) {
      SerializeRect(stream, e->Rect);
      stream.Serialize(e->Bottom);
      if (e->Kind == MessageLogEntry::kHeading || e->Kind == MessageLogEntry::kTextLine) {
        stream.SerializeString(e->Text);
      } else if (e->Kind == MessageLogEntry::kMessage) {
        SerializeStrings(stream, e->Names);
        stream.SerializeString(e->Face);
        stream.SerializeString(e->Text);
        SerializeStrings(stream, e->Voices);
        SerializeRect(stream, e->TextRect);
        if (e->Face.empty()) {
          // Also resets the total height read earlier, so nothing of a refused log remains.
          Clear();
          return false;
        }
      }
    }
    // Pushed directly, not through Append: the rectangles and Bottom read are already page
    // positions and would be shifted a second time.
    entries_.push_back(std::move(e));
  }
  return true;
}
