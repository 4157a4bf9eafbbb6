#pragma once
// AdventureTextObject: the adventure screen's "Game" layer in play mode 1,
// a sub-stage that plays a scene written in the object script language.
// It differs from a plain sub-stage in three ways: the files it calls into
// are compiled by the adventure sub-script compiler (with the statements
// LogBorder and WaitVoice), whose nodes run on this object; the position
// markers of its top-level script become the screen's current page, so
// that the play state can be saved and restored; and it sets the typing
// speed of its text decors as the scenario layer does.

#include <cstdint>

#include "decor/SubStage.h"

class AdventureHost;

class AdventureTextObject : public SubStage {
 public:
  AdventureTextObject(int32_t x, int32_t y, int32_t depth, const Path& script, const CommandValue& entry,
                      AdventureHost* screen);
  AdventureTextObject(const AdventureTextObject& other);
  ~AdventureTextObject() override;

  Decor* Clone() const override { return new AdventureTextObject(*this); }
  void Begin(const CommandValue& label) override;
  void ChangeScript(const Path& script, const CommandValue& begin, bool removeChildren) override;

  // ---- ScriptHost. ----
  // With markers on (the layer's compile flag), a file not yet in the
  // cache is compiled by the adventure sub-script compiler; then the block
  // is far-called as by any sub-stage.
  void FarCall(const Path& script, const CommandValue& message) override;
  // The adventure sub-script's nodes (category 32) run on this object.
  void Execute(const std::string& target, Instruction* instruction) override;
  double GetTextSpeed() override;
  // A marker of the top level of the layer's own script is its position.
  void MarkNext(const Path& script, int32_t version, const std::string& unit, int32_t statement) override;
  // The order "AddLog" files a log entry, as the scenario layer's does;
  // other orders go to the sub-stage.
  void SendSystemOrder(const CommandValue& order) override;

  AdventureHost* Screen() const { return screen_; }
  // The last position of a top-level marker; -1 at every start.
  int32_t Position() const { return position_; }

 private:
  // Whether the marker is one of the top level of the layer's own script.
  bool IsTopLevel(const Path& script);

  AdventureHost* screen_;
  int32_t position_ = -1;
};
