#pragma once
// Helpers of the text tests: a game folder with a System pack, fonts bound
// to the Debian IPA files, the error boxes cleared.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "decor/Decor.h"
#include "script/vm/ScriptHost.h"

namespace texttest {

// A game folder whose Font.def names "Hand", "G" and "M" as one bitmap font
// with sizes 8, 16 and 24: fixed pitch, half-width characters size / 2
// wide, full-width ones size wide, ascent size - 2, descent 2; every
// character drawn is solid (coverage 255). Loads the Font.def.
// extra: more files of the System pack.
void UseHandFont(const std::string& testName, const std::map<std::string, std::string>& extra = {});
// The bytes of a PNG file of w x h pixels of one colour, with or without
// an alpha channel.
std::string PngOf(int32_t w, int32_t h, uint32_t argb, bool alpha = true);

// A script host that records the text decors' reports.
class TextHost : public ScriptHost {
 public:
  Variant& Evaluate(Variant& result, const ExprHandle&) override { return result; }
  void Yield() override {}
  void StopScript() override {}
  void StartLabel(const CommandValue&) override {}
  void FarCall(const Path&, const CommandValue&) override {}
  void SetActive(bool) override {}
  bool IsHalted() override { return true; }
  bool CanStep() override { return false; }
  void EndWait() override {}
  ScriptThread* GetThread() override { return nullptr; }
  ScriptClass* GetCurrentClass() override { return nullptr; }
  VariableStore* GetVariables() override { return nullptr; }
  void SendSystemOrder(const CommandValue& order) override { orders.push_back(order.ToString()); }
  void Execute(const std::string&, Instruction*) override {}
  void AddMessageListener(MessageListener* l, int32_t) override { listeners.push_back(l); }
  void RemoveMessageListener(MessageListener* l) override;
  DecorObject* GetRootDecor() override { return nullptr; }
  SoundManager* GetSoundManager() override { return nullptr; }
  void NotifyOperation(int32_t) override {}
  SharedDecorValue* GetSharedTextValue() override { return shared; }
  double GetTextSpeed() override { return speed; }
  void LogMessage(const std::string& id, const std::string& markup, const std::string& voice, bool bracket,
                  int32_t) override {
    log.push_back(id + "|" + markup + "|" + voice + "|" + (bracket ? "1" : "0"));
  }
  void PlayVoice(const std::string& id, const std::string& voice) override { events.push_back("voice " + id + " " + voice); }
  void OnTextBegin(Decor*) override { events.push_back("begin"); }
  void OnTextEnd(Decor*, int32_t x, int32_t y, int32_t n) override {
    events.push_back("end " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(n));
  }
  void OnTextRemoved(Decor*) override { events.push_back("removed"); }

  double speed = 1.0;
  SharedDecorValue* shared = nullptr;
  std::vector<std::string> log;
  std::vector<std::string> events;
  std::vector<std::string> orders;
  std::vector<MessageListener*> listeners;
};

// A fresh base folder holding "System.dat" with the given files; the
// engine's base directory is set to it.
void MakeSystemPack(const std::string& testName, const std::map<std::string, std::string>& files);
// Writes "<folder>.dat" holding the files into the current base folder.
void AddPack(const std::string& folder, const std::map<std::string, std::string>& files);
// Binds the Gothic, P Gothic, Mincho and P Mincho faces to their files.
void BindIpaFiles();
// Clears boxes and error flags.
void ResetBoxes();
// The last recorded box ("caption|text"), or "".
std::string LastBox();
// Whether the last box carries "-<file>-<line> [" in its code line.
bool LastBoxIs(const char* caption, int sourceFileId, int line);

}  // namespace texttest
