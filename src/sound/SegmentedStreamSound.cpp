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
    // A jump point beyond the end of the data is allowed: it is never met.
    bool ok = s.jumpAt != s.jumpTo && s.jumpAt >= 0 && s.jumpTo >= 0 && s.jumpTo < totalBytes && blockAlign > 0 &&
              s.jumpAt % blockAlign == 0 && s.jumpTo % blockAlign == 0;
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
  if (GetRingBytes() < n || decoder_ == nullptr) return 0;
  const int64_t total = decoder_->GetTotalBytes();
  uint32_t written = 0;
  // Steps that write nothing (jumps straight into another jump point, a
  // rewind onto one): a chain of them that never ends stops jumping.
  size_t idle = 0;
  const size_t limit = (segments_ ? segments_->size() : 0) + 2;
  while (n > 0) {
    // A jump point beyond the end of the data is never met.
    if (currentSegment_ != nullptr && currentSegment_->jumpAt <= total && !IsDataExhausted()) {
      const int64_t toA = currentSegment_->jumpAt - decoder_->GetPositionBytes();
      if (toA <= static_cast<int64_t>(n)) {
        // The jump point lies within this fill, or has been passed.
        const SoundSegment* from = currentSegment_;
        const int64_t target = from->jumpTo;
        currentSegment_ = FindSegment(target);
        if (toA > 0) {
          const uint32_t w = Fill(static_cast<uint32_t>(toA));
          if (w == 0) {  // the ring did not lock: the next tick tries again
            currentSegment_ = from;
            break;
          }
          written += w;
          n -= static_cast<uint32_t>(toA);
          idle = 0;
        } else if (++idle > limit) {
          currentSegment_ = nullptr;
        }
        SeekData(target);
        continue;
      }
    }
    const int64_t remaining = DataRemaining();
    if (remaining > 0) {
      // Up to the end of the data at most: what follows it is decided there.
      const uint32_t k = remaining < static_cast<int64_t>(n) ? static_cast<uint32_t>(remaining) : n;
      const uint32_t w = Fill(k);
      if (w == 0) break;
      written += w;
      n -= k;
      idle = 0;
      continue;
    }
    if (remaining == 0 && IsLoop() && ++idle <= limit) {
      // The end of the data of a looping sound: the next pass starts here,
      // and its first jump point is met at its own byte.
      RewindData();
      continue;
    }
    written += Fill(n);  // silence after the end, or the position error
    break;
  }
  return written;
}

void SegmentedStreamSound::OnDataExhausted() { currentSegment_ = nullptr; }

void SegmentedStreamSound::OnSeekedTo(int64_t position) { currentSegment_ = FindSegment(position); }
