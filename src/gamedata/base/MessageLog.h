#pragma once
// The backlog's model: scene headings, borders, narration lines and
// messages, each laid out at its place in one tall virtual page.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ByteStream.h"

struct LogRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const LogRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

struct MessageLogEntry {
  enum : uint32_t { kHeading = 100, kBorder = 101, kTextLine = 102, kMessage = 103, kWithdrawn = 104 };
  uint32_t Kind = 0;
  LogRect Rect;
  int32_t Bottom = 0;
  std::vector<std::string> Names;
  std::vector<std::string> Voices;
  std::string Face;
  std::string Text;
  LogRect TextRect;
};

// The measures of the backlog's layout. Each fills rectangles relative to
// the entry's own top and returns the entry's height.
class MessageLogLayout {
 public:
  virtual ~MessageLogLayout() = default;
  virtual int32_t TopMargin() const { return 50; }
  virtual int32_t MeasureBorder(LogRect& rect) = 0;
  virtual int32_t MeasureHeading(LogRect& rect, const std::string& episodeName) = 0;
  virtual int32_t MeasureTextLine(LogRect& rect, const std::string& text, bool continued) = 0;
  virtual int32_t MeasureMessage(LogRect& rect, const std::vector<std::string>& names, const std::string& face,
                                 const std::string& text, bool continued, LogRect& textRect) = 0;
};

// Replaces the layout every log measures with (tests); null restores the
// backlog's own (BackLogLayout).
void SetMessageLogLayout(MessageLogLayout* layout);
MessageLogLayout* GetMessageLogLayout();

class MessageLog : public Serializable {
 public:
  // The serialized form's mark; a reader refuses other kinds with this.
  static constexpr uint32_t kFormatMark = 100;

  void AddSceneHeading(const std::string& episodeName);
  void AddBorder();
  void AddTextLine(const std::string& text);
  void AddEntry(const std::vector<std::string>& names, const std::string& face, const std::string& text,
                uint32_t unused, const std::vector<std::string>* voices);
  void AddMessage(const std::string& name, const std::string& face, const std::string& text, uint32_t unused,
                  const std::string& voice);
  void AppendToMessage(const std::string& name, const std::string& face, const std::string& text, uint32_t unused);
  void WithdrawLast();
  void TruncateTo(uint32_t count);
  void Clear();

  // Reading throws CException_IO on a cut; an entry of an unknown kind or
  // a message without a face is refused by SerializeChecked.
  void Serialize(ByteStream& stream) override;
  // As Serialize; reading returns false (log emptied) for an entry whose
  // kind is outside 100..104 or a message with an empty face.
  bool SerializeChecked(ByteStream& stream);

  uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }
  const MessageLogEntry& Entry(uint32_t i) const { return *entries_[i]; }
  int32_t TotalHeight() const { return totalHeight_; }

 private:
  const MessageLogEntry* Last() const { return entries_.empty() ? nullptr : entries_.back().get(); }
  void StartOffset(MessageLogLayout& layout);
  void Append(std::unique_ptr<MessageLogEntry> e, int32_t height);

  std::vector<std::unique_ptr<MessageLogEntry>> entries_;
  int32_t totalHeight_ = 0;
};
