#pragma once
// The scenario nodes: entries of a compiled scenario that only the scenario
// message object runs (category 33, class ids 0x80000000 to 0x8000001F).
// The message object keeps a copy (Duplicate) of the node it runs as its
// current node, calls Update on it every frame and Leave when the next
// scenario node takes its place. Here are the records the compiler builds;
// what running each does is told in scenario/nodes.

#include <cstdint>
#include <string>
#include <vector>

#include "core/EasingCurves.h"
#include "core/Instruction.h"
#include "core/Path.h"
#include "script/values/CommandValue.h"
#include "script/values/Variant.h"

class ScenarioMessageObject;
class ScriptHost;

enum : uint32_t {
  kLogNodeId = 0x80000000,
  kWaitVoiceNodeId = 0x80000001,
  kSystemMarkNodeId = 0x80000002,
  kPageBeginNodeId = 0x80000004,
  kPageEndNodeId = 0x80000005,
  kUiCallNodeId = 0x80000009,
  kSelectItemNodeId = 0x8000000A,
  kSoundNodeId = 0x8000000C,
  kFlipBeginNodeId = 0x8000000D,
  kFlipEndNodeId = 0x8000000E,
  kBackNodeId = 0x8000000F,
  kCharNodeId = 0x80000010,
  kSpriteNodeId = 0x80000011,
  kActionBackNodeId = 0x80000012,
  kActionCharNodeId = 0x80000013,
  kActionSpriteNodeId = 0x80000014,
  kDeleteNodeId = 0x80000015,
  kClearSpaceNodeId = 0x80000016,
  kTextNodeId = 0x80000017,
  kMessageNodeId = 0x80000018,
  kMessageBackNodeId = 0x80000019,
  kFaceNodeId = 0x8000001A,
  kBalloonNodeId = 0x8000001B,
  kLogBorderNodeId = 0x8000001C,
  kLogTextNodeId = 0x8000001D,
  kLogTitleNodeId = 0x8000001E,
  kClearNodeId = 0x8000001F,
};

class AdvNode : public Instruction {
 public:
  Instruction* Clone() const final { return Duplicate(); }
  int32_t Category() const final { return 33; }
  // Runs the node on the message object that runs the program: the
  // node's executor (scenario/nodes) with the object as its host. The page
  // markers report to the object themselves.
  virtual void Execute(ScenarioMessageObject& host);
  // Every frame while the node is the message object's current node.
  virtual void Update(ScenarioMessageObject& host, int32_t ms) {
    (void)host;
    (void)ms;
  }
  // When the next scenario node takes the current node's place.
  virtual void Leave(ScenarioMessageObject& host) { (void)host; }
  virtual AdvNode* Duplicate() const = 0;
  // For listings: the class name and the fields as name=value in script
  // text form, separated by spaces.
  virtual const char* ClassName() const = 0;
  virtual std::string DescribeFields() const = 0;
};

class PageMarkerNode : public AdvNode {
 public:
  PageMarkerNode(const Path& file, uint32_t fileNumber, uint32_t page)
      : file_(file), fileNumber_(fileNumber), page_(page) {}
  const Path& File() const { return file_; }
  uint32_t FileNumber() const { return fileNumber_; }
  uint32_t Page() const { return page_; }
  std::string DescribeFields() const override;

 private:
  Path file_;
  uint32_t fileNumber_;
  uint32_t page_;
};

class PageBeginNode : public PageMarkerNode {
 public:
  using PageMarkerNode::PageMarkerNode;
  uint32_t ClassId() const override { return kPageBeginNodeId; }
  AdvNode* Duplicate() const override { return new PageBeginNode(*this); }
  const char* ClassName() const override { return "PageBegin"; }
  // Reports the page begin to the screen, then makes it the current page.
  void Execute(ScenarioMessageObject& host) override;
};

