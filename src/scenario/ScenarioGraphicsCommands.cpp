/*
 * Turns the picture, transform, decor and block commands of a scenario into instructions appended
 * to a ScriptFunction. A handler binds the command's parameters over local defaults, tests the
 * values and then appends nodes or target operations, so a refused command has added nothing of
 * its own. The same command words exist at top level, inside an action block and inside a flip
 * block; small handlers pick the form and the error lines, and shared helpers do the work. A
 * visible change at top level is bracketed by a FlipBeginNode and a FlipEndNode, while lines in a
 * flip block rely on the pair that the block appends around them. Objects are addressed by paths
 * under "Space".
 */
#include "scenario/ScenarioGraphicsCommands.h"

#include <memory>
#include <vector>

#include "commands/EnterExit.h"
#include "commands/Movers.h"
#include "commands/PropertyOperations.h"
#include "commands/TreeOperations.h"
#include "core/CrlfScanner.h"
#include "core/File.h"
#include "core/String.h"
#include "decor/Node.h"
#include "decors/ColorDecor.h"
#include "decors/FrameDecor.h"
#include "decors/ImageDecor.h"
#include "decors/OutlineDecor.h"
#include "decors/WindowDecor.h"
#include "graphics/effects/WipeRenderer.h"
#include "scenario/ScenarioDefinitions.h"
#include "scenario/ScenarioErrors.h"
#include "scenario/ScenarioNodes.h"
#include "scenario/ScenarioParameters.h"
#include "scenario/ScenarioParseContext.h"
#include "script/vm/DecorOperations.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/WaitNodes.h"

