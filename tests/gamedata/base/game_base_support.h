#pragma once
// Fixture games for the table and object-definition tests: packs built by
// the test into a fresh base folder, the recorded boxes read back.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// One box the Part names: its caption (after "Sorvane - "), its message and
// the source id and line of its "Code:" line (line 0: the box of another
// part of the engine, whose caption alone is checked).
struct ExpectedBox {
  std::string caption;
  int32_t source;
  int32_t line;
};

extern const char kSintaxText[];
extern const char kScriptText[];
extern const char kInternalText[];

class GameBaseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A file of a pack: "SVSystem/Sound.txt" goes into "SVSystem.dat",
  // "General/se/a.wav" into "General/se.dat".
  void Put(const std::string& packedPath, const std::string& bytes);
  // A loose file beside the packs.
  void PutLoose(const std::string& relativePath, const std::string& bytes);
  // The bytes of a file below the game folder (empty when it is missing),
  // and a file written there whole.
  std::string Bytes(const std::string& relativePath) const;
  void SetBytes(const std::string& relativePath, const std::string& bytes) const;
  // Writes every pack of the files put so far.
  void WritePacks();
  // The eleven table files, empty, where not given yet (so a test names
  // only the tables it is about).
  void PutEmptyTables();
  // "SVGeneral/SaveLoad/DataBlank.png": the grey 80x60 picture of a save
  // panel without a thumbnail.
  void PutBlankPanelPicture();

  // Runs f; true when it ended in an engine exception (after its boxes).
  static bool Fails(const std::function<void()>& f);
  // The boxes shown, each checked against the expected ones in order:
  // caption, message and "Code: KX05-1.0-<source>-<line>" line.
  static void ExpectBoxes(const std::vector<ExpectedBox>& expected);
  static void ClearBoxes();

  std::string root_;  // the base folder, engine form, with "\"
  std::string native_;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> packs_;
};

// A WAV file of ms milliseconds of 16-bit silence at rate Hz with the
// given number of channels.
std::string SilentWav(uint32_t ms, uint32_t rate = 44100, uint16_t channels = 2);

// sorvane-dev run as a person runs it (the tool tests).
struct DevToolResult {
  std::string out, err;
  int status = -1;
};
// The built tool (SORVANE_BUILD_DIR), or empty when it is not built.
std::string DevToolPath();
// Runs the shell line "<tool> <arguments>" in folder from; scratch names
// the files its output passes through (removed afterwards).
DevToolResult RunDevTool(const std::string& from, const std::string& arguments, const std::string& scratch);

// The kill tests: forks a child that runs body(0), body(1), ... until it is
// killed. The parent waits until body(0) has finished (so every file exists
// once, also on a slow machine), lets the child go on for delayUs and kills
// it.
void ForkLoopAndKill(const std::function<void(int)>& body, unsigned delayUs);