class PageEndNode : public PageMarkerNode {
 public:
  using PageMarkerNode::PageMarkerNode;
  uint32_t ClassId() const override { return kPageEndNodeId; }
  AdvNode* Duplicate() const override { return new PageEndNode(*this); }
  const char* ClassName() const override { return "PageEnd"; }
  void Execute(ScenarioMessageObject& host) override;
};

class UiCallNode : public AdvNode {
 public:
  explicit UiCallNode(const CommandValue& command);
  UiCallNode(const Path& file, const CommandValue& command) : file_(file), command_(command) {}
  uint32_t ClassId() const override { return kUiCallNodeId; }
  AdvNode* Duplicate() const override { return new UiCallNode(*this); }
  const char* ClassName() const override { return "UiCall"; }
  std::string DescribeFields() const override;
  const Path& File() const { return file_; }
  const CommandValue& Command() const { return command_; }

 private:
  Path file_;
  CommandValue command_;
};

class FlipBeginNode : public AdvNode {
 public:
  uint32_t ClassId() const override { return kFlipBeginNodeId; }
  AdvNode* Duplicate() const override { return new FlipBeginNode(*this); }
  const char* ClassName() const override { return "FlipBegin"; }
  std::string DescribeFields() const override { return std::string(); }
};

class ClearNode : public AdvNode {
 public:
  uint32_t ClassId() const override { return kClearNodeId; }
  AdvNode* Duplicate() const override { return new ClearNode(*this); }
  const char* ClassName() const override { return "Clear"; }
  std::string DescribeFields() const override { return std::string(); }
};

// effect, time and curve: the transition fields several nodes share.
struct TransitionFields {
  std::string effect;
  int32_t time = 0;
  EasingFunction curve = EaseLinear;
  std::string Describe() const;
};

class FlipEndNode : public AdvNode {
 public:
  FlipEndNode(const std::string& effect, int32_t time, EasingFunction curve) : t_{effect, time, curve} {}
  uint32_t ClassId() const override { return kFlipEndNodeId; }
  AdvNode* Duplicate() const override { return new FlipEndNode(*this); }
  const char* ClassName() const override { return "FlipEnd"; }
  std::string DescribeFields() const override { return t_.Describe(); }
  const std::string& Effect() const { return t_.effect; }
  int32_t Time() const { return t_.time; }
  EasingFunction Curve() const { return t_.curve; }

 private:
  TransitionFields t_;
};

class ClearSpaceNode : public AdvNode {
 public:
  ClearSpaceNode(const std::string& effect, int32_t time, EasingFunction curve) : t_{effect, time, curve} {}
  uint32_t ClassId() const override { return kClearSpaceNodeId; }
  AdvNode* Duplicate() const override { return new ClearSpaceNode(*this); }
  const char* ClassName() const override { return "ClearSpace"; }
  std::string DescribeFields() const override { return t_.Describe(); }
  const std::string& Effect() const { return t_.effect; }
  int32_t Time() const { return t_.time; }
  EasingFunction Curve() const { return t_.curve; }

 private:
  TransitionFields t_;
};

class DeleteNode : public AdvNode {
 public:
  DeleteNode(const std::string& name, const std::string& effect, int32_t time, EasingFunction curve)
      : name_(name), t_{effect, time, curve} {}
  uint32_t ClassId() const override { return kDeleteNodeId; }
  AdvNode* Duplicate() const override { return new DeleteNode(*this); }
  const char* ClassName() const override { return "Delete"; }
  std::string DescribeFields() const override;
  const std::string& Name() const { return name_; }
  const std::string& Effect() const { return t_.effect; }
  int32_t Time() const { return t_.time; }
  EasingFunction Curve() const { return t_.curve; }

 private:
  std::string name_;
  TransitionFields t_;
};

class BackNode : public AdvNode {
 public:
  BackNode(const Variant& obj, const Variant& x, const Variant& y, const Variant& ox, const Variant& oy)
      : obj_(obj), x_(x), y_(y), ox_(ox), oy_(oy) {}
  uint32_t ClassId() const override { return kBackNodeId; }
  AdvNode* Duplicate() const override { return new BackNode(*this); }
  const char* ClassName() const override { return "Back"; }
  std::string DescribeFields() const override;
  const Variant& Obj() const { return obj_; }
  const Variant& X() const { return x_; }
  const Variant& Y() const { return y_; }
  const Variant& OriginX() const { return ox_; }
  const Variant& OriginY() const { return oy_; }

