#pragma once
// Sound definitions (".txt") and the segmented streaming sound that plays
// them: a StreamSound whose refills follow jump points in the decoded data,
// so an introduction can play once and a later stretch repeat without end.
//
// Definition file (Shift-JIS text; blanks, line ends, "//" and "/* */"
// comments between tokens):
//   "sound\file.ogg"        the sound file (wav, ogg or avi), a double-
//                           quoted string, taken against the base folder
//   A, B                    zero or more jump entries: when the data
//   ...                     reaches byte A, it continues from byte B
// A and B are byte offsets into the decoded PCM data (16-bit stereo: 4 bytes
// a frame). An entry must jump somewhere else (A != B), lie on whole sample
// frames and land within the sound (B before the end); others are rejected
// when the sound is opened. An A beyond the end of the data is accepted and
// never met.
//
// Every jump is taken at its own byte, also the first one after the data
// wrapped to its start; Pause remembers the data position at the play
// cursor, and Resume continues from there.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/StreamSound.h"

struct SoundSegment {
  int64_t jumpAt = 0;  // A
  int64_t jumpTo = 0;  // B
};

// What a definition names.
struct SoundDefinition {
  std::string soundPath;  // the quoted string as written
  std::vector<SoundSegment> segments;
};

// Syntax results of ParseSoundDefinition: 0 read, otherwise the line of
// the "Sintax Error" report (93 no quoted path, 112 first number, 116 no
// ",", 121 second number).
int ParseSoundDefinition(const std::string& text, SoundDefinition& out);

// Checks the entries against the opened sound: 0 when every one is
// usable, otherwise the 1-based number of the first bad entry.
size_t FindBadSoundSegment(const std::vector<SoundSegment>& segments, int64_t totalBytes, int64_t blockAlign);

class SegmentedStreamSound : public StreamSound {
 public:
  // Takes the jump entries (file order) for the sound's life.
  explicit SegmentedStreamSound(std::unique_ptr<std::vector<SoundSegment>> segments);
  ~SegmentedStreamSound() override;

  int Close() override;
  bool IsVirtualPlaying() override { return false; }

  // Scanning the entries from the last to the first: the first whose jumpAt
  // is at or beyond p; null when none is.
  const SoundSegment* FindSegment(int64_t p) const;
  const SoundSegment* GetCurrentSegment() const { return currentSegment_; }
  const std::vector<SoundSegment>* GetSegments() const { return segments_.get(); }

 protected:
  uint32_t FillRing(uint32_t n) override;
  void OnRewound() override;
  bool ClockModeAllowed() const override { return false; }
  bool EndsByItself() const override { return false; }
  bool ResumesFromData() const override { return true; }
  void OnDataExhausted() override;
  void OnSeekedTo(int64_t position) override;

 private:
  std::unique_ptr<std::vector<SoundSegment>> segments_;
  const SoundSegment* currentSegment_ = nullptr;
};
