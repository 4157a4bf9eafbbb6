#pragma once
// The balloons' vocabulary: the 92 shape names and their kind numbers, the
// shape classes used by automatic sizing, the rim-style and text-entry
// words, and the per-shape padding read from "System/BalloonPadding.def".

#include <cstdint>
#include <map>
#include <string>

class Path;

// Source file ids of the balloon code in the "Code:" line of its boxes.
enum BalloonSourceId : int {
  kSourceBalloonDecor = 20009,
  kSourceBalloonPadding = 20011,
  kSourceBalloonRegion = 20012,
  kSourceBalloonDrawing = 20018,
};

constexpr int32_t kBalloonKindCount = 92;

// Fills the name table once (nothing when it already holds names).
void InitBalloonShapeNames();
// The kind 1..92 of an exact, case-sensitive name; 0 for any other text.
int32_t LookupBalloonShape(const std::string& name);
// The name of a kind 1..92; empty for any other number.
const char* BalloonShapeName(int32_t kind);
// The name table in its key order.
const std::map<std::string, int32_t>& BalloonShapeNames();

// 1 hugs the text, 2 rectangular body, 3 elliptic body, 4 spiked star,
// 5 punch. Kinds 52, 87, 88 and 89 are class 3 instead of 4 when the
// balloon's owner mode is 100. Any kind outside 1..92 is a fatal internal
// error (20011/228).
int32_t BalloonShapeClass(int32_t kind, int32_t ownerMode);

// "None" 1, "Vivide" 2, "Fade" 3, "Shadow" 4; anything else 0.
int32_t ParseBalloonRimShape(const std::string& text);
// "Before" 1, "After" 2, "None" 3; anything else 0.
int32_t ParseBalloonTextEnter(const std::string& text);

struct BalloonPadding {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  friend bool operator==(const BalloonPadding&, const BalloonPadding&) = default;
};

// Empties the padding table, then reads the file from its pack (loose
// files are not tried). A file that cannot be opened shows the load-error
// box (20011/39); when the player goes on, the table stays empty. A syntax
// error shows its "Sintax Error" box and then the "Script Error" box of
// 20011/56 (the program ends); entries read before it are kept.
void LoadBalloonPaddingDefinitions(const Path& path);
// The same over text already in memory.
void LoadBalloonPaddingText(const char* text, int32_t length);
void ClearBalloonPaddingDefinitions();
// The start-up step: empties the table, then reads
// "System/BalloonPadding.def" when its pack holds it, or is there but
// damaged (the read then shows its Load Error).
void LoadBalloonPaddingAtStartup();
// The padding of a kind, or nullptr when it has none.
const BalloonPadding* FindBalloonPadding(int32_t kind);
