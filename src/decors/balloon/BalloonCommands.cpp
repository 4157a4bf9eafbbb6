/*
 * Turns one CreateBalloon call into a balloon prototype and the script entries that create it.
 * Parameters are first parsed over their defaults, then checked in a fixed order, and only then is
 * the decor built, so a checking pass reports the same errors without creating anything. The
 * balloon is given its own settings first and its embedded text's settings next. FinishCreate2D
 * then takes the balloon over, and the text is finished through a pointer kept from before.
 */
#include "decors/balloon/BalloonCommands.h"

#include <memory>
#include <string>

#include "commands/CreateCommands.h"
#include "commands/TreeOperations.h"
#include "core/Path.h"
#include "decors/balloon/BalloonDecor.h"
#include "decors/balloon/BalloonNames.h"
#include "script/values/CommandValue.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/ParamFormats.h"
#include "text/TextCommands.h"
#include "text/TextDecor.h"
#include "text/TextStyle.h"

namespace {

// Lines of CreateBalloon's own checks (the text keywords report theirs).
enum : int {
  // Each check has its own number, so a reported error tells which parameter was refused. Width
  // and height use theirs twice: for a wrong word and for a negative size.
  kLineShapeKind = 1100,
  kLineShapeName = 1102,
  kLineRimShape = 1110,
  kLineTail = 1120,
  kLineWidth = 1130,
  kLineHeight = 1132,
  kLineTextEnter = 1140,
  kLineSeed = 1150,
};

// An integer gives (true, the integer); the one word gives (false, 0); any
// other value is a syntax error at line.
bool IntOrWord(const Variant& value, const char* word, int line, int32_t& out) {
  // Cleared first, so a caller that gets false can pass the number on without setting it.
  out = 0;
  if (value.Kind() == TypeKind::Int) {
    out = value.IntValue();
    return true;
  }
  if (value.Kind() == TypeKind::String && value.Text() == word) return false;
  // The function ends without a return value here, so it relies on the report not coming back.
  ReportCreateSyntaxError(line);
}

}  // namespace

void CompileCreateBalloonCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  // These parameters take either a number or a word, so they are held as variants and sorted out
  // by the checks below.
  Variant w = MakeStringValue("Auto"), h = MakeStringValue("Auto"), shape = MakeStringValue("PolyRect"),
          tail = MakeStringValue("None"), seed = MakeStringValue("Random"), textOx = MakeIntValue(0),
          textOy = MakeIntValue(0);
  std::string rimShape = "Fade", text, textBase, hAlign = "BaseLine", vAlign = "BaseLine", direction = "Horizonal",
              textEnter = "After", padding = "0,0,0,0", id, voiceFlow = "Once", logBracket = "Key", style;
  uint32_t rimColor = 0xFF000000u, bodyColor = 0xF5FFFFFFu;
  int32_t blend = 1, textBlend = 1, lineSpace = 8, lineMin = 16, charSpace = 0, rubySize = 8, rubyOffset = 0,
          baseSize = 16, baseInterval = 100, baseSpeed = 200, shortWait = 100, longWait = 500;
  uint8_t sampling = 0, textSampling = 0;
  Path voice;
  float voiceVolume = 100.0f, voicePan = 0.0f, voiceFrequency = 100.0f;
  compiler.ParseNamedParams(
      call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamAny>("w", w), Param<kParamAny>("h", h),
             Param<kParamAny>("shape", shape), Param<kParamAny>("tail", tail), Param<kParamAny>("seed", seed),
             Param<kParamString>("rim_shape", rimShape), Param<kParamColor>("rim_color", rimColor),
             Param<kParamColor>("body_color", bodyColor), Param<kParamBlend>("blend", blend),
             Param<kParamSampling>("sampling", sampling), Param<kParamString>("text", text),
             Param<kParamString>("text_base", textBase), Param<kParamAny>("text_ox", textOx),
             Param<kParamAny>("text_oy", textOy), Param<kParamInt>("text_line_space", lineSpace),
             Param<kParamInt>("text_line_min", lineMin), Param<kParamInt>("text_char_space", charSpace),
             Param<kParamBlend>("text_blend", textBlend), Param<kParamSampling>("text_sampling", textSampling),
             Param<kParamString>("text_h_align", hAlign), Param<kParamString>("text_v_align", vAlign),
             Param<kParamString>("text_direction", direction), Param<kParamString>("text_enter", textEnter),
             Param<kParamInt>("text_ruby_size", rubySize), Param<kParamInt>("text_ruby_offset", rubyOffset),
             Param<kParamString>("padding", padding), Param<kParamString>("id", id),
             Param<kParamFilePath>("voice", voice), Param<kParamPercent>("voice_volume", voiceVolume),
             Param<kParamPercent>("voice_pan", voicePan), Param<kParamPercent>("voice_frequency", voiceFrequency),
             Param<kParamString>("voice_flow", voiceFlow), Param<kParamString>("log_bracket", logBracket),
             Param<kParamInt>("text_base_size", baseSize), Param<kParamInt>("text_base_interval", baseInterval),
             Param<kParamInt>("text_base_speed", baseSpeed), Param<kParamInt>("text_short_wait", shortWait),
             Param<kParamInt>("text_long_wait", longWait), Param<kParamString>("text_style", style)});

  // The checks, in this order, also while only checking.
  CommandValue shapeCommand;
  // A plain string is a shape without arguments; a command value brings its own arguments along.
  // Both end up as a command, so the balloon handles a single form.
  if (shape.Kind() == TypeKind::String) {
    shapeCommand.SetName(shape.Text());
  } else if (const CommandValue* c = shape.Command()) {
    shapeCommand = *c;
  } else {
    ReportCreateSyntaxError(kLineShapeKind);
  }
  // The names must be set up before the lookup, which gives 0 for an unknown name.
  InitBalloonShapeNames();
  if (LookupBalloonShape(shapeCommand.Name()) == 0) ReportCreateSyntaxError(kLineShapeName);
  const int32_t rimCode = ParseBalloonRimShape(rimShape);
  if (rimCode == 0) ReportCreateSyntaxError(kLineRimShape);
  int32_t tailAngle = 0;
  // A tail of 0 is a real tail at angle 0: it gives tailOn true, while "None" gives false with the
  // angle also 0. The flag, not the angle, must decide whether there is a tail.
  const bool tailOn = IntOrWord(tail, "None", kLineTail, tailAngle);
  int32_t width = 0, height = 0;
  // The word gives false, hence the negation: "Auto" sets autoWidth and leaves width at 0, while
  // 300 clears autoWidth and sets width to 300.
  const bool autoWidth = !IntOrWord(w, "Auto", kLineWidth, width);
  const bool autoHeight = !IntOrWord(h, "Auto", kLineHeight, height);
  // Ours: a negative size is refused here, where the script can be told,
  // instead of by the balloon as an internal fault.
  if (width < 0) ReportCreateSyntaxError(kLineWidth);
  if (height < 0) ReportCreateSyntaxError(kLineHeight);
  const int32_t hCode = TextHAlignCode(hAlign);
  const int32_t vCode = TextVAlignCode(vAlign);
  const bool horizontal = TextDirectionFlag(direction);
  const int32_t flow = TextVoiceFlowCode(voiceFlow);
  const int32_t enterCode = ParseBalloonTextEnter(textEnter);
  if (enterCode == 0) ReportCreateSyntaxError(kLineTextEnter);
  int32_t seedValue = 0;
  const bool seedGiven = IntOrWord(seed, "Random", kLineSeed, seedValue);
  int32_t margins[4];  // left, right, top, bottom
  ParseMargins(padding, margins);
  const int32_t bracket = TextLogBracketCode(logBracket);
  const TextStyleDef* def = LookUpTextStyle(style);
  // Ours: the text's origin words are checked here like the balloon's own,
  // not first when the entry runs.
  CheckOriginXKeyword(textOx);
  CheckOriginYKeyword(textOy);
  // Checks belong above this line. One placed below it would be missed while only checking, and
  // the script would fail first when it is really compiled.
  if (compiler.CheckOnly()) return;

  // The body colour goes before the rim colour here, the reverse of the parameter list above. Both
  // are plain 32-bit values, so swapping them would still compile.
  auto decor = std::make_unique<BalloonDecor>(0, 0, common.z, width, height, shapeCommand, tailOn, tailAngle,
                                              textBase + text, rimCode, bodyColor, rimColor, blend, sampling != 0,
                                              enterCode, seedGiven, static_cast<uint32_t>(seedValue));
  decor->SetAutoSize(autoWidth, autoHeight);
  // The margins are stored left, right, top, bottom, but SetPadding takes left, top, right,
  // bottom. Margins of 1, 2, 3, 4 are therefore passed as 1, 3, 2, 4.
  decor->SetPadding(margins[0], margins[2], margins[1], margins[3]);
  decor->SetOriginValues(common.ox, common.oy);

  // The embedded text, in this order.
  TextDecor* t = decor->GetText();
  // The style and the opening settings go in before the single setters, so that the values given
  // in the call are applied last.
  ApplyCreateTextOpening(*t, def, horizontal, compiler.BaseFolder());
  t->SetLineSpace(lineSpace);
  t->SetLineMin(lineMin);
  t->SetRubyOffset(rubyOffset);
  t->SetRubySize(rubySize);
  t->SetVAlign(vCode);
  t->SetHAlign(hCode);
  t->SetCharSpace(charSpace);
  t->SetBlend(textBlend);
  t->SetSampling(textSampling != 0);
  // The script gives percentages and the text takes factors: a volume of 100 becomes 1.0 and a pan
  // of 0 stays 0.
  t->SetLogAndVoice(id, voice, bracket, flow, voiceVolume * 0.01f, voicePan * 0.01f, voiceFrequency * 0.01f);
  t->SetBaseSize(baseSize);
  t->SetBaseSpeed(baseSpeed);
  t->SetBaseInterval(baseInterval);
  t->SetShortWait(shortWait);
  t->SetLongWait(longWait);

  // The name is kept because it is needed again after common has been handed to FinishCreate2D.
  const std::string name = common.name;
  // The decor pointer is empty after this call; from here on the text is reached only through t.
  FinishCreate2D(compiler, block, std::move(decor), common);
  // The text keeps its place on screen while its origin moves.
  const bool originZero = textOx.Kind() == TypeKind::Int && textOx.IntValue() == 0 &&
                          textOy.Kind() == TypeKind::Int && textOy.IntValue() == 0;
  // The path leads to the child that the balloon attaches as "Text" when it is laid out. Two
  // integer zeros need no operation, but an origin word on either axis does.
  if (!originZero) block.AppendTargetOperation(name + "/Text", new SetOriginOperation(textOx, textOy, true));
  // The insert-child entry owns the prototype now; the text's mark-up
  // errors are reported while the command is built.
  t->SetOwnerMode(compiler.OwnerMode());
  // Comes last because the text is parsed with the settings and the owner mode given above.
  t->Reparse();
}

void InstallBalloonCommandHandlers() {
  InstallCommandHandlers({{"CreateBalloon", CompileCreateBalloonCommand}});
}
