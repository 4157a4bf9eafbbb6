/*
 * Compiles the three text blocks of the story. A block binds its keys over preset defaults, then
 * checks speakers, files and words, turning file names into pack paths in place. Only after that
 * does it read the body from the scanner, and it appends its nodes between two NextPage calls,
 * which gives the text a page of its own. The helpers take the error line as an argument, so that
 * one check can report a different place for each command.
 */
#include "scenario/commands/ScenarioMessageBlocks.h"

#include <vector>

#include "commands/EnterExit.h"
#include "commands/Movers.h"
#include "core/CrlfScanner.h"
#include "core/File.h"
#include "core/String.h"
#include "decors/balloon/BalloonNames.h"
#include "scenario/ScenarioDefinitions.h"
#include "scenario/ScenarioErrors.h"
#include "scenario/ScenarioNodes.h"
#include "scenario/ScenarioParameters.h"
#include "scenario/ScenarioParseContext.h"
#include "script/vm/ProgramModule.h"

namespace {

using namespace handler_line;

// Being noreturn, it lets the checks below run on without an else or a return after a refusal.
[[noreturn]] void Refuse(int line) { ScenarioSyntaxError(kSourceScenarioHandlers, line); }

// The dot is what tells a file name from a word: "name.png" is looked up in a pack, "Default" is
// compared as a keyword.
bool HasDot(const std::string& text) { return FindSjisChar(text, '.') >= 0; }
bool IsDefaultOrNone(const std::string& text) { return text == "Default" || text == "None"; }
// The kind is tested before the text, so a position given as an int is never compared as a string.
bool IsString(const Variant& v, const char* text) { return v.Kind() == TypeKind::String && v.Text() == text; }

// A file under a base folder that its pack must hold, as its absolute path.
std::string PackedFile(const std::string& base, const std::string& name, int line) {
  // The base folder and the name are joined before the look-up, so names in the scenario are
  // written relative to that folder.
  const Path path(CombinePath(base, name));
  if (!PackEntryExists(path)) Refuse(line);
  return path.String();
}

// A voice under the voice folder that its pack must hold, as its path
// relative to the base folder.
std::string PackedVoice(const std::string& base, const std::string& name, int line) {
  const Path path(CombinePath(base, name));
  if (!PackEntryExists(path)) Refuse(line);
  // Relative, unlike the pictures above: the nodes receive the base folder as a separate argument
  // beside the voice.
  return path.RelativeString();
}

// The one speaker and voice of text and balloon.
void CheckSpeaker(ScenarioParseContext& context, const std::string& id, std::string& voice, int idLine,
                  int voiceLine) {
  // An empty id is a text without a speaker and passes. The id is looked up whole, so a list such
  // as "a,b" counts as one name here; only the message block splits it.
  if (!id.empty() && !context.Tables().HasChar(id)) Refuse(idLine);
  // Rewrites the caller's string, so the node must be built after this call. A voice is accepted
  // even without an id, which the message block refuses.
  if (!voice.empty()) voice = PackedVoice(context.VoicePath(), voice, voiceLine);
}

// log_name of text and balloon: "Default", "None" or a packed picture.
void CheckLogName(ScenarioParseContext& context, const std::string& id, std::string& logName, int noIdLine,
                  int missingLine, int wordLine) {
  // A picture needs a speaker. This test comes first, so a file name without an id is reported as
  // such before the pack is searched.
  if (id.empty() && !IsDefaultOrNone(logName)) Refuse(noIdLine);
  if (HasDot(logName)) {
    // Replaces the name with its absolute path; the two words stay as they are for the node to
    // interpret.
    logName = PackedFile(context.LogNamePath(), logName, missingLine);
  } else if (!IsDefaultOrNone(logName)) {
    Refuse(wordLine);
  }
}

// The body after the command line.
std::string ReadBody(ScenarioParseContext& context, CrlfScanner& scanner) {
  // The scanner still stands on the command line, which must be left before the message text is
  // read.
  scanner.NextLine();
  return context.ReadMessageText(scanner);
}

// An int, or a string that is one of the two words (w, h, tail and z of a
// balloon).
void CheckIntOrWord(const Variant& v, const char* a, const char* b, int wordLine, int kindLine) {
  // Any int passes, whatever its value. A string must match a word, and other kinds get their own
  // error line. Callers with a single allowed word pass it twice.
  if (v.Kind() == TypeKind::Int) return;
  if (v.Kind() != TypeKind::String) Refuse(kindLine);
  if (v.Text() != a && v.Text() != b) Refuse(wordLine);
}

}  // namespace