 private:
  Variant obj_, x_, y_, ox_, oy_;
};

// The fields of the char and sprite nodes.
class FigureNode : public AdvNode {
 public:
  FigureNode(const std::string& name, const std::string& obj, const Variant& x, const Variant& y, const Variant& z,
             const Variant& ox, const Variant& oy)
      : name_(name), obj_(obj), x_(x), y_(y), z_(z), ox_(ox), oy_(oy) {}
  std::string DescribeFields() const override;
  const std::string& Name() const { return name_; }
  const std::string& Obj() const { return obj_; }
  const Variant& X() const { return x_; }
  const Variant& Y() const { return y_; }
  const Variant& Z() const { return z_; }
  const Variant& OriginX() const { return ox_; }
  const Variant& OriginY() const { return oy_; }

 private:
  std::string name_, obj_;
  Variant x_, y_, z_, ox_, oy_;
};

class CharNode : public FigureNode {
 public:
  using FigureNode::FigureNode;
  uint32_t ClassId() const override { return kCharNodeId; }
  AdvNode* Duplicate() const override { return new CharNode(*this); }
  const char* ClassName() const override { return "Char"; }
};

class SpriteNode : public FigureNode {
 public:
  using FigureNode::FigureNode;
  uint32_t ClassId() const override { return kSpriteNodeId; }
  AdvNode* Duplicate() const override { return new SpriteNode(*this); }
  const char* ClassName() const override { return "Sprite"; }
};

class ActionBackNode : public BackNode {
 public:
  ActionBackNode(const Variant& obj, const Variant& x, const Variant& y, const Variant& ox, const Variant& oy,
                 const std::string& effect, int32_t time, EasingFunction curve)
      : BackNode(obj, x, y, ox, oy), t_{effect, time, curve} {}
  uint32_t ClassId() const override { return kActionBackNodeId; }
  AdvNode* Duplicate() const override { return new ActionBackNode(*this); }
  const char* ClassName() const override { return "ActionBack"; }
  std::string DescribeFields() const override { return BackNode::DescribeFields() + " " + t_.Describe(); }
  const std::string& Effect() const { return t_.effect; }
  int32_t Time() const { return t_.time; }
  EasingFunction Curve() const { return t_.curve; }

 private:
  TransitionFields t_;
};

class ActionFigureNode : public FigureNode {
 public:
  ActionFigureNode(const std::string& name, const std::string& obj, const Variant& x, const Variant& y,
                   const Variant& z, const Variant& ox, const Variant& oy, const std::string& effect, int32_t time,
                   EasingFunction curve)
      : FigureNode(name, obj, x, y, z, ox, oy), t_{effect, time, curve} {}
  std::string DescribeFields() const override { return FigureNode::DescribeFields() + " " + t_.Describe(); }
  const std::string& Effect() const { return t_.effect; }
  int32_t Time() const { return t_.time; }
  EasingFunction Curve() const { return t_.curve; }

 private:
  TransitionFields t_;
};

class ActionCharNode : public ActionFigureNode {
 public:
  using ActionFigureNode::ActionFigureNode;
  uint32_t ClassId() const override { return kActionCharNodeId; }
  AdvNode* Duplicate() const override { return new ActionCharNode(*this); }
  const char* ClassName() const override { return "ActionChar"; }
};

class ActionSpriteNode : public ActionFigureNode {
 public:
  using ActionFigureNode::ActionFigureNode;
  uint32_t ClassId() const override { return kActionSpriteNodeId; }
  AdvNode* Duplicate() const override { return new ActionSpriteNode(*this); }
  const char* ClassName() const override { return "ActionSprite"; }
};

