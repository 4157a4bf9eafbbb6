/*
 * Turns an operation of the command library into one line of text. The instruction is tried
 * against each operation class by dynamic_cast, and the first class that fits builds its line with
 * the small Line builder and returns it. An instruction that fits none goes to the describers that
 * other libraries registered, and last to the compiler's own listing. The registered describers
 * are the only state kept between calls, so they have to be added before the lines that need them
 * are asked for.
 */
#include "commands/OperationDescriber.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "commands/EnterExit.h"
#include "commands/ImageEffects.h"
#include "commands/Movers.h"
#include "commands/PropertyOperations.h"
#include "commands/SubStageOperations.h"
#include "commands/Transitions.h"
#include "commands/TreeOperations.h"
#include "core/EasingCurves.h"
#include "decor/DecorConstruction.h"
#include "script/vm/compiler/ProgramDump.h"

namespace {

// Six significant digits with trailing zeros dropped: 0.5 gives "0.5" and 1234567 gives
// "1.23457e+06".
std::string Real(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}
std::string Bool(bool b) { return b ? "true" : "false"; }
// The quotes keep an empty name visible, as name="".
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }
std::string Timing(const Tween& t) { return DescribeTiming(t); }

// Builds the line from left to right. Each part brings its own leading space, so nothing has to be
// trimmed at the end. Add and Raw return the Line itself, which lets a whole description be
// chained on a temporary. Text() refers into that Line, so the callers return it as a std::string
// copy, made before the temporary is destroyed.
class Line {
 public:
  Line(const Instruction& in, const char* name) : text_(std::to_string(in.ClassId()) + " " + name) {}
  Line& Add(const std::string& field, const std::string& value) {
    text_ += " " + field + "=" + value;
    return *this;
  }
  Line& Raw(const std::string& part) {
    text_ += " " + part;
    return *this;
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// The default branch covers kBSpline and also any value outside the enum, so a name is returned in
// every case.
const char* CurveName(CurveKind k) {
  switch (k) {
    case CurveKind::kBezier:
      return "MoveBezier";
    case CurveKind::kHermite:
      return "MoveHermite";
    default:
      return "MoveBSpline";
  }
}

// The list is built on the first call rather than at program start, so a registration made from
// another file's static initialiser finds it ready whatever the order of initialisation.
std::vector<OperationDescriber>& Describers() {
  static std::vector<OperationDescriber> describers;
  return describers;
}

}  // namespace

// A Tween without a curve is written with the name of EaseLinear, so the step field is present in
// either case.
std::string DescribeTiming(const Tween& t) {
  return "time=" + std::to_string(t.Total()) +
         " step=" + EasingName(t.Curve() != nullptr ? t.Curve() : EaseLinear);
}

void RegisterOperationDescriber(OperationDescriber describer) {
  std::vector<OperationDescriber>& all = Describers();
  // Describers are compared by function address. New ones go to the end, so the order of
  // registration is the order in which they are asked.
  if (std::find(all.begin(), all.end(), describer) == all.end()) all.push_back(describer);
}

std::string DescribeCommandOperation(const Instruction& in) {
  // MoveShakeOperation derives from MoveOperation, so it has to be tested first: a cast to
  // MoveOperation would succeed for it too and the line would read "Move". The same care is needed
  // when adding any class that derives from one already tested here.
  if (auto* op = dynamic_cast<const MoveShakeOperation*>(&in)) {
    return Line(in, "MoveShake").Raw(Timing(op->Progress())).Add("x", op->X().ToString()).Add("y", op->Y().ToString())
        .Add("relative", Bool(op->RelativeX()) + "," + Bool(op->RelativeY())).Text();
  }
  if (auto* op = dynamic_cast<const MoveOperation*>(&in)) {
    // Here the Tween's step is shown as pitch. The relative field carries two flags, x then y, as
    // in relative=true,false.
    return Line(in, "Move").Raw(Timing(op->Progress())).Add("pitch", std::to_string(op->Progress().Step()))
        .Add("x", op->X().ToString()).Add("y", op->Y().ToString())
        .Add("relative", Bool(op->RelativeX()) + "," + Bool(op->RelativeY())).Add("all", Bool(op->All())).Text();
  }
  if (auto* op = dynamic_cast<const CurveMoveOperation*>(&in)) {
    std::string points;
    // The pairs are joined without spaces, so the whole list stays a single field of the line.
    for (const CurveControlPoint& p : op->StoredPoints())
      points += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return Line(in, CurveName(op->Kind())).Raw(Timing(op->Progress())).Add("uniform", Bool(op->Uniform()))
        .Add("relative", Bool(op->Relative())).Add("segments", std::to_string(op->Segments()))
        .Add("points", points).Text();
  }
  // A homing move has no Tween and no end (Remaining() is -1), hence no timing in its line.
  if (auto* op = dynamic_cast<const MoveHomingOperation*>(&in)) {
    return Line(in, "MoveHoming").Add("target", Quoted(op->TargetPath())).Add("speed", Real(op->Speed()))
        .Add("angle", Real(op->Angle())).Add("angle_speed", Real(op->AngleSpeed())).Text();
  }
  if (auto* op = dynamic_cast<const OpacityOperation*>(&in)) {
    return Line(in, "Opacity").Raw(Timing(op->Progress())).Add("alpha", op->Alpha().ToString())
        .Add("relative", Bool(op->Relative())).Text();
  }
  if (auto* op = dynamic_cast<const RotateOperation*>(&in)) {
    return Line(in, "Rotate").Raw(Timing(op->Progress())).Add("angle", op->Angle().ToString())
        .Add("relative", Bool(op->Relative())).Text();
  }
  if (auto* op = dynamic_cast<const RotateDirectiveOperation*>(&in)) {
    return Line(in, "RotateDirective").Add("offset", Real(op->Offset())).Add("instant", Bool(op->Instant()))
        .Add("per_step", Real(op->StepSpeed())).Text();
  }
  if (auto* op = dynamic_cast<const ZoomOperation*>(&in)) {
    return Line(in, "Zoom").Raw(Timing(op->Progress())).Add("sx", op->ScaleX().ToString())
        .Add("sy", op->ScaleY().ToString()).Add("relative", Bool(op->RelativeX()) + "," + Bool(op->RelativeY()))
        .Text();
  }
  if (auto* op = dynamic_cast<const TempoOperation*>(&in)) {
    return Line(in, "Tempo").Raw(Timing(op->Progress())).Add("tempo", Real(op->Tempo()))
        .Add("relative", Bool(op->Relative())).Text();
  }
  if (auto* op = dynamic_cast<const ColorOperation*>(&in)) {
    char colour[16];
    // Eight hexadecimal digits with leading zeros, so that each byte keeps its place: 0xFF00 is
    // written 0000FF00. With the terminator that takes 9 of the 16 characters.
    std::snprintf(colour, sizeof colour, "%08X", op->Colour());
    return Line(in, "Color").Raw(Timing(op->Progress())).Add("color", colour).Text();
  }
  if (auto* op = dynamic_cast<const EnterOperation*>(&in)) {
    const char* name = EnterEffectName(op->Code());
    // A code without a name gives a null pointer, which must not reach std::string. It is shown as
    // "?", and the code field still tells which effect was meant.
    return Line(in, "Enter").Raw(Timing(op->Progress())).Add("effect", Quoted(name ? name : "?"))
        .Add("code", std::to_string(op->Code())).Add("subject", op->Group() ? "Group" : "Unit").Text();
  }
  if (auto* op = dynamic_cast<const ExitOperation*>(&in)) {
    const char* name = ExitEffectName(op->Code());
    return Line(in, "Exit").Raw(Timing(op->Progress())).Add("effect", Quoted(name ? name : "?"))
        .Add("code", std::to_string(op->Code())).Add("subject", op->Group() ? "Group" : "Unit").Text();
  }
  if (auto* op = dynamic_cast<const InsertChildOperation*>(&in)) {
    // The prototype may be null. The line then ends after type=0, and none of the calls on it
    // below are made.
    Decor* p = const_cast<Decor*>(op->GetPrototype());
    Line line(in, "InsertChild");
    line.Add("name", Quoted(op->GetChildName())).Add("type", std::to_string(p ? p->GetTypeId() : 0));
    if (p != nullptr) {
      // What the kind was constructed with and set to, the settings every
      // Create command gives its prototype, then what only the kind shows.
      DecorConstruction built;
      // Fills the three groups (arguments, settings, own) that are read below, so it has to come
      // before them.
      p->DescribeConstruction(built);
      // An empty group is left out altogether, so no bare "args()" or "settings()" appears.
      if (!built.arguments.Empty()) line.Raw("args(" + built.arguments.Joined() + ")");
      if (!built.settings.Empty()) line.Raw("settings(" + built.settings.Joined() + ")");
      line.Add("z", std::to_string(p->GetDepth())).Add("owner_mode", std::to_string(p->GetOwnerMode()))
          .Add("propagation", Bool(p->HasAllTransformFlags())).Add("follow", Bool(p->FollowsTempo()))
          .Add("hit", std::to_string(p->GetHitMode()));
      // The kind's own fields follow without a wrapper, since each is expected to read like the
      // fields before it.
      if (!built.own.Empty()) line.Raw(built.own.Joined());
    }
    return line.Text();
  }
  if (auto* op = dynamic_cast<const DeleteOperation*>(&in)) {
    return Line(in, "Delete").Add("pattern", Quoted(op->Pattern())).Text();
  }
  if (auto* op = dynamic_cast<const RenameOperation*>(&in)) {
    return Line(in, "Rename").Add("old", Quoted(op->OldName())).Add("new", Quoted(op->NewName())).Text();
  }
  if (auto* op = dynamic_cast<const SiblingDepthOperation*>(&in)) {
    return Line(in, "SiblingDepth").Add("name", Quoted(op->Name())).Text();
  }
  // There are no fields to read, so the cast serves only as a test of the class.
  if (dynamic_cast<const EmptyEffectOperation*>(&in) != nullptr) return Line(in, "EmptyEffect").Text();
  if (auto* op = dynamic_cast<const SetOriginOperation*>(&in)) {
    return Line(in, "SetOrigin").Add("ox", op->OriginX().ToString()).Add("oy", op->OriginY().ToString())
        .Add("save", Bool(op->Save())).Text();
  }
  if (auto* op = dynamic_cast<const BlurOperation*>(&in)) {
    // Pairs of begin and end values are written as a range, for example w=0..8.
    return Line(in, "Blur").Raw(Timing(op->Progress())).Add("type", std::to_string(op->Kind()))
        .Add("overflow", Bool(op->Overflow())).Add("w", std::to_string(op->WBegin()) + ".." + std::to_string(op->WEnd()))
        .Add("h", std::to_string(op->HBegin()) + ".." + std::to_string(op->HEnd()))
        .Add("value", Real(op->BeginValue()) + ".." + Real(op->EndValue())).Text();
  }
  if (auto* op = dynamic_cast<const MapTransformOperation*>(&in)) {
    return Line(in, "MapTransform").Raw(Timing(op->Progress())).Add("begin", Quoted(op->BeginPath().Text()))
        .Add("end", Quoted(op->EndPath().Text())).Text();
  }
  if (auto* op = dynamic_cast<const WipeTransformOperation*>(&in)) {
    return Line(in, "Transform").Raw(Timing(op->Progress())).Add("effect", Quoted(op->Effect()))
        .Add("value", Real(op->BeginValue()) + ".." + Real(op->EndValue())).Text();
  }
  if (auto* op = dynamic_cast<const TransitOperation*>(&in)) {
    return Line(in, "Transit").Raw(Timing(op->Progress())).Add("image", Quoted(op->ImagePath().Text()))
        .Add("value", Real(op->BeginValue()) + ".." + Real(op->EndValue())).Text();
  }
  if (auto* op = dynamic_cast<const UniversalTransitOperation*>(&in)) {
    return Line(in, "UniversalTransit").Raw(Timing(op->Progress())).Add("mask", Quoted(op->MaskPath().Text()))
        .Add("fade", std::to_string(op->Fade()))
        .Add("value", Real(op->BeginValue()) + ".." + Real(op->EndValue())).Text();
  }
  if (auto* op = dynamic_cast<const SubStageTimerOperation*>(&in)) {
    // Only the total time is given here; the curve that Timing would add is left out.
    return Line(in, "SubStageTimer").Add("time", std::to_string(op->Progress().Total())).Text();
  }
  if (auto* op = dynamic_cast<const SubStageValueOperation*>(&in)) {
    // One class stands for two operations, and only the class id tells them apart, so the name is
    // chosen by the id.
    return Line(in, in.ClassId() == kSubStageChildValueOperationId ? "SubStageChildValue" : "SubStageValue")
        .Raw(Timing(op->Progress())).Add("to", Real(op->To())).Text();
  }
  // An empty string means that the describer does not know the instruction. The first one to
  // return text wins, and later ones are not asked.
  for (OperationDescriber describer : Describers()) {
    std::string line = describer(in);
    if (!line.empty()) return line;
  }
  // Reached for instructions that are neither operations listed above nor claimed by a registered
  // describer.
  return DescribeInstruction(in);
}
