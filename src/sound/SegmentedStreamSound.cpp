#include "sound/SegmentedStreamSound.h"

#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "core/String.h"
#include "sound/AudioDecoder.h"
#include "sound/SoundErrors.h"

namespace {

const StreamSound::ErrorLines kSegmentedLines = {kSourceSegmentedStreamSound, 80, 754, 862, 953, 968, 770};

const OperatorTable& Symbols() {
  static OperatorTable* table = [] {
    auto* t = new OperatorTable();
    t->RegisterDefaults();
    return t;
  }();
  return *table;
}

// A jump offset: strict decimal below 2^31. A number written with a leading
// zero does not convert and leaves the value as it was.
void ConvertOffset(const std::string& text, int64_t& value) {
  uint32_t v = 0;
  if (ParseUnsignedStrict(text, v) && v < 0x80000000u) value = v;
}

}  // namespace

int ParseSoundDefinition(const std::string& text, SoundDefinition& out) {
  out = SoundDefinition();
  FreeFormScanner scanner(text, true);
  scanner.SetOperatorTable(Symbols());
  if (scanner.ReadString(out.soundPath) != kScanOk) return 93;
  SoundSegment entry;
  std::string word;
  while (!scanner.IsAtEnd()) {
    if (scanner.ReadInteger(word) != kScanOk) return 112;
    ConvertOffset(word, entry.jumpAt);
    if (scanner.ExpectSymbol(",") != 0) return 116;
    if (scanner.ReadInteger(word) != kScanOk) return 121;
    ConvertOffset(word, entry.jumpTo);
    out.segments.push_back(entry);
  }
  return 0;
}

size_t FindBadSoundSegment(const std::vector<SoundSegment>& segments, int64_t totalBytes, int64_t blockAlign) {
  for (size_t i = 0; i < segments.size(); ++i) {
    const SoundSegment& s = segments[i];
    bool ok = s.jumpAt != s.jumpTo && s.jumpAt >= 0 && s.jumpTo >= 0 && s.jumpAt <= totalBytes &&
              s.jumpTo < totalBytes && blockAlign > 0 && s.jumpAt % blockAlign == 0 && s.jumpTo % blockAlign == 0;
    if (!ok) return i + 1;
  }
  return 0;
}

SegmentedStreamSound::SegmentedStreamSound(std::unique_ptr<std::vector<SoundSegment>> segments)
    : StreamSound(kSegmentedLines), segments_(std::move(segments)) {
  if (!segments_) segments_ = std::make_unique<std::vector<SoundSegment>>();
}

SegmentedStreamSound::~SegmentedStreamSound() {
  // The base destructor stops the timer; the entries must outlive it.
  StreamSound::Close();
}

int SegmentedStreamSound::Close() {
  int r = StreamSound::Close();
  segments_.reset();
  currentSegment_ = nullptr;
  return r;
}

const SoundSegment* SegmentedStreamSound::FindSegment(int64_t p) const {
  if (!segments_) return nullptr;
  for (size_t i = segments_->size(); i-- > 0;)
    if ((*segments_)[i].jumpAt >= p) return &(*segments_)[i];
  return nullptr;
}

void SegmentedStreamSound::OnRewound() { currentSegment_ = FindSegment(0); }

uint32_t SegmentedStreamSound::FillRing(uint32_t n) {
  if (GetRingBytes() < n) return 0;
  uint32_t written = 0;
  // Jumps that write nothing: a chain of entries that only lead into each
  // other would never end, so such a pass stops jumping.
  size_t idleJumps = 0;
  size_t limit = (segments_ ? segments_->size() : 0) + 1;
  while (currentSegment_ != nullptr) {
    int64_t toA = currentSegment_->jumpAt - decoder_->GetPositionBytes();
    if (toA > static_cast<int64_t>(n)) break;  // the jump lies beyond this fill
    int64_t target = currentSegment_->jumpTo;
    currentSegment_ = FindSegment(target);
    if (toA > 0) {
      written += Fill(static_cast<uint32_t>(toA));
      n -= static_cast<uint32_t>(toA);
      idleJumps = 0;
    } else if (++idleJumps > limit) {
      currentSegment_ = nullptr;
      break;
    }
    decoder_->Seek(target);
  }
  if (n > 0) written += Fill(n);
  return written;
}