// Compiles a message with any number of speakers. With two or more, the voices become mandatory,
// and log_name, face and message_name must each be a picture file or "None", because "Default"
// cannot stand for several people. As "Default" is also the preset value, these three keys have to
// be written out in that case.
void ScenarioMessageBlock(ScenarioParseContext& context, CrlfScanner& scanner, const CommandValue& command,
                          ScriptFunction& unit) {
  std::string id, voice, logName = "Default", face = "Default", messageName = "Default";
  BindCommandParameters(context, command,
                        {Key<kScenarioString>("id", id), Key<kScenarioString>("voice", voice),
                         Key<kScenarioString>("log_name", logName), Key<kScenarioString>("face", face),
                         Key<kScenarioString>("message_name", messageName)});
  const ScenarioDefinitions& tables = context.Tables();
  // Speakers.
  std::vector<std::string> ids;
  // Skipped for an empty id, so that ids stays empty and the tests below can take that as "no
  // speaker".
  if (!id.empty()) SplitString(',', id, ids);
  for (const std::string& speaker : ids) {
    if (!tables.HasChar(speaker)) Refuse(kMessageIdUnknown);
  }
  // Voices, one per speaker.
  std::vector<std::string> voices;
  if (!voice.empty()) {
    SplitString(',', voice, voices);
    if (ids.empty()) Refuse(kMessageVoiceNoId);
    // Voices pair with speakers by position: id "a,b" needs exactly two voices, and one or three
    // are refused.
    if (ids.size() != voices.size()) Refuse(kMessageVoiceCount);
    for (std::string& v : voices) v = PackedVoice(context.VoicePath(), v, kMessageVoiceMissing);
  } else if (ids.size() >= 2) {
    // One speaker may stay silent; two or more may not.
    Refuse(kMessageVoicesMissing);
  }
  const bool many = ids.size() >= 2;
  // log_name.
  if (ids.empty() && !IsDefaultOrNone(logName)) Refuse(kMessageLogNameNoId);
  // The file test precedes the test for several speakers, so a picture of their own is open to
  // them. "None" falls through to the last test and passes.
  if (HasDot(logName)) {
    logName = PackedFile(context.LogNamePath(), logName, kMessageLogNameMissing);
  } else if (many && logName != "None") {
    Refuse(kMessageLogNameMany);
  } else if (!IsDefaultOrNone(logName)) {
    Refuse(kMessageLogNameWord);
  }
  // face.
  if (ids.empty() && !IsDefaultOrNone(face)) Refuse(kMessageFaceNoId);
  if (HasDot(face)) {
    face = PackedFile(context.FacePath(), face, kMessageFaceMissing);
  } else if (many) {
    // Kept apart from the next test because a face name is looked up under a single id, and with
    // several speakers id holds the whole list.
    if (face != "None") Refuse(kMessageFaceMany);
  } else if (!IsDefaultOrNone(face) && !tables.HasFace(id, face)) {
    Refuse(kMessageFaceUnknown);
  }
  // message_name.
  if (ids.empty() && !IsDefaultOrNone(messageName)) Refuse(kMessageNameNoId);
  if (HasDot(messageName)) {
    messageName = PackedFile(context.MessageNamePath(), messageName, kMessageNameMissing);
  } else if (many && messageName != "None") {
    Refuse(kMessageNameMany);
  } else if (!IsDefaultOrNone(messageName)) {
    Refuse(kMessageNameWord);
  }
  // Read once the parameters have passed; afterwards the scanner is beyond the body and the caller
  // can go on from there.
  const std::string body = ReadBody(context, scanner);
  // The face shows just before the message and goes just after it.
  context.NextPage(unit);
  unit.AppendInstruction(new FaceNode(id, face));
  unit.AppendInstruction(new MessageNode(ids, body, voices, context.BasePath(), logName, messageName, logName));
  unit.AppendInstruction(new FaceNode("", ""));
  context.NextPage(unit);
}