// The common head of the message, text and balloon nodes.
class MessageNodeBase : public AdvNode {
 public:
  // id and voice go to their lists only when they are not empty.
  MessageNodeBase(const std::string& id, const std::string& voice, const std::string& text,
                  const std::string& basePath, const std::string& logName);
  // Whole lists (a message of several speakers).
  MessageNodeBase(const std::vector<std::string>& ids, const std::string& text,
                  const std::vector<std::string>& voices, const std::string& basePath, const std::string& logName)
      : ids_(ids), text_(text), voices_(voices), basePath_(basePath), logName_(logName) {}
  std::string DescribeFields() const override;
  const std::vector<std::string>& Ids() const { return ids_; }
  const std::string& Text() const { return text_; }
  const std::vector<std::string>& Voices() const { return voices_; }
  const std::string& BasePath() const { return basePath_; }
  const std::string& LogName() const { return logName_; }

 private:
  std::vector<std::string> ids_;
  std::string text_;
  std::vector<std::string> voices_;
  std::string basePath_;
  std::string logName_;
};

class BalloonNode : public MessageNodeBase {
 public:
  BalloonNode(const std::string& id, const std::string& voice, const std::string& text, const std::string& basePath,
              const std::string& logName, const std::string& name, const Variant& x, const Variant& y,
              const Variant& z, const Variant& w, const Variant& h, const Variant& shape, const Variant& tail,
              const std::string& effect, uint32_t rimShape, uint32_t rimColor, uint32_t bodyColor, bool flag)
      : MessageNodeBase(id, voice, text, basePath, logName), name_(name), x_(x), y_(y), z_(z), w_(w), h_(h),
        shape_(shape), tail_(tail), effect_(effect), rimShape_(rimShape), rimColor_(rimColor),
        bodyColor_(bodyColor), flag_(flag ? 1 : 0) {}
  uint32_t ClassId() const override { return kBalloonNodeId; }
  AdvNode* Duplicate() const override { return new BalloonNode(*this); }
  const char* ClassName() const override { return "Balloon"; }
  std::string DescribeFields() const override;
  const std::string& Name() const { return name_; }
  const Variant& X() const { return x_; }
  const Variant& Y() const { return y_; }
  const Variant& Z() const { return z_; }
  const Variant& W() const { return w_; }
  const Variant& H() const { return h_; }
  const Variant& Shape() const { return shape_; }
  const Variant& Tail() const { return tail_; }
  const std::string& Effect() const { return effect_; }
  uint32_t RimShape() const { return rimShape_; }
  uint32_t RimColor() const { return rimColor_; }
  uint32_t BodyColor() const { return bodyColor_; }
  bool Flag() const { return flag_ != 0; }

 private:
  std::string name_;
  Variant x_, y_, z_, w_, h_, shape_, tail_;
  std::string effect_;
  uint32_t rimShape_;
  uint32_t rimColor_;
  uint32_t bodyColor_;
  uint8_t flag_;
};

// The message window's words: speakers, body, voices, then the name-plate
// picture and the log name once more.
class MessageNode : public MessageNodeBase {
 public:
  MessageNode(const std::vector<std::string>& ids, const std::string& text, const std::vector<std::string>& voices,
              const std::string& basePath, const std::string& logName, const std::string& messageName,
              const std::string& logName2)
      : MessageNodeBase(ids, text, voices, basePath, logName), messageName_(messageName), logName2_(logName2) {}
  uint32_t ClassId() const override { return kMessageNodeId; }
  AdvNode* Duplicate() const override { return new MessageNode(*this); }
  const char* ClassName() const override { return "Message"; }
  std::string DescribeFields() const override;
  const std::string& MessageName() const { return messageName_; }
  const std::string& SecondLogName() const { return logName2_; }

 private:
  std::string messageName_;
  std::string logName2_;
};