namespace {

// Being noreturn, it lets callers go straight on after a failed test: ResolveBackObject
// dereferences nothing and returns the definition without an else branch. ScenarioSyntaxError must
// therefore never come back to this function.
[[noreturn]] void Refuse(int source, int line) { ScenarioSyntaxError(source, line); }

// "Fade" has no lookup of its own and is accepted by name; other names must be wipe shapes.
// "Instant", which the delete handlers pass to DeleteNode themselves, does not go through this
// test.
bool KnownEffect(const std::string& effect) { return effect == "Fade" || FindWipeShape(effect.c_str()) != nullptr; }

// The kind is tested first, so a percent 0 does not count as the integer 0 and IntValue is read
// only from an Int.
bool IsIntValue(const Variant& v, int32_t i) { return v.Kind() == TypeKind::Int && v.IntValue() == i; }
// The comparison is exact. That works for recognising a default because 100.0 is representable
// without rounding; an integer 100 is a different kind and does not match.
bool IsPercentValue(const Variant& v, double d) { return v.Kind() == TypeKind::Percent && v.NumberValue() == d; }
bool IsStringValue(const Variant& v, const char* s) { return v.Kind() == TypeKind::String && v.Text() == s; }

// The lines one form of the picture commands reports with.
struct PictureLines {
  // Passed to the error functions together with one of the line numbers below.
  int source;
  int objKind;    // Internal Error: obj neither a colour nor a string
  // Used when obj has no "." and the lookup finds nothing, which includes having no definition
  // tables at all.
  int noDefinition;
  // Used when obj has a "." but the joined path is not a pack entry.
  int fileMissing;
  // Only char reads this, so the back and sprite tables hold 0 here.
  int unknownChar;
  int effect;     // 0: the form has no transition
  // Reported for a negative time. The flip tables hold 0 because Back and Figure skip
  // CheckTransition in that form.
  int time;
};

// The tables are filled by position, so their values must follow the field order of PictureLines.
// Adding a field in the middle would silently shift the later line numbers, since they are plain
// ints.
constexpr PictureLines kTopBack{kSourceScenarioGraphics, graphics_line::kBackObjKind, graphics_line::kBackNoDefinition,
                                graphics_line::kBackFileMissing, 0, graphics_line::kBackEffect,
                                graphics_line::kBackTime};
constexpr PictureLines kTopChar{kSourceScenarioGraphics, 0, graphics_line::kCharNoDefinition,
                                graphics_line::kCharFileMissing, graphics_line::kCharUnknown,
                                graphics_line::kCharEffect, graphics_line::kCharTime};
constexpr PictureLines kTopSprite{kSourceScenarioGraphics, 0, graphics_line::kSpriteNoDefinition,
                                  graphics_line::kSpriteFileMissing, 0, graphics_line::kSpriteEffect,
                                  graphics_line::kSpriteTime};
// Reset shares ResolveBackObject and CheckTransition with back, so it needs the same slots, filled
// with its own lines.
constexpr PictureLines kReset{kSourceScenarioGraphics, graphics_line::kResetObjKind, graphics_line::kResetNoDefinition,
                              graphics_line::kResetFileMissing, 0, graphics_line::kResetEffect,
                              graphics_line::kResetTime};
constexpr PictureLines kActionBackLines{kSourceActionBlock, action_line::kBackObjKind, action_line::kBackNoDefinition,
                                        action_line::kBackFileMissing, 0, action_line::kBackEffect,
                                        action_line::kBackTime};
constexpr PictureLines kActionCharLines{kSourceActionBlock, 0, action_line::kCharNoDefinition,
                                        action_line::kCharFileMissing, action_line::kCharUnknown,
                                        action_line::kCharEffect, action_line::kCharTime};
constexpr PictureLines kActionSpriteLines{kSourceActionBlock, 0, action_line::kSpriteNoDefinition,
                                          action_line::kSpriteFileMissing, 0, action_line::kSpriteEffect,
                                          action_line::kSpriteTime};
// The last two zeros stand for effect and time, which a flip line does not take.
constexpr PictureLines kFlipBackLines{kSourceFlipBlock, flip_line::kBackObjKind, flip_line::kBackNoDefinition,
                                      flip_line::kBackFileMissing, 0, 0, 0};
constexpr PictureLines kFlipCharLines{kSourceFlipBlock, 0, flip_line::kCharNoDefinition, flip_line::kCharFileMissing,
                                      flip_line::kCharUnknown, 0, 0};
constexpr PictureLines kFlipSpriteLines{kSourceFlipBlock, 0, flip_line::kSpriteNoDefinition,
                                        flip_line::kSpriteFileMissing, 0, 0, 0};

// A picture file joined to its base path must be packed; the text becomes
// the absolute path text.
std::string ResolvePictureFile(const std::string& base, const std::string& text, int source, int line) {
  // The test uses the joined path, not the text as written, so the same file name can exist for
  // one base path and be refused for another.
  const Path path(CombinePath(base, text));
  if (!PackEntryExists(path)) Refuse(source, line);
  return path.String();
}

// obj of back and reset: a colour is kept; a string without "." names a
// top-level definition; with "." a picture file under the back base path.
const ScenarioObjectDefinition* ResolveBackObject(ScenarioParseContext& context, Variant& obj,
                                                  const PictureLines& lines) {
  // A null result means there is no definition whose position names could apply; callers then fall
  // back to the general keywords. The file case below returns null for the same reason.
  if (obj.Kind() == TypeKind::Color) return nullptr;
  if (obj.Kind() != TypeKind::String) ScenarioInternalError(lines.source, lines.objKind);
  const std::string text = obj.Text();
  // The "." alone decides the meaning: "sky" is looked up as a definition, while "sky.png" is
  // joined to the back path and must be packed.
  if (FindSjisChar(text, '.') < 0) {
    const ScenarioDefinitions* tables = context.Definitions();
    // Missing tables are treated like a failed lookup, so both end in the same refusal.
    const ScenarioObjectDefinition* definition = tables != nullptr ? tables->Find(text) : nullptr;
    if (definition == nullptr) Refuse(lines.source, lines.noDefinition);
    return definition;
  }
  // obj is rewritten in place, so the node built later receives the resolved path. A definition
  // name is left as it was written.
  obj.SetString(ResolvePictureFile(context.BackPath(), text, lines.source, lines.fileMissing));
  return nullptr;
}

// obj of char (with the character's name) and sprite.
const ScenarioObjectDefinition* ResolveFigureObject(ScenarioParseContext& context, bool isChar,
                                                    const std::string& name, std::string& obj,
                                                    const PictureLines& lines) {
  // May be null; both uses below test for that.
  const ScenarioDefinitions* tables = context.Definitions();
  // The character is checked before obj, so an unknown name gets its own error line, and is
  // refused even when obj is a picture file.
  if (isChar && (tables == nullptr || !tables->HasChar(name))) Refuse(lines.source, lines.unknownChar);
  if (FindSjisChar(obj, '.') < 0) {
    const ScenarioObjectDefinition* definition = nullptr;
    // A char looks only inside the named character, so two characters can use the same entry name;
    // a sprite looks among the top-level definitions.
    if (tables != nullptr) definition = isChar ? tables->FindInChar(name, obj) : tables->Find(obj);
    if (definition == nullptr) Refuse(lines.source, lines.noDefinition);
    return definition;
  }
  // Char and sprite files have separate base paths. As in ResolveBackObject, the caller's obj is
  // replaced by the resolved path.
  obj = ResolvePictureFile(isChar ? context.CharPath() : context.SpritePath(), obj, lines.source, lines.fileMissing);
  return nullptr;
}

// The effect is tested before the time, so a command wrong in both reports the effect. A time of 0
// passes and means a change without a transition.
void CheckTransition(const std::string& effect, int32_t time, const PictureLines& lines) {
  if (!KnownEffect(effect)) Refuse(lines.source, lines.effect);
  if (time < 0) Refuse(lines.source, lines.time);
}

// The three forms of the picture commands.
enum class Form { kTop, kAction, kFlip };

// The form decides who carries the transition. At top level it sits in a flip pair around
// BackNode, in an action block it is stored in ActionBackNode, and in a flip block a bare BackNode
// is enough because ScenarioFlipBlock supplies the pair.
void Back(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit, Form form,
          const PictureLines& lines) {
  Variant obj = MakeStringValue("");
  Variant x = MakeStringValue("Center"), y = MakeStringValue("Middle");
  Variant ox = MakeStringValue("Default"), oy = MakeStringValue("Default");
  std::string effect = "Fade";
  int32_t time = 500;
  EasingFunction curve = EaseLinear;
  // Each key ties a parameter name to the local beside it. The locals already hold the defaults
  // and must stay alive until BindCommandParameters has run. Values of kind kScenarioAny keep
  // their own type, so they are tested afterwards.
  std::vector<ScenarioParam> keys = {Key<kScenarioAny>("obj", obj), Key<kScenarioAny>("x", x),
                                     Key<kScenarioAny>("y", y), Key<kScenarioAny>("ox", ox),
                                     Key<kScenarioAny>("oy", oy)};
  // Flip lines are not offered effect, time or step, because one transition covers the whole
  // block.
  if (form != Form::kFlip) {
    keys.push_back(Key<kScenarioString>("effect", effect));
    keys.push_back(Key<kScenarioInt>("time", time));
    keys.push_back(Key<kScenarioEasing>("step", curve));
  }
  BindCommandParameters(context, command, keys);
  // This must come before the position checks, which accept names that the definition itself
  // declares.
  const ScenarioObjectDefinition* definition = ResolveBackObject(context, obj, lines);
  if (form != Form::kFlip) CheckTransition(effect, time, lines);
  CheckNamedPositionX(definition, x);
  CheckNamedPositionY(definition, y);
  CheckOriginValues(ox, oy);
  if (form == Form::kAction) {
    unit.AppendInstruction(new ActionBackNode(obj, x, y, ox, oy, effect, time, curve));
  } else if (form == Form::kTop && time != 0) {
    // The order matters: the background has to change between the two flip nodes for the
    // transition to cover it. With time 0 this branch is skipped and the plain BackNode below
    // makes the change directly.
    unit.AppendInstruction(new FlipBeginNode());
    unit.AppendInstruction(new BackNode(obj, x, y, ox, oy));
    unit.AppendInstruction(new FlipEndNode(effect, time, curve));
  } else {
    unit.AppendInstruction(new BackNode(obj, x, y, ox, oy));
  }
}

// Char and sprite differ in their default obj, their lookup, their base path and their node
// classes; parameters and checks are otherwise the same. The forms are handled as in Back.
void Figure(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit, Form form, bool isChar,
            const PictureLines& lines) {
  std::string name;
  // A char command without obj asks for the entry "Default" of that character. It has no ".", so
  // it goes through FindInChar and is refused if the character has no such entry.
  std::string obj = isChar ? "Default" : "";
  // "Intact" is a keyword, not a number, which is why z is a Variant here and passes through
  // CheckDepthValue, while depth binds its z as an int.
  Variant x = MakeStringValue("Intact"), y = MakeStringValue("Intact"), z = MakeStringValue("Intact");
  Variant ox = MakeStringValue("Default"), oy = MakeStringValue("Default");
  std::string effect = "Fade";
  int32_t time = 500;
  EasingFunction curve = EaseLinear;
  std::vector<ScenarioParam> keys = {Key<kScenarioString>("name", name), Key<kScenarioString>("obj", obj),
                                     Key<kScenarioAny>("x", x),           Key<kScenarioAny>("y", y),
                                     Key<kScenarioAny>("z", z),           Key<kScenarioAny>("ox", ox),
                                     Key<kScenarioAny>("oy", oy)};
  if (form != Form::kFlip) {
    keys.push_back(Key<kScenarioString>("effect", effect));
    keys.push_back(Key<kScenarioInt>("time", time));
    keys.push_back(Key<kScenarioEasing>("step", curve));
  }
  BindCommandParameters(context, command, keys);
  // obj may come back as a path, so nodes must be built after this call.
  const ScenarioObjectDefinition* definition = ResolveFigureObject(context, isChar, name, obj, lines);
  if (form != Form::kFlip) CheckTransition(effect, time, lines);
  CheckNamedPositionX(definition, x);
  CheckNamedPositionY(definition, y);
  CheckDepthValue(definition, z);
  CheckOriginValues(ox, oy);
  AdvNode* node = nullptr;
  if (form == Form::kAction) {
    // The cast gives the conditional expression one common type; the two node classes have none
    // unless one derives from the other. The second branch then converts implicitly. The same
    // applies to the CharNode and SpriteNode choice below.
    node = isChar ? static_cast<AdvNode*>(new ActionCharNode(name, obj, x, y, z, ox, oy, effect, time, curve))
                  : new ActionSpriteNode(name, obj, x, y, z, ox, oy, effect, time, curve);
    unit.AppendInstruction(node);
    return;
  }
  node = isChar ? static_cast<AdvNode*>(new CharNode(name, obj, x, y, z, ox, oy))
                : new SpriteNode(name, obj, x, y, z, ox, oy);
  // Worked out once, so that the begin and end nodes are either both appended or both left out.
  const bool wrap = form == Form::kTop && time != 0;
  if (wrap) unit.AppendInstruction(new FlipBeginNode());
  unit.AppendInstruction(node);
  if (wrap) unit.AppendInstruction(new FlipEndNode(effect, time, curve));
}

// move, zoom, rotate, opaque in their three forms. timeLine 0: the flip
// form (no time, no curve, no wait).
enum class Transform { kMove, kZoom, kRotate, kOpaque };

// Builds the four commands along one path: pick defaults, pick key names, bind, check keywords,
// create the operation. The switches on kind must agree with each other, because a and b change
// their meaning with it.
void TransformCommand(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit,
                      Transform kind, Form form, int source, int timeLine) {
  std::string name;
  // a holds x, sx, angle or alpha, depending on kind. b is used only by move and zoom; for rotate
  // and opaque it is neither bound nor read.
  Variant a, b;
  switch (kind) {
    case Transform::kMove:
    case Transform::kZoom:
      a = MakeStringValue("Intact");
      b = MakeStringValue("Intact");
      break;
    case Transform::kRotate:
      // The defaults differ in kind as well as value: angle is an integer 0 and alpha a percent
      // 100, whereas move and zoom start from the keyword "Intact".
      a = MakeIntValue(0);
      break;
    case Transform::kOpaque:
      a = MakePercentValue(100.0);
      break;
  }
  uint8_t rel = 0;
  int32_t time = 500;
  EasingFunction curve = EaseLinear;
  // name may stay empty, in which case the operation targets "Space" itself through
  // ScenarioTargetPath.
  std::vector<ScenarioParam> keys = {Key<kScenarioString>("name", name)};
  switch (kind) {
    case Transform::kMove:
      keys.push_back(Key<kScenarioAny>("x", a));
      keys.push_back(Key<kScenarioAny>("y", b));
      break;
    case Transform::kZoom:
      keys.push_back(Key<kScenarioAny>("sx", a));
      keys.push_back(Key<kScenarioAny>("sy", b));
      break;
    case Transform::kRotate:
      keys.push_back(Key<kScenarioAny>("angle", a));
      break;
    case Transform::kOpaque:
      keys.push_back(Key<kScenarioAny>("alpha", a));
      break;
  }
  // Bound into a byte and turned into a bool further down; any value other than 0 counts as
  // relative.
  keys.push_back(Key<kScenarioBool>("rel", rel));
  if (form != Form::kFlip) {
    keys.push_back(Key<kScenarioInt>("time", time));
    keys.push_back(Key<kScenarioEasing>("step", curve));
  }
  BindCommandParameters(context, command, keys);
  // The keyword checks need the bound values, so they follow the binding; they run before the
  // operation is allocated, so a refusal here has nothing to release.
  switch (kind) {
    case Transform::kMove:
      CheckPositionXKeyword(a);
      CheckPositionYKeyword(b);
      break;
    case Transform::kZoom:
      CheckZoomXKeyword(a);
      CheckZoomYKeyword(b);
      break;
    case Transform::kRotate:
      CheckAngleKeyword(a);
      break;
    case Transform::kOpaque:
      CheckOpacityKeyword(a);
      break;
  }
  if (form == Form::kFlip) {
    // A flip line applies its operation in 0 ms with no easing curve, since the visible transition
    // belongs to the block around it. This branch also means timeLine is never read in the flip
    // form.
    time = 0;
    curve = nullptr;
  } else if (time < 0) {
    Refuse(source, timeLine);
  }
  // Converted only after negative times have been refused; otherwise -1 would become 4294967295
  // ms.
  const uint32_t ms = static_cast<uint32_t>(time);
  const bool relative = rel != 0;
  Instruction* operation = nullptr;
  switch (kind) {
    case Transform::kMove:
      // The one rel parameter is passed for both axes, so a move cannot be relative in x and
      // absolute in y. Zoom does the same.
      operation = new MoveOperation(ms, a, b, relative, relative, 1, false, curve);
      break;
    case Transform::kZoom:
      operation = new ZoomOperation(ms, a, b, relative, relative, curve);
      break;
    case Transform::kRotate:
      operation = new RotateOperation(ms, a, relative, curve);
      break;
    case Transform::kOpaque:
      operation = new OpacityOperation(ms, a, relative, curve);
      break;
  }
  unit.AppendTargetOperation(ScenarioTargetPath(name), operation);
  // At top level the script waits as long as the transform runs, so a 500 ms move is followed by a
  // 500 ms wait. The action form appends no wait and leaves that to a later wait line or to the
  // end of the block.
  if (form == Form::kTop) unit.AppendInstruction(new WaitNode(time));
}

// SetDepthOperation takes no duration, so the top-level form shows the change through a flip pair.
// The action and flip forms share the other branch and accept only name, z and rel.
void DepthCommand(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit, bool top) {
  std::string name;
  int32_t z = 0;
  uint8_t rel = 0;
  std::string effect = "Fade";
  int32_t time = 500;
  EasingFunction curve = EaseLinear;
  if (top) {
    BindCommandParameters(context, command,
                          {Key<kScenarioString>("name", name), Key<kScenarioInt>("z", z), Key<kScenarioBool>("rel", rel),
                           Key<kScenarioString>("effect", effect), Key<kScenarioInt>("time", time),
                           Key<kScenarioEasing>("step", curve)});
    // Tested before FlipBeginNode is appended, so a refused effect does not leave a begin node
    // without its end. Unlike the picture commands, this form has no error for a negative time.
    if (!KnownEffect(effect)) Refuse(kSourceScenarioGraphics, graphics_line::kDepthEffect);
    unit.AppendInstruction(new FlipBeginNode());
  } else {
    BindCommandParameters(context, command,
                          {Key<kScenarioString>("name", name), Key<kScenarioInt>("z", z), Key<kScenarioBool>("rel", rel)});
  }
  // For the top-level form this falls between the begin and end nodes, so the depth change is part
  // of the transition.
  unit.AppendTargetOperation(ScenarioTargetPath(name), new SetDepthOperation(z, rel != 0));
  // A negative time would run the transition backwards: it is shown as an
  // instant change.
  if (top) unit.AppendInstruction(new FlipEndNode(effect, time < 0 ? 0 : time, curve));
}

// Shared by the top-level and action wait commands, which differ only in the source and line they
// report. Without a time the wait is 0.
void WaitCommand(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit, int source,
                 int line) {
  int32_t time = 0;
  BindCommandParameters(context, command, {Key<kScenarioInt>("time", time)});
  if (time < 0) Refuse(source, line);
  unit.AppendInstruction(new WaitNode(time));
}

// ParseOutlineStyle signals an unknown name with 0, so 0 can never reach a decor as a style. The
// parsed number goes out through style; name is passed only to be parsed and handed back.
std::string OutlineStyleOr(const std::string& name, int line, int32_t& style) {
  style = ParseOutlineStyle(name);
  if (style == 0) Refuse(kSourceScenarioGraphics, line);
  return name;
}

// The parameters every decor command takes.
struct CommonDecorParams {
  // Bound as an object name, not a plain string. FinishScenarioDecor refuses it when it is empty,
  // since a decor needs a path of its own below "Space".
  std::string name;
  // These defaults are the very values FinishScenarioDecor compares against to leave out an
  // operation. Changing one here, in kind or value, without changing the test there would add or
  // drop operations.
  Variant ox = MakeIntValue(0), oy = MakeIntValue(0);
  Variant x = MakeIntValue(0), y = MakeIntValue(0);
  // Not passed to Finish; the handlers give it to the decor's constructor.
  int32_t z = 0;
  Variant sx = MakePercentValue(100.0), sy = MakePercentValue(100.0);
  Variant alpha = MakePercentValue(100.0);
  Variant angle = MakeIntValue(0);
  // A percentage, scaled to a factor when the operation is built: 150 becomes 1.5.
  float tempo = 100.0f;
  // Kept as a Variant so that FinishScenarioDecor can report a string separately from other wrong
  // kinds.
  Variant propagation = MakeBoolValue(true);
  std::string hit = "Detail";