// Compiles free text on the stage. Position defaults to 0, 0 and depth to 2000; x and y are
// variants because a keyword may stand in for the number.
void ScenarioTextBlock(ScenarioParseContext& context, CrlfScanner& scanner, const CommandValue& command,
                       ScriptFunction& unit) {
  std::string id, voice, logName = "Default", name;
  Variant x = MakeIntValue(0), y = MakeIntValue(0);
  int32_t z = 2000;
  BindCommandParameters(context, command,
                        {Key<kScenarioString>("id", id), Key<kScenarioString>("voice", voice),
                         Key<kScenarioString>("log_name", logName), Key<kScenarioString>("name", name),
                         Key<kScenarioAny>("x", x), Key<kScenarioAny>("y", y), Key<kScenarioInt>("z", z)});
  CheckSpeaker(context, id, voice, kTextIdUnknown, kTextVoiceMissing);
  CheckLogName(context, id, logName, kTextLogNameNoId, kTextLogNameMissing, kTextLogNameWord);
  CheckPositionXKeyword(x);
  CheckPositionYKeyword(y);
  const std::string body = ReadBody(context, scanner);
  context.NextPage(unit);
  unit.AppendInstruction(new TextNode(id, voice, body, context.BasePath(), logName, name, x, y, z));
  context.NextPage(unit);
}

// Compiles a speech balloon. Most of its geometry defaults to "Auto", kept as a string for the
// node, so every such value is checked for both its kind and its wording.
void ScenarioBalloonBlock(ScenarioParseContext& context, CrlfScanner& scanner, const CommandValue& command,
                          ScriptFunction& unit) {
  std::string id, voice, logName = "Default", name, effect = "TapSoft", rimShape = "Fade";
  Variant x = MakeStringValue("Auto"), y = MakeStringValue("Auto"), z = MakeStringValue("Front");
  Variant w = MakeStringValue("Auto"), h = MakeStringValue("Auto"), shape = MakeStringValue("Auto");
  Variant tail = MakeStringValue("Auto");
  uint32_t rimColor = 0xFF000000u, bodyColor = 0xF5FFFFFFu;
  BindCommandParameters(
      context, command,
      {Key<kScenarioString>("id", id), Key<kScenarioString>("voice", voice), Key<kScenarioString>("log_name", logName),
       Key<kScenarioString>("name", name), Key<kScenarioAny>("x", x), Key<kScenarioAny>("y", y),
       Key<kScenarioAny>("z", z), Key<kScenarioAny>("w", w), Key<kScenarioAny>("h", h),
       Key<kScenarioAny>("shape", shape), Key<kScenarioAny>("tail", tail), Key<kScenarioString>("effect", effect),
       Key<kScenarioString>("rim_shape", rimShape), Key<kScenarioColor>("rim_color", rimColor),
       Key<kScenarioColor>("body_color", bodyColor)});
  CheckSpeaker(context, id, voice, kBalloonIdUnknown, kBalloonVoiceMissing);
  CheckLogName(context, id, logName, kBalloonLogNameNoId, kBalloonLogNameMissing, kBalloonLogNameWord);
  // The shape's name: a command value's name or the string; the record
  // keeps the value as written.
  std::string shapeName;
  if (shape.Kind() == TypeKind::Command) {
    shapeName = shape.Command()->Name();
  } else if (shape.Kind() == TypeKind::String) {
    shapeName = shape.Text();
  } else {
    Refuse(kBalloonShapeKind);
  }
  // "Auto" is no entry of the shape look-up's concern and is let through first; for other names a
  // result of 0 means unknown.
  if (shapeName != "Auto" && LookupBalloonShape(shapeName) == 0) Refuse(kBalloonShapeUnknown);
  // "Auto" is valid for a balloon's position only, so it is filtered out before the keyword check
  // shared with the text block.
  if (!IsString(x, "Auto")) CheckPositionXKeyword(x);
  if (!IsString(y, "Auto")) CheckPositionYKeyword(y);
  CheckIntOrWord(w, "Auto", "Auto", kBalloonWidthWord, kBalloonWidthKind);
  CheckIntOrWord(h, "Auto", "Auto", kBalloonHeightWord, kBalloonHeightKind);
  CheckIntOrWord(tail, "None", "Auto", kBalloonTailWord, kBalloonTailKind);
  CheckIntOrWord(z, "Front", "Back", kBalloonDepthWord, kBalloonDepthKind);
  // The code serves only as a test for a known effect; the node is given the name.
  if (EnterEffectCode(effect) == 0) Refuse(kBalloonEffect);
  const int32_t rim = ParseBalloonRimShape(rimShape);
  // 0 marks an unknown rim shape, so the cast to unsigned below only sees a value that was
  // recognised.
  if (rim == 0) Refuse(kBalloonRimShape);
  const std::string body = ReadBody(context, scanner);
  context.NextPage(unit);
  unit.AppendInstruction(new BalloonNode(id, voice, body, context.BasePath(), logName, name, x, y, z, w, h, shape,
                                         tail, effect, static_cast<uint32_t>(rim), rimColor, bodyColor, false));
  context.NextPage(unit);
}