// Free text on the stage: the decor name under "Space", its place and depth.
class TextNode : public MessageNodeBase {
 public:
  TextNode(const std::string& id, const std::string& voice, const std::string& text, const std::string& basePath,
           const std::string& logName, const std::string& name, const Variant& x, const Variant& y, int32_t z)
      : MessageNodeBase(id, voice, text, basePath, logName), name_(name), x_(x), y_(y), z_(z) {}
  uint32_t ClassId() const override { return kTextNodeId; }
  AdvNode* Duplicate() const override { return new TextNode(*this); }
  const char* ClassName() const override { return "Text"; }
  std::string DescribeFields() const override;
  const std::string& Name() const { return name_; }
  const Variant& X() const { return x_; }
  const Variant& Y() const { return y_; }
  int32_t Z() const { return z_; }

 private:
  std::string name_;
  Variant x_, y_;
  int32_t z_;
};

// The speaker's face beside the message window: the id text as written
// (commas included) and the face ("Default", "None", a picture path or a
// face entry name).
class FaceNode : public AdvNode {
 public:
  FaceNode(const std::string& id, const std::string& face) : id_(id), face_(face) {}
  uint32_t ClassId() const override { return kFaceNodeId; }
  AdvNode* Duplicate() const override { return new FaceNode(*this); }
  const char* ClassName() const override { return "Face"; }
  std::string DescribeFields() const override;
  const std::string& Id() const { return id_; }
  const std::string& Face() const { return face_; }

 private:
  std::string id_;
  std::string face_;
};

// The message window's picture: a MessageBack table name.
class MessageBackNode : public AdvNode {
 public:
  explicit MessageBackNode(const std::string& image) : image_(image) {}
  uint32_t ClassId() const override { return kMessageBackNodeId; }
  AdvNode* Duplicate() const override { return new MessageBackNode(*this); }
  const char* ClassName() const override { return "MessageBack"; }
  std::string DescribeFields() const override;
  const std::string& Image() const { return image_; }

 private:
  std::string image_;
};

// Music (kind 3) or a sound effect (kind 2) on a numbered channel.
class SoundNode : public AdvNode {
 public:
  enum : int32_t { kKindSe = 2, kKindBgm = 3 };
  SoundNode(int32_t kind, int32_t ch, const std::string& sound, const Path& file, float volume, float pan,
            float frequency, bool loop, int32_t time)
      : kind_(kind), ch_(ch), sound_(sound), file_(file), volume_(volume), pan_(pan), frequency_(frequency),
        loop_(loop ? 1 : 0), time_(time) {}
  uint32_t ClassId() const override { return kSoundNodeId; }
  AdvNode* Duplicate() const override { return new SoundNode(*this); }
  const char* ClassName() const override { return "Sound"; }
  std::string DescribeFields() const override;
  int32_t Kind() const { return kind_; }
  int32_t Channel() const { return ch_; }
  // The Music or Sound table name; empty when a file was named.
  const std::string& SoundName() const { return sound_; }
  const Path& File() const { return file_; }
  float Volume() const { return volume_; }        // 0 to 1
  float Pan() const { return pan_; }              // -1 to 1
  float Frequency() const { return frequency_; }  // 0 to 1
  bool Loop() const { return loop_ != 0; }
  int32_t Time() const { return time_; }          // cross-fade, ms

 private:
  int32_t kind_;
  int32_t ch_;
  std::string sound_;
  Path file_;
  float volume_;
  float pan_;
  float frequency_;
  uint8_t loop_;
  int32_t time_;
};

// The choices of a select block: its number in the compile and one item
// per case.
class SelectItemNode : public AdvNode {
 public:
  struct Item {
    std::string text;
    std::string name;  // "Select/Item%d", 1-based
  };
  explicit SelectItemNode(int32_t number) : number_(number) {}
  uint32_t ClassId() const override { return kSelectItemNodeId; }
  AdvNode* Duplicate() const override { return new SelectItemNode(*this); }
  const char* ClassName() const override { return "SelectItem"; }
  std::string DescribeFields() const override;
  void AddItem(const std::string& text, const std::string& name) { items_.push_back({text, name}); }
  int32_t Number() const { return number_; }
  const std::vector<Item>& Items() const { return items_; }

