#pragma once
// What the scenario node executors need of the object that runs them: the
// adventure screen's game layer in play mode 2 (the scenario message
// object), told here as an interface so that the executors stand on their
// own and can run on any sub-stage that answers it. Paths are relative to
// Root(): "Space" and its children, "Face", "@TempFace", "Message/Name",
// "Message/Text".

#include <cstdint>
#include <string>
#include <vector>

#include "core/Path.h"
#include "script/values/CommandValue.h"

class Decor;
class ScriptFunction;
class SoundManager;

class NodeHost {
 public:
  virtual ~NodeHost() = default;

  // The decor the reserved paths are resolved against (the layer itself).
  virtual Decor& Root() = 0;
  // Attaches decor (taken over) under path, sets it up and shows it with
  // its enter hooks.
  virtual void AttachAndShow(const std::string& path, Decor* decor) = 0;
  // The work block, emptied and far-called on the layer's thread: the
  // entries appended to it run right after the node.
  virtual ScriptFunction* BeginWorkPage() = 0;
  // Far-calls the block named by the command in the script file, the
  // command's named values bound to the block's parameters.
  virtual void CallBlock(const Path& script, const CommandValue& command) = 0;
  // Ends the layer's script run for this frame.
  virtual void YieldFrame() = 0;
  // The game's sound manager; null without one.
  virtual SoundManager* Sounds() = 0;

  // The adventure screen's state.
  virtual bool IsSkipping() = 0;
  virtual bool IsAutoMode() = 0;
  // The process-wide auto factor (1.0 outside fast auto play).
  virtual double AutoFactor() = 0;
  // Starts the voices of one message (ids[i] speaks voices[i], paths
  // relative to the base folder); the longest length in ms, 0 when none
  // started.
  virtual int32_t PlayVoices(const std::vector<std::string>& ids, const std::vector<std::string>& voices) = 0;

  // The scenario file being run (the key of the choice marks).
  virtual const Path& ScenarioPath() = 0;
  // The members the adventure screen's auto timer reads: the text of the
  // last message, text or balloon, its character count and the voice
  // flags.
  virtual void SetTextDecor(Decor* text) = 0;
  virtual void SetCharacterCount(int32_t count) = 0;
  virtual void SetVoiceFlags(bool started, bool outlastsText) = 0;
};
