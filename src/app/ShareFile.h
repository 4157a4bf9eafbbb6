#pragma once
// "UserData/Share.dat": the live share variables (declared in
// "System/Data.def"), their state as last read or written, and the file's
// time stamp.
//
// Layout (little-endian), constants in ShareFormat.h:
//   0   8  "SharData"
//   8   4  version 100
//   12  4  check value             (scrambled twice, from here
//   16 36  time stamp (nine i32)    to the trailing key)
//   52  n  the share table
//   52+n 4 k1: the key the first pass ended on (not scrambled)
// The first pass starts on the seed, the second on k1. Every key state
// depends on every byte before it, so the reader's first-pass replay must
// end on k1 again: that and the check value catch any altered byte.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "script/values/Variables.h"

class Path;
class VariableDefinitions;

// Result codes of ShareFile::Read.
enum ShareReadResult : int32_t {
  kShareOk = 0,
  kShareOpen = 1,
  kShareMagic = 2,
  kShareVersion = 3,
  kShareSize = 4,
  kShareCheck = 5,
  kShareLayout = 100,  // the variables no longer match the definitions
};

// The program's own XOR stream: for each byte b (the plain byte), the stored
// byte is b ^ low byte of k, then k = swap-bytes-of-each-half(k) + b + addend.
// Returns the final key. Scramble encodes in place, Unscramble decodes.
uint32_t ScrambleBytes(uint8_t* data, size_t size, uint32_t key);
uint32_t UnscrambleBytes(uint8_t* data, size_t size, uint32_t key);

class ShareFile {
 public:
  using Stamp = std::array<int32_t, 9>;  // struct tm order

  ShareFile() = default;
  virtual ~ShareFile() = default;

  // Time stamp now; current and saved become copies of the definitions'
  // share table.
  void Reset();
  void Reset(const VariableDefinitions& definitions);
  // 0 or a ShareReadResult. Nothing changes unless the result is 0.
  int32_t Read(const Path& path);
  int32_t Read(const Path& path, const VariableDefinitions& definitions);
  // Reads from bytes already loaded.
  int32_t ReadBytes(std::vector<uint8_t> bytes, const VariableDefinitions& definitions);
  // 0, or the system's error code of the failed write (no box: the caller
  // shows the save-error box). Only a successful write makes current the
  // saved state.
  int32_t Write(const Path& path);
  // The file's bytes for the current table and a time stamp.
  std::vector<uint8_t> BuildBytes(const Stamp& stamp);

  // Whether current differs from saved (count, names, types or values).
  bool IsChanged() const { return current_ != saved_; }

  VariableTable& Current() { return current_; }
  const VariableTable& Current() const { return current_; }
  const VariableTable& Saved() const { return saved_; }
  const Stamp& SavedAt() const { return savedAt_; }

  // The local time now, in struct tm order.
  static Stamp LocalNow();

 private:
  Stamp savedAt_{};
  VariableTable current_;
  VariableTable saved_;
};

// The program's one share file.
ShareFile& GetShareFile();