 private:
  int32_t number_;
  std::vector<Item> items_;
};

// Marks a case of a select as taken: the scenario file whose compile began,
// the select's number and the 0-based case.
class SystemMarkNode : public AdvNode {
 public:
  SystemMarkNode(const Path& script, int32_t number, int32_t index) : script_(script), number_(number), index_(index) {}
  uint32_t ClassId() const override { return kSystemMarkNodeId; }
  AdvNode* Duplicate() const override { return new SystemMarkNode(*this); }
  const char* ClassName() const override { return "SystemMark"; }
  std::string DescribeFields() const override;
  const Path& Script() const { return script_; }
  int32_t Number() const { return number_; }
  int32_t CaseIndex() const { return index_; }

 private:
  Path script_;
  int32_t number_;
  int32_t index_;
};

// The backlog entries written outside messages.
class LogTitleNode : public AdvNode {
 public:
  explicit LogTitleNode(const std::string& id) : id_(id) {}
  uint32_t ClassId() const override { return kLogTitleNodeId; }
  AdvNode* Duplicate() const override { return new LogTitleNode(*this); }
  const char* ClassName() const override { return "LogTitle"; }
  std::string DescribeFields() const override;
  const std::string& Id() const { return id_; }

 private:
  std::string id_;
};

class LogTextNode : public AdvNode {
 public:
  LogTextNode(const std::string& id, const std::string& text) : id_(id), text_(text) {}
  uint32_t ClassId() const override { return kLogTextNodeId; }
  AdvNode* Duplicate() const override { return new LogTextNode(*this); }
  const char* ClassName() const override { return "LogText"; }
  std::string DescribeFields() const override;
  const std::string& Id() const { return id_; }
  const std::string& Text() const { return text_; }

 private:
  std::string id_;
  std::string text_;
};

class LogBorderNode : public AdvNode {
 public:
  uint32_t ClassId() const override { return kLogBorderNodeId; }
  AdvNode* Duplicate() const override { return new LogBorderNode(*this); }
  const char* ClassName() const override { return "LogBorder"; }
  std::string DescribeFields() const override { return std::string(); }
};

// The nodes of the adventure sub-script's own commands (category 32): the
// adventure text object runs them with itself as host.
class AdventureSubNode : public Instruction {
 public:
  Instruction* Clone() const final { return Duplicate(); }
  int32_t Category() const final { return 32; }
  // What running the node does belongs to the adventure text object.
  virtual void Execute(ScriptHost& host) { (void)host; }
  virtual AdventureSubNode* Duplicate() const = 0;
  virtual const char* ClassName() const = 0;
  virtual std::string DescribeFields() const = 0;
};

// A backlog entry of the sub-script: code 101 is a border.
class LogNode : public AdventureSubNode {
 public:
  LogNode(int32_t code, const std::string& text, const std::string& id) : code_(code), text_(text), id_(id) {}
  uint32_t ClassId() const override { return kLogNodeId; }
  AdventureSubNode* Duplicate() const override { return new LogNode(*this); }
  const char* ClassName() const override { return "Log"; }
  // Code 101 adds a border to the message log; another code stops.
  void Execute(ScriptHost& host) override;
  std::string DescribeFields() const override;
  int32_t Code() const { return code_; }
  const std::string& Text() const { return text_; }
  const std::string& Id() const { return id_; }

 private:
  int32_t code_;
  std::string text_;
  std::string id_;
};

// Runs after the wait for the voices and the key: silences the voices
// unless they are to continue into the next message.
class WaitVoiceNode : public AdventureSubNode {
 public:
  uint32_t ClassId() const override { return kWaitVoiceNodeId; }
  AdventureSubNode* Duplicate() const override { return new WaitVoiceNode(*this); }
  const char* ClassName() const override { return "WaitVoice"; }
  // Clears the voice group of the host's sound manager.
  void Execute(ScriptHost& host) override;
  std::string DescribeFields() const override { return std::string(); }
};