  // The returned entries refer to this object's members, so bind them while the object is still in
  // place; binding does not fill a copy of the struct.
  std::vector<ScenarioParam> Keys() {
    return {Key<kScenarioObjectName>("name", name), Key<kScenarioAny>("ox", ox),
            Key<kScenarioAny>("oy", oy),            Key<kScenarioAny>("x", x),
            Key<kScenarioAny>("y", y),              Key<kScenarioInt>("z", z),
            Key<kScenarioAny>("sx", sx),            Key<kScenarioAny>("sy", sy),
            Key<kScenarioAny>("alpha", alpha),      Key<kScenarioAny>("angle", angle),
            Key<kScenarioPercent>("tempo", tempo),  Key<kScenarioAny>("propagation", propagation),
            Key<kScenarioString>("hit", hit)};
  }
  // Mind the order: angle comes before alpha here but after it in Keys. Both are Variants, so
  // swapping them would still compile. The prototype belongs to FinishScenarioDecor once this is
  // called.
  void Finish(ScriptFunction& unit, Decor* prototype) {
    FinishScenarioDecor(unit, prototype, name, ox, oy, x, y, sx, sy, angle, alpha, tempo, propagation, hit);
  }
};

// Takes a by value, so the common keys can be extended and returned without touching the caller's
// list. The command's own keys follow the common ones.
std::vector<ScenarioParam> Joined(std::vector<ScenarioParam> a, std::initializer_list<ScenarioParam> b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// "hero" gives "Space/hero", and an empty name gives "Space", so a command without a name acts on
// the root instead of a child.
std::string ScenarioTargetPath(const std::string& name) { return name.empty() ? "Space" : "Space/" + name; }

// Tries the names the definition declares, then the fixed letters L, C and R, then the general x
// keywords. With a null definition, as for a colour or a picture file, only the last two apply. A
// value that is not a string goes straight to the keyword check.
void CheckNamedPositionX(const ScenarioObjectDefinition* definition, const Variant& x) {
  if (x.Kind() == TypeKind::String) {
    if (definition != nullptr && definition->HasXDefine(x.Text())) return;
    if (x.Text() == "L" || x.Text() == "C" || x.Text() == "R") return;
  }
  CheckPositionXKeyword(x);
}

// Works like the x check, but no fixed letters exist for y: only names from the definition come
// before the general keywords.
void CheckNamedPositionY(const ScenarioObjectDefinition* definition, const Variant& y) {
  if (y.Kind() == TypeKind::String && definition != nullptr && definition->HasYDefine(y.Text())) return;
  CheckPositionYKeyword(y);
}

// Accepts any integer, or the keyword "Intact"; a percent or another string is refused. The error
// uses the handler source whichever form or block the command came from.
void CheckDepthValue(const ScenarioObjectDefinition* definition, const Variant& z) {
  (void)definition;
  if (z.Kind() == TypeKind::Int || IsStringValue(z, "Intact")) return;
  Refuse(kSourceScenarioHandlers, handler_line::kDepthValue);
}

// "Default" is let through for back, char and sprite, whose ox and oy start with it. Decor
// commands start from integer 0 and call the keyword checks directly, without this exception.
void CheckOriginValues(const Variant& ox, const Variant& oy) {
  if (!IsStringValue(ox, "Default")) CheckOriginXKeyword(ox);
  if (!IsStringValue(oy, "Default")) CheckOriginYKeyword(oy);
}

// Names are combined by OR, so "Left,Right" gives 1 | 4 = 5, repeating a name changes nothing, and
// "All" equals the four sides together. The comparison is case-sensitive. When the result is
// false, mask may hold the bits collected so far and must not be used.
bool ParseOutlinePartMask(const std::string& text, int32_t& mask) {
  static const struct {
    const char* name;
    int32_t bit;
  } kParts[] = {{"Left", 1}, {"Top", 2}, {"Right", 4}, {"Bottom", 8}, {"All", 15}};
  std::vector<std::string> pieces;
  SplitString(',', text, pieces);
  mask = 0;
  for (const std::string& piece : pieces) {
    bool found = false;
    for (const auto& part : kParts) {
      if (piece == part.name) {
        mask |= part.bit;
        found = true;
        break;
      }
    }
    // One unknown piece rejects the whole text, even if the others are valid.
    if (!found) return false;
  }
  return true;
}

// The common end of the decor commands. It checks the shared parameters, sets up the prototype,
// inserts it under its path and then appends operations for values that differ from the defaults.
// It owns the prototype from its first statement, so callers must not use or delete the pointer
// afterwards.
void FinishScenarioDecor(ScriptFunction& unit, Decor* prototype, const std::string& name, const Variant& ox,
                         const Variant& oy, const Variant& x, const Variant& y, const Variant& sx, const Variant& sy,
                         const Variant& angle, const Variant& alpha, float tempo, const Variant& propagation,
                         const std::string& hit) {
  using namespace graphics_line;
  // Taken over before the first check, so that a refusal that unwinds the stack deletes the
  // prototype.
  std::unique_ptr<Decor> owned(prototype);
  if (name.empty()) Refuse(kSourceScenarioGraphics, kDecorNameEmpty);
  CheckPositionXKeyword(x);
  CheckPositionYKeyword(y);
  CheckZoomXKeyword(sx);
  CheckZoomYKeyword(sy);
  CheckAngleKeyword(angle);
  CheckOpacityKeyword(alpha);
  CheckOriginXKeyword(ox);
  CheckOriginYKeyword(oy);
  const std::string path = ScenarioTargetPath(name);
  // The string case has to come first; the next test would also catch it, but with the other error
  // line.
  if (propagation.Kind() == TypeKind::String) Refuse(kSourceScenarioGraphics, kPropagationString);
  if (propagation.Kind() != TypeKind::Bool) Refuse(kSourceScenarioGraphics, kPropagationKind);
  static const char* const kHitNames[] = {"None", "Rect", "Ellipse", "Detail"};
  // 0 means no name matched, which is why the modes start at 1: "None" is 1 and "Detail", at index
  // 3, is 4. The order of the names is therefore part of the value given to SetHitMode.
  int32_t hitMode = 0;
  for (int32_t i = 0; i < 4; ++i) {
    if (hit == kHitNames[i]) hitMode = i + 1;
  }
  if (hitMode == 0) Refuse(kSourceScenarioGraphics, kHitUnknown);
  // Every check is made before the prototype is handed to the program, so
  // a refused command leaves nothing behind.
  prototype->SetOwnerMode(500);
  // One parameter drives the four transform flags together; they cannot be set separately from a
  // scenario.
  const bool on = propagation.BoolValue();
  prototype->SetTransformFlags(on, on, on, on);
  prototype->SetHitMode(hitMode);
  // release() hands the prototype to the insert operation, so no check that can refuse may be
  // added below this line. The insertion comes first because the following operations address the
  // new child by the same path.
  unit.AppendInstruction(new InsertChildOperation(path, owned.release()));
  // Left out only if both parts are the integer 0. If one differs, both are sent, and a percent 0
  // also counts as different because its kind is not Int.
  if (!(IsIntValue(ox, 0) && IsIntValue(oy, 0))) unit.AppendTargetOperation(path, new SetOriginOperation(ox, oy, false));
  if (!(IsIntValue(x, 0) && IsIntValue(y, 0)))
    unit.AppendTargetOperation(path, new MoveOperation(0, x, y, false, false, 1, false, nullptr));
  // For sx 100 and sy 50 percent the operation carries both values; with both at 100 percent
  // nothing is appended.
  if (!(IsPercentValue(sx, 100.0) && IsPercentValue(sy, 100.0)))
    unit.AppendTargetOperation(path, new ZoomOperation(0, sx, sy, false, false, nullptr));
  if (!IsIntValue(angle, 0)) unit.AppendTargetOperation(path, new RotateOperation(0, angle, false, nullptr));
  if (!IsPercentValue(alpha, 100.0)) unit.AppendTargetOperation(path, new OpacityOperation(0, alpha, false, nullptr));
  // tempo is compared exactly with the literal used as its default, so an untouched tempo adds no
  // operation. A value of 50 is sent as about 0.5.
  if (tempo != 100.0f) unit.AppendTargetOperation(path, new TempoOperation(0, tempo * 0.01, false, nullptr));
  // Appended even when the other operations were left out, and last, so that origin, position,
  // zoom, angle, opacity and tempo are set before the decor enters.
  unit.AppendTargetOperation(path, new EnterOperation(0, 1, false, nullptr));
}

// ---- Top level. ----

void ScenarioBack(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  Back(c, command, unit, Form::kTop, kTopBack);
}
void ScenarioChar(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  Figure(c, command, unit, Form::kTop, true, kTopChar);
}
void ScenarioSprite(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  Figure(c, command, unit, Form::kTop, false, kTopSprite);
}

// The parameters are resolved and checked before the first NextPage call. Then the content is
// cleared, and the UI reset and the new background go between one pair of flip nodes, so a single
// transition covers both.
void ScenarioReset(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  // A colour by default, so a reset without back needs no definition or file.
  Variant back = MakeColorValue(0xFF000000u);
  std::string effect = "Fade";
  int32_t time = 1000;
  EasingFunction curve = EaseLinear;
  BindCommandParameters(context, command,
                        {Key<kScenarioAny>("back", back), Key<kScenarioString>("effect", effect),
                         Key<kScenarioInt>("time", time), Key<kScenarioEasing>("step", curve)});
  // Called for its checks and for rewriting back into a resolved path. The returned definition is
  // not needed, because the position below is fixed to "Center" and "Middle".
  ResolveBackObject(context, back, kReset);
  CheckTransition(effect, time, kReset);
  // Carries only a name; UiCallNode takes it as the command for the UI.
  CommandValue reset;
  reset.SetName("Reset");
  context.NextPage(unit);
  unit.AppendInstruction(new ClearNode());
  unit.AppendInstruction(new FlipBeginNode());
  unit.AppendInstruction(new UiCallNode(reset));
  unit.AppendInstruction(new BackNode(back, MakeStringValue("Center"), MakeStringValue("Middle"),
                                      MakeStringValue("Default"), MakeStringValue("Default")));
  // Unlike the back command, reset keeps its flip pair even when time is 0.
  unit.AppendInstruction(new FlipEndNode(effect, time, curve));
  // The second call closes off the reset sequence from the commands that follow, as the first one
  // does from those before it.
  context.NextPage(unit);
}

void ScenarioMove(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  TransformCommand(c, command, unit, Transform::kMove, Form::kTop, kSourceScenarioGraphics, graphics_line::kMoveTime);
}
void ScenarioZoom(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  TransformCommand(c, command, unit, Transform::kZoom, Form::kTop, kSourceScenarioGraphics, graphics_line::kZoomTime);
}
void ScenarioRotate(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  TransformCommand(c, command, unit, Transform::kRotate, Form::kTop, kSourceScenarioGraphics,
                   graphics_line::kRotateTime);
}
void ScenarioOpaque(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  TransformCommand(c, command, unit, Transform::kOpaque, Form::kTop, kSourceScenarioGraphics,
                   graphics_line::kOpaqueTime);
}
void ScenarioDepth(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  DepthCommand(c, command, unit, true);
}

// DeleteNode itself works as "Instant" here, and the flip pair makes the removal visible as a
// transition. In an action block it is the other way round: ActionDelete gives the effect and time
// to the node.
void ScenarioDelete(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  std::string name;
  std::string effect = "Fade";
  int32_t time = 500;
  EasingFunction curve = EaseLinear;
  BindCommandParameters(context, command,
                        {Key<kScenarioString>("name", name), Key<kScenarioString>("effect", effect),
                         Key<kScenarioInt>("time", time), Key<kScenarioEasing>("step", curve)});
  if (!KnownEffect(effect)) Refuse(kSourceScenarioGraphics, graphics_line::kDeleteEffect);
  if (time < 0) Refuse(kSourceScenarioGraphics, graphics_line::kDeleteTime);
  // Without a duration no pair is needed. The effect was still checked above, so a wrong name is
  // refused even though it would not be used.
  if (time == 0) {
    unit.AppendInstruction(new DeleteNode(name, "Instant", 0, EaseLinear));
    return;
  }
  unit.AppendInstruction(new FlipBeginNode());
  unit.AppendInstruction(new DeleteNode(name, "Instant", 0, EaseLinear));
  unit.AppendInstruction(new FlipEndNode(effect, time, curve));
}

void ScenarioWait(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  WaitCommand(c, command, unit, kSourceScenarioGraphics, graphics_line::kWaitTime);
}

// at is itself a command. It is not interpreted here, only stored in the node together with the
// path of its target.
void ScenarioRequest(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  std::string name;
  CommandValue at;
  BindCommandParameters(context, command, {Key<kScenarioString>("name", name), Key<kScenarioCommand>("at", at)});
  unit.AppendInstruction(new RequestNode("Space/" + name, at));
}

// Forwards the nested command to the script at kTalkEffectScript; the other UI calls built here
// name no script.
void ScenarioEffect(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  CommandValue at;
  BindCommandParameters(context, command, {Key<kScenarioCommand>("at", at)});
  unit.AppendInstruction(new UiCallNode(Path(kTalkEffectScript), at));
}

// ---- Decor commands. ----

void ScenarioNode(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  CommonDecorParams p;
  BindCommandParameters(context, command, p.Keys());
  // Position is 0, 0 at construction because FinishScenarioDecor appends a MoveOperation for other
  // values; z has no such operation and must go in here. The other decor handlers follow the same
  // pattern.
  p.Finish(unit, new Node(0, 0, p.z));
}

void ScenarioImage(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  CommonDecorParams p;
  Path image;
  int32_t blend = 1;
  // Yes/no parameters and sampling are bound into bytes and compared with 0 when the decor is
  // built.
  uint8_t sampling = 0, flipH = 0, flipV = 0;
  uint32_t color = 0;
  // The default source area starts at 0 percent and spans 100 percent on both axes. The values
  // stay Variants and are handed to SetSource with the kind they were written in.
  Variant sourceX = MakePercentValue(0.0), sourceY = MakePercentValue(0.0);
  Variant sourceW = MakePercentValue(100.0), sourceH = MakePercentValue(100.0);
  BindCommandParameters(context, command,
                        Joined(p.Keys(), {Key<kScenarioFile>("image", image), Key<kScenarioBlend>("blend", blend),
                                          Key<kScenarioSampling>("sampling", sampling),
                                          Key<kScenarioBool>("flip_h", flipH), Key<kScenarioBool>("flip_v", flipV),
                                          Key<kScenarioColor>("color", color),
                                          Key<kScenarioAny>("source_x", sourceX),
                                          Key<kScenarioAny>("source_y", sourceY),
                                          Key<kScenarioAny>("source_w", sourceW),
                                          Key<kScenarioAny>("source_h", sourceH)}));
  // An image decor must have a picture, so leaving out the parameter is an error. Frame has no
  // such test and passes its image on as it is.
  if (image.Empty()) Refuse(kSourceScenarioGraphics, graphics_line::kImageNoPath);
  // A plain pointer until Finish takes it over, so nothing that can refuse the command should be
  // placed between this line and that call.
  auto* decor = new ImageDecor(0, 0, p.z, image, blend, sampling != 0);
  decor->SetFlipHorizontal(flipH != 0);
  decor->SetFlipVertical(flipV != 0);
  decor->SetColor(color);
  decor->SetSource(sourceX, sourceY, sourceW, sourceH);
  p.Finish(unit, decor);
}

// w and h are bound as integers with default 0, so size keywords or percentages are not available
// here.
void ScenarioColor(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  CommonDecorParams p;
  int32_t w = 0, h = 0, blend = 1;
  uint32_t color = 0xFF000000u;
  BindCommandParameters(context, command,
                        Joined(p.Keys(), {Key<kScenarioInt>("w", w), Key<kScenarioInt>("h", h),
                                          Key<kScenarioColor>("color", color), Key<kScenarioBlend>("blend", blend)}));
  p.Finish(unit, new ColorDecor(0, 0, p.z, w, h, color, blend));
}

// The frame's picture and its outline each have a blend and a sampling, hence the outline_ prefix.
// ScenarioOutline takes the same outline settings without it.
void ScenarioFrame(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  CommonDecorParams p;
  Path image;
  int32_t blend = 1, thick = 12, outlineBlend = 1;
  uint8_t sampling = 0, outlineSampling = 0, adaptive = 0;
  // This "Fade" is an outline style read by ParseOutlineStyle and has nothing to do with the
  // transition effect of the same name.
  std::string shape = "Fade", part = "All";
  uint32_t color = 0xFFFFFFFFu;
  BindCommandParameters(
      context, command,
      Joined(p.Keys(), {Key<kScenarioFile>("image", image), Key<kScenarioBlend>("blend", blend),
                        Key<kScenarioSampling>("sampling", sampling), Key<kScenarioString>("outline_shape", shape),
                        Key<kScenarioColor>("outline_color", color), Key<kScenarioInt>("outline_thick", thick),
                        Key<kScenarioBlend>("outline_blend", outlineBlend),
                        Key<kScenarioSampling>("outline_sampling", outlineSampling),
                        Key<kScenarioString>("outline_part", part),
                        Key<kScenarioBool>("outline_adaptive", adaptive)}));
  // Style and mask are parsed before the FrameDecor is created, so a refusal here has no decor to
  // release. A wrong shape is reported before a wrong part.
  int32_t style = 0;
  OutlineStyleOr(shape, graphics_line::kFrameShape, style);
  int32_t mask = 0;
  if (!ParseOutlinePartMask(part, mask)) Refuse(kSourceScenarioGraphics, graphics_line::kFramePart);
  p.Finish(unit, new FrameDecor(0, 0, p.z, image, blend, sampling != 0, style, color, thick, mask, outlineBlend,
                                outlineSampling != 0, adaptive != 0));
}

void ScenarioOutline(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  CommonDecorParams p;
  // The defaults are percentages, yet only Int passes the tests further down. Leaving out w or h
  // is therefore refused, just like writing a percentage.
  Variant w = MakePercentValue(100.0), h = MakePercentValue(100.0);
  std::string shape = "Fade", part = "All";
  uint32_t color = 0xFFFFFFFFu;
  int32_t thick = 12, blend = 1;
  uint8_t sampling = 0, adaptive = 0;
  BindCommandParameters(
      context, command,
      Joined(p.Keys(), {Key<kScenarioAny>("w", w), Key<kScenarioAny>("h", h), Key<kScenarioString>("shape", shape),
                        Key<kScenarioColor>("color", color), Key<kScenarioInt>("thick", thick),
                        Key<kScenarioBlend>("blend", blend), Key<kScenarioSampling>("sampling", sampling),
                        Key<kScenarioString>("part", part), Key<kScenarioBool>("adaptive", adaptive)}));
  // The part is tested before the shape here, the reverse of ScenarioFrame, which decides the
  // error reported when both are wrong.
  int32_t mask = 0;
  if (!ParseOutlinePartMask(part, mask)) Refuse(kSourceScenarioGraphics, graphics_line::kOutlinePart);
  int32_t style = 0;
  OutlineStyleOr(shape, graphics_line::kOutlineShape, style);
  // Must stay ahead of the IntValue calls below, which rely on the kind being Int.
  if (w.Kind() != TypeKind::Int) Refuse(kSourceScenarioGraphics, graphics_line::kOutlineWidth);
  if (h.Kind() != TypeKind::Int) Refuse(kSourceScenarioGraphics, graphics_line::kOutlineHeight);
  p.Finish(unit, new OutlineDecor(0, 0, p.z, w.IntValue(), h.IntValue(), style, color, thick, mask, blend,
                                  sampling != 0, adaptive != 0));
}

void ScenarioWindow(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  CommonDecorParams p;
  // As for outline, a missing w or h keeps its percent default and is refused by the Int tests
  // below; both sizes must be written as integers.
  Variant w = MakePercentValue(100.0), h = MakePercentValue(100.0);
  BindCommandParameters(context, command, Joined(p.Keys(), {Key<kScenarioAny>("w", w), Key<kScenarioAny>("h", h)}));
  if (w.Kind() != TypeKind::Int) Refuse(kSourceScenarioGraphics, graphics_line::kWindowWidth);
  if (h.Kind() != TypeKind::Int) Refuse(kSourceScenarioGraphics, graphics_line::kWindowHeight);
  p.Finish(unit, new WindowDecor(0, 0, p.z, w.IntValue(), h.IntValue()));
}

// ---- Blocks. ----

void ScenarioActionBlock(ScenarioParseContext& context, CrlfScanner& scanner, const CommandValue& command,
                         ScriptFunction& unit) {
  // An empty key list: the block command takes no parameters.
  BindCommandParameters(context, command, std::vector<ScenarioParam>());
  // Moves on from the block's own command line before ReadActionLines starts reading the lines
  // inside it.
  scanner.NextLine();
  CommandValue begin, end;
  begin.SetName("ActionBegin");
  end.SetName("ActionEnd");
  unit.AppendInstruction(new UiCallNode(begin));
  context.ReadActionLines(scanner, unit);
  // Action lines such as move append no wait of their own, so the block waits here before the
  // "ActionEnd" call. Code 1 on "Space" is what ActionWaitAction produces for "All" with no name.
  unit.AppendInstruction(new WaitDecorNode("Space", 1));
  unit.AppendInstruction(new UiCallNode(end));
}

// Whatever ReadFlipLines appends ends up between the two flip nodes, so several changes share one
// transition. That is why flip lines take no effect, time or step. The pair is appended even for
// time 0.
void ScenarioFlipBlock(ScenarioParseContext& context, CrlfScanner& scanner, const CommandValue& command,
                       ScriptFunction& unit) {
  std::string effect = "Fade";
  int32_t time = 500;
  EasingFunction curve = EaseLinear;
  BindCommandParameters(context, command,
                        {Key<kScenarioString>("effect", effect), Key<kScenarioInt>("time", time),
                         Key<kScenarioEasing>("step", curve)});
  // The transition is checked before the scanner advances and before FlipBeginNode is appended, so
  // a wrong effect or time is refused without a half-built block.
  if (!KnownEffect(effect)) Refuse(kSourceFlipBlock, flip_line::kEffect);
  if (time < 0) Refuse(kSourceFlipBlock, flip_line::kTime);
  scanner.NextLine();
  unit.AppendInstruction(new FlipBeginNode());
  context.ReadFlipLines(scanner, unit);
  unit.AppendInstruction(new FlipEndNode(effect, time, curve));
}

// ---- "action" lines. ----

void ActionBack(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  Back(c, command, unit, Form::kAction, kActionBackLines);
}
void ActionChar(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  Figure(c, command, unit, Form::kAction, true, kActionCharLines);
}
void ActionSprite(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  Figure(c, command, unit, Form::kAction, false, kActionSpriteLines);
}

// No flip pair is used in an action block; DeleteNode receives the effect, time and curve and
// carries the transition itself.
void ActionDelete(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  std::string name;
  std::string effect = "Fade";
  int32_t time = 500;
  EasingFunction curve = EaseLinear;
  BindCommandParameters(context, command,
                        {Key<kScenarioString>("name", name), Key<kScenarioString>("effect", effect),
                         Key<kScenarioInt>("time", time), Key<kScenarioEasing>("step", curve)});
  if (!KnownEffect(effect)) Refuse(kSourceActionBlock, action_line::kDeleteEffect);
  if (time < 0) Refuse(kSourceActionBlock, action_line::kDeleteTime);
  unit.AppendInstruction(new DeleteNode(name, effect, time, curve));
}

// ClearNode takes no arguments, so effect, time and curve apply only to the ClearSpaceNode after
// it. The default time is 200, shorter than the 500 used by the other action lines.
void ActionClear(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  std::string effect = "Fade";
  int32_t time = 200;
  EasingFunction curve = EaseLinear;
  BindCommandParameters(context, command,
                        {Key<kScenarioString>("effect", effect), Key<kScenarioInt>("time", time),
                         Key<kScenarioEasing>("step", curve)});
  if (!KnownEffect(effect)) Refuse(kSourceActionBlock, action_line::kClearEffect);
  if (time < 0) Refuse(kSourceActionBlock, action_line::kClearTime);
  unit.AppendInstruction(new ClearNode());
  unit.AppendInstruction(new ClearSpaceNode(effect, time, curve));
}

void ActionWait(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  WaitCommand(c, command, unit, kSourceActionBlock, action_line::kWaitTime);
}

// Waits for one kind of action on one object. With no name the target is "Space", and with no
// action the code is the one for "All".
void ActionWaitAction(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  std::string name;
  std::string action = "All";
  BindCommandParameters(context, command, {Key<kScenarioString>("name", name), Key<kScenarioString>("action", action)});
  // The position in this list gives the code: "All" is 1, "Rotate", at index 3, is 4, and "Tempo"
  // is 7. New names belong at the end, or the existing codes shift, and the 1 used by
  // ScenarioActionBlock would change its meaning.
  static const char* const kActions[] = {"All", "Move", "Zoom", "Rotate", "Opaque", "Effect", "Tempo"};
  int32_t code = 0;
  // The limit 7 is the length of the list and must be raised with it. The loop stops at the first
  // match; 0 afterwards means the name is unknown.
  for (int32_t i = 0; i < 7 && code == 0; ++i) {
    if (action == kActions[i]) code = i + 1;
  }
  if (code == 0) Refuse(kSourceActionBlock, action_line::kWaitActionUnknown);
  unit.AppendInstruction(new WaitDecorNode(ScenarioTargetPath(name), code));
}

// Passing false leaves out effect, time and step, so the depth changes at once. FlipDepth makes
// the same call.
void ActionDepth(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  DepthCommand(c, command, unit, false);
}
// The action form keeps time and curve but adds no WaitNode, so the next line follows without a
// pause. The same holds for zoom, rotate and opaque below.
void ActionMove(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  TransformCommand(c, command, unit, Transform::kMove, Form::kAction, kSourceActionBlock, action_line::kMoveTime);
}
void ActionZoom(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  TransformCommand(c, command, unit, Transform::kZoom, Form::kAction, kSourceActionBlock, action_line::kZoomTime);
}
void ActionRotate(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  TransformCommand(c, command, unit, Transform::kRotate, Form::kAction, kSourceActionBlock, action_line::kRotateTime);
}
void ActionOpaque(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  TransformCommand(c, command, unit, Transform::kOpaque, Form::kAction, kSourceActionBlock, action_line::kOpaqueTime);
}

// ---- "flip" lines. ----

void FlipBack(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  Back(c, command, unit, Form::kFlip, kFlipBackLines);
}
void FlipChar(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  Figure(c, command, unit, Form::kFlip, true, kFlipCharLines);
}
void FlipSprite(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  Figure(c, command, unit, Form::kFlip, false, kFlipSpriteLines);
}
// Takes only a name. The removal is instant in itself, and the pair around the flip block shows
// it.
void FlipDelete(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  std::string name;
  BindCommandParameters(context, command, {Key<kScenarioString>("name", name)});
  unit.AppendInstruction(new DeleteNode(name, "Instant", 0, EaseLinear));
}
void FlipDepth(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  DepthCommand(c, command, unit, false);
}
// The final 0 is a placeholder for the time error line: a flip line has no time that could be
// refused. The three transforms below pass it for the same reason.
void FlipMove(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  TransformCommand(c, command, unit, Transform::kMove, Form::kFlip, kSourceFlipBlock, 0);
}
void FlipZoom(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  TransformCommand(c, command, unit, Transform::kZoom, Form::kFlip, kSourceFlipBlock, 0);
}
void FlipRotate(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  TransformCommand(c, command, unit, Transform::kRotate, Form::kFlip, kSourceFlipBlock, 0);
}
void FlipOpaque(ScenarioParseContext& c, const CommandValue& command, ScriptFunction& unit) {
  TransformCommand(c, command, unit, Transform::kOpaque, Form::kFlip, kSourceFlipBlock, 0);
}
