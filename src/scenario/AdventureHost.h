#pragma once
// The adventure screen as its two layers and its play-mode controllers see
// it: the state and the flags they read, the page reports they make, the
// stage they build the layers on. The adventure screen implements it; the
// layers and controllers hold it by pointer and never own it.

#include <cstdint>
#include <string>

#include "core/Path.h"
#include "scenario/AdventureActions.h"

class CommandValue;
class Decor;
class ScriptHost;
class SoundManager;
class SubStage;

class AdventureHost {
 public:
  virtual ~AdventureHost() = default;

  // The current state of the screen's state machine.
  virtual int32_t GetAdventureState() const = 0;
  // State 101, or while the screen replays to a saved position.
  virtual bool IsSkipping() const = 0;
  // The seeking flag: set while a controller replays to a saved position.
  virtual bool IsReplaying() const = 0;
  virtual void SetReplaying(bool on) = 0;
  // The fast-forward flag: a key wait of the game layer has begun.
  virtual bool IsWaitBegun() const = 0;
  // The label the next scenario starts at (empty: its beginning).
  virtual const std::string& GetStartLabel() const = 0;

  // Page reports of the game layer: {file, label number, "Main", page}.
  virtual void OnPageBegin(const Path& file, uint32_t label, uint32_t page) = 0;
  virtual void OnPageEnd(const Path& file, uint32_t label, uint32_t page) = 0;
  // The page (or position) now shown, for the play state.
  virtual void SetPage(int32_t page) = 0;
  // In the short skip: back to play, the game layer's key wait ended;
  // true. Otherwise false.
  virtual bool EndShortSkip() = 0;

  // The screen's stage: the root the layers are attached below.
  virtual Decor* GetStage() = 0;
  // Attaches a layer or decor under path on the stage, sets it up and
  // shows it (the screen's attach).
  virtual void AttachDecor(const std::string& path, Decor* decor) = 0;
  // One update of the whole screen by ms.
  virtual void UpdateScreen(int32_t ms) = 0;
  // Ends the screen's own wait for input.
  virtual void EndScreenWait() = 0;
  // The game's sound manager (null without sound).
  virtual SoundManager* GetAdventureSounds() = 0;

  // The stage's direct children "Game" and "Menu" when they are sub-stages;
  // null otherwise.
  SubStage* GetGameLayer() { return FindLayer("Game"); }
  SubStage* GetMenuLayer() { return FindLayer("Menu"); }

 private:
  SubStage* FindLayer(const std::string& name);
};

// The factor by which the text decors of an adventure layer scale their
// typing times: 1 while the screen's controls are disabled (state 103), 0
// (text at once) at the highest message speed, else the action speed over
// the message speed.
double AdventureLayerTextSpeed(const AdventureHost* screen);

// Files the log entry of an order "AddLog" {id, text, voice, name} in the
// message log: a line of narration without an id, else a message of the
// ids (joined with ","), with their voices and the log name. Both game
// layers answer the order with it, so that the story text of a scene
// written as a script reaches the backlog as a scenario's does.
void FileAdventureLogEntry(const CommandValue& order);
