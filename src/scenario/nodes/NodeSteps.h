#pragma once
// The steps several scenario node executors share: the source-file ids of
// their stops, the picture made from an obj value, the default origins, the
// instant placement operations, the numbered names of unnamed texts and
// balloons, and the voice-wait rule of the message, text and balloon
// nodes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/EasingCurves.h"
#include "script/values/Variant.h"

class CommandValue;
class Decor;
class MessageNodeBase;
class NodeHost;
class ObjectDefinition;
class TextDecor;
struct StyleEntry;

// Source-file ids of the executors' "Internal Error" stops.
enum : int {
  kSourceLogNode = 80025,
  kSourceActionBackNode = 80038,
  kSourceBackNode = 80040,
  kSourceBalloonNode = 80042,
  kSourceActionCharNode = 80048,
  kSourceCharNode = 80050,
  kSourceClearSpaceNode = 80056,
  kSourceFaceNode = 80058,
  kSourceMessageNode = 80072,
  kSourceActionSpriteNode = 80086,
  kSourceSpriteNode = 80088,
  kSourceTextNode = 80090,
  kSourceVoiceWaitRule = 80092,
};

// The stop of an executor on a record the compiler should have refused.
[[noreturn]] void NodeInternalError(int source, int line);

// A picture an executor made, with the definition that made it (null for a
// colour or a file).
struct NodePicture {
  std::unique_ptr<Decor> decor;
  const ObjectDefinition* definition = nullptr;
};

// The picture of a back or action-back node's obj: a colour (an 800 x 600
// colour decor, blend "Normal"), a file name (it contains ".": an image,
// marked seen) or a top-level definition (made with seen marks, the
// definition and its picture marked seen). No decor from a definition stops
// at noDecorLine, a value of another kind at kindLine.
NodePicture MakeBackPicture(const Variant& obj, int source, int noDecorLine, int kindLine);

// An image decor of a file at (0, 0), depth 0, blend "Normal", through the
// image cache.
Decor* MakeImagePicture(const std::string& file);

// The origin values: "Default" becomes the definition's origin, or without
// a definition "Center" for x and fallbackY for y; any other value stays.
Variant ResolveOriginX(const Variant& ox, const ObjectDefinition* definition);
Variant ResolveOriginY(const Variant& oy, const ObjectDefinition* definition, const char* fallbackY);

// "Space/" + name for a named decor. For an unnamed one "Space/" + stem +
// the counter's number (the counter counts up), with "_" appended while a
// decor of that path exists below root; a 101st "_" stops at
// (source, line).
std::string NumberedDecorPath(Decor& root, const std::string& name, const char* stem, int32_t& counter, int source,
                              int line);

// The process-wide counters of unnamed texts and balloons (from 0 at the
// start; tests may set them).
int32_t& UnnamedTextCounter();
int32_t& UnnamedBalloonCounter();

// The voice-wait rule of the message, text and balloon nodes: false
// without voices; by GameConfig VoiceWait 1 false, 2 while not skipping
// in auto play at factor 1, 3 while not skipping in auto play; another
// value stops (80092, line 53).
bool NodeVoiceWait(NodeHost& host, bool hasVoices);

// The easing curve's name, "Linear" for none.
std::string NodeCurveName(EasingFunction curve);

// The instant move of the executors: time 0, not relative, pitch 1, no
// curve; `all` as the node's Part gives it.
void ApplyInstantMove(Decor& decor, const Variant& x, const Variant& y, bool all);

// The "AddLog" command value of a message, text or balloon: the ids and the
// voices joined with ",", the text as mark-up and the log name.
CommandValue NodeLogEntry(const MessageNodeBase& node, const std::string& markup);
// Starts the node's voices through the host and sets the host's voice
// flags: started when a voice has a length, outlasting the text when the
// text's typing time (-1: not known) is shorter.
void StartNodeVoices(const MessageNodeBase& node, int32_t typing, NodeHost& host);

// The base folder and the style's text style, spaces, lines and ruby on a
// text of a text node or a balloon.
void ApplyNodeTextStyle(TextDecor& text, const std::string& basePath, const StyleEntry& style);

// The block "TextOut" of a text or balloon at path with its log entry, the
// voice-wait rule and the skip flag.
void CallTextOut(const MessageNodeBase& node, const CommandValue& log, const std::string& path, NodeHost& host);
