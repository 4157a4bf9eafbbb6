#pragma once
// Source-file ids and the shared texts of the sound subsystem's error
// reports.

enum : int {
  kSourceSoundHandle = 10128,
  kSourceSegmentedStreamSound = 10148,
  kSourceStaticSound = 10150,
  kSourceStreamSound = 10152,
  kSourceSilentBuffer = 10154,
};

// Caption and message of every fatal sound report.
extern const char* const kSoundErrorCaption;  // "Sound Error"
extern const char* const kSoundErrorMessage;  // "サウンド処理中に不正な処理を行いました"
