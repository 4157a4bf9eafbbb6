/*
 * Compiles the script commands that create decors, and two that change a picture's source, into a
 * ScriptFunction block. Each handler starts from local defaults, lets ParseNamedParams overwrite
 * those the script names, and returns early when the compiler is only checking. A create handler
 * then builds its decor and gives it up to FinishCreate2D, while SetSource and SetChip append an
 * operation for their target paths. Where a check stands matters: before the CheckOnly return it
 * also runs in a check-only pass, after it only in a full compile. InstallDecorCommandHandlers
 * ties the command names to the handlers.
 */
#include "decors/DecorCreateCommands.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/CommandHandlers.h"
#include "commands/CreateCommands.h"
#include "core/String.h"
#include "decors/AnimationDecor.h"
#include "decors/ColorDecor.h"
#include "decors/CopyDecor.h"
#include "decors/EffectDecor.h"
#include "decors/FrameDecor.h"
#include "decors/ImageDecor.h"
#include "decors/ImageOperations.h"
#include "decors/LineDecor.h"
#include "decors/MovieDecor.h"
#include "decors/NumberDecor.h"
#include "decors/OffscreenDecor.h"
#include "decors/OutlineDecor.h"
#include "decors/SnapshotDecor.h"
#include "decors/WindowDecor.h"
#include "decors/balloon/BalloonCommands.h"
#include "script/vm/ProgramModule.h"

namespace {

// Lines of the checks.
enum : int {
  // These numbers go to ReportCreateSyntaxError, some of them by way of helpers, or to
  // RequireIntValue. No two are the same, so a number identifies the check that raised it.
  kLineImageMissing = 530,
  kLineIntervalKind = 610,
  kLineMovieFlow = 660,
  kLineNumberAlign = 700,
  kLineLineShape = 800,
  kLineLineConnect = 812,
  kLineLineQuality = 822,
  kLineWindowWidth = 860,
  kLineWindowHeight = 862,
  kLineOutlinePart = 900,
  kLineOutlineStyle = 910,
  kLineOutlineWidth = 920,
  kLineOutlineHeight = 922,
  kLineFrameStyle = 960,
  kLineFramePart = 970,
  kLineEffectKind = 1010,
  kLineEffectWidth = 1020,
  kLineEffectHeight = 1022,
};

// Turns a comma-separated list into side bits: "Left,Top" gives kOutlineLeft | kOutlineTop. Naming
// a side twice changes nothing, since the bits are combined with OR. The caller passes the line
// number so that outlines and frames report their own check.
int32_t SideMask(const std::string& text, int line) {
  std::vector<std::string> words;
  SplitString(',', text, words);
  int32_t mask = 0;
  for (const std::string& w : words) {
    if (w == "Left") {
      mask |= kOutlineLeft;
    } else if (w == "Top") {
      mask |= kOutlineTop;
    } else if (w == "Right") {
      mask |= kOutlineRight;
    } else if (w == "Bottom") {
      mask |= kOutlineBottom;
    } else if (w == "All") {
      mask |= kOutlineAll;
    } else {
      // Words are compared exactly, so "left" in small letters ends up here as well.
      ReportCreateSyntaxError(line);
    }
  }
  return mask;
}

int32_t StyleCode(const std::string& name, int line) {
  // ParseOutlineStyle's 0 is treated as "no such style", so a real style must never have the code
  // 0.
  const int32_t code = ParseOutlineStyle(name);
  if (code == 0) ReportCreateSyntaxError(line);
  return code;
}

// The animation form shared by CreateAnimation (owner mode 500 and above)
// and CreateAnimationEx2.
void CompileAnimationForm(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  // The locals hold the defaults: parameters that the script leaves out keep these values, here
  // caching on and blend 1.
  Create2DCommon common;
  Path script;
  bool cache = true;
  int32_t blend = 1;
  uint8_t sampling = 0;
  compiler.ParseNamedParams(call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamFilePath>("script", script),
                                   Param<kParamBool>("cache", cache), Param<kParamBlend>("blend", blend),
                                   Param<kParamSampling>("sampling", sampling)});
  // Parsing comes first so that a check-only pass still goes through the parameters, but it must
  // leave before anything is added to the block.
  if (compiler.CheckOnly()) return;
  // The decor starts at 0, 0 with just the depth from common; the whole of common goes to
  // FinishCreate2D below.
  auto decor = std::make_unique<AnimationDecor>(0, 0, common.z, script, blend, sampling != 0);
  // The cache flag is not a constructor argument here, so it has to be set while this function
  // still owns the decor. After the std::move below, decor is null.
  decor->SetCacheFlag(cache);
  FinishCreate2D(compiler, block, std::move(decor), common);
}

}  // namespace

void CompileCreateImageCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  Path image;
  int32_t blend = 1;
  uint8_t sampling = 0;
  bool flipH = false, flipV = false;
  uint32_t colour = 0;
  // The four source values are Variants so that the script's value reaches SetSource with its kind
  // intact. The defaults run from 0 percent to 100 percent on both axes, which takes in the whole
  // picture.
  Variant sourceX = MakePercentValue(0.0), sourceY = MakePercentValue(0.0);
  Variant sourceW = MakePercentValue(100.0), sourceH = MakePercentValue(100.0);
  compiler.ParseNamedParams(
      call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamFilePath>("image", image), Param<kParamBlend>("blend", blend),
             Param<kParamSampling>("sampling", sampling), Param<kParamBool>("flip_h", flipH),
             Param<kParamBool>("flip_v", flipV), Param<kParamColor>("color", colour),
             Param<kParamAny>("source_x", sourceX), Param<kParamAny>("source_y", sourceY),
             Param<kParamAny>("source_w", sourceW), Param<kParamAny>("source_h", sourceH)});
  if (compiler.CheckOnly()) return;
  // Placed after the CheckOnly return, so a check-only pass accepts the command without an image
  // and a full compile reports it.
  if (image.Empty()) ReportCreateSyntaxError(kLineImageMissing);
  auto decor = std::make_unique<ImageDecor>(0, 0, common.z, image, blend, sampling != 0);
  // These setters work on the decor while it is still held here; FinishCreate2D takes it over
  // afterwards.
  decor->SetFlipHorizontal(flipH);
  decor->SetFlipVertical(flipV);
  decor->SetColor(colour);
  decor->SetSource(sourceX, sourceY, sourceW, sourceH);
  FinishCreate2D(compiler, block, std::move(decor), common);
}

// One command name stands for two parameter sets, chosen by the owner mode. At 500 or above the
// command reads "script" and makes an AnimationDecor; at 499 or below it reads "image" with an
// integer source rectangle and makes an ImageDecor. A change to one form must leave the other as
// it is, because the same command text is read differently under each.
void CompileCreateAnimationCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  if (compiler.OwnerModeValue() >= 500) {
    CompileAnimationForm(compiler, call, block);
    return;
  }
  // Older scripts: a picture with a source rectangle in integers.
  Create2DCommon common;
  Path image;
  int32_t blend = 1;
  uint8_t sampling = 0;
  // Here the source is read as integers and handed to SetSourcePixels, unlike CreateImage, whose
  // defaults are percentages. When the script names none of the four, SetSourcePixels gets four
  // zeros.
  int32_t sx = 0, sy = 0, sw = 0, sh = 0;
  compiler.ParseNamedParams(
      call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamFilePath>("image", image), Param<kParamBlend>("blend", blend),
             Param<kParamSampling>("sampling", sampling), Param<kParamInt>("source_x", sx),
             Param<kParamInt>("source_y", sy), Param<kParamInt>("source_w", sw), Param<kParamInt>("source_h", sh)});
  if (compiler.CheckOnly()) return;
  auto decor = std::make_unique<ImageDecor>(0, 0, common.z, image, blend, sampling != 0);
  decor->SetSourcePixels(sx, sy, sw, sh);
  FinishCreate2D(compiler, block, std::move(decor), common);
}

// Uses the script form without looking at the owner mode, so it gives scripts below mode 500 a way
// to reach an AnimationDecor.
void CompileCreateAnimationEx2Command(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  CompileAnimationForm(compiler, call, block);
}

void CompileCreateAnimationExCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  Path script;
  bool cache = true, loop = false;
  // Read as a Variant so that the script may write a whole number or a fraction; the kind is
  // sorted out below.
  Variant interval = MakeIntValue(33);
  int32_t blend = 1;
  uint8_t sampling = 0;
  compiler.ParseNamedParams(
      call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamFilePath>("script", script), Param<kParamBool>("cache", cache),
             Param<kParamAny>("interval", interval), Param<kParamBool>("loop", loop),
             Param<kParamBlend>("blend", blend), Param<kParamSampling>("sampling", sampling)});
  // Both number kinds end up as a double: the Int 33 becomes 33.0 and a Float 16.5 stays 16.5. The
  // value's sign and size are not tested here.
  double ms = 0.0;
  if (interval.Kind() == TypeKind::Int) {
    ms = interval.IntValue();
  } else if (interval.Kind() == TypeKind::Float) {
    ms = interval.NumberValue();
  } else {
    // Reached by any other kind, such as a string. It stands before the CheckOnly return, so a
    // check-only pass reports a wrong kind too.
    ReportCreateSyntaxError(kLineIntervalKind);
  }
  if (compiler.CheckOnly()) return;
  // Loop and cache go in through the constructor here, so there is no setter call between building
  // the decor and giving it away.
  FinishCreate2D(compiler, block,
                 std::make_unique<AnimationExDecor>(0, 0, common.z, script, ms, loop, cache, blend, sampling != 0),
                 common);
}

void CompileCreateMovieCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  Path movie;
  int32_t blend = 1;
  uint8_t sampling = 0;
  bool audio = true;
  // Kept as text until after parsing, because the two allowed words are compared below and become
  // the repeat flag that MovieDecor takes.
  std::string flow = "Once";
  compiler.ParseNamedParams(call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamFilePath>("movie", movie),
                                   Param<kParamBlend>("blend", blend), Param<kParamSampling>("sampling", sampling),
                                   Param<kParamBool>("audio", audio), Param<kParamString>("flow", flow)});
  bool repeat = false;
  if (flow == "Once") {
    repeat = false;
  } else if (flow == "Repeat") {
    repeat = true;
  } else {
    // Reports words other than "Once" and "Repeat", also in a check-only pass. The comparison is
    // exact, so "repeat" is refused.
    ReportCreateSyntaxError(kLineMovieFlow);
  }
  if (compiler.CheckOnly()) return;
  FinishCreate2D(compiler, block,
                 std::make_unique<MovieDecor>(0, 0, common.z, movie, repeat, audio, blend, sampling != 0), common);
}

void CompileCreateNumberCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  Path image;
  int32_t blend = 1;
  uint8_t sampling = 0;
  // Variants let the script give either a value or a word. The default "Auto" is passed to
  // NumberDecor unchanged; nothing here turns it into a size.
  Variant w = MakeStringValue("Auto"), h = MakeStringValue("Auto");
  int32_t value = 0, digit = 1, offset = 0;
  bool fill = false;
  std::string align = "Right";
  compiler.ParseNamedParams(
      call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamFilePath>("image", image), Param<kParamBlend>("blend", blend),
             Param<kParamSampling>("sampling", sampling), Param<kParamAny>("w", w), Param<kParamAny>("h", h),
             Param<kParamInt>("value", value), Param<kParamInt>("digit", digit), Param<kParamBool>("fill", fill),
             Param<kParamInt>("offset", offset), Param<kParamString>("align", align)});
  // NumberDecor takes the alignment as 1, 2 or 3 for left, centre and right. The 0 is a starting
  // value that the three known words replace, and an unknown word is reported, so it is not an
  // alignment of its own.
  int32_t alignCode = 0;
  if (align == "Left") {
    alignCode = 1;
  } else if (align == "Center") {
    alignCode = 2;
  } else if (align == "Right") {
    alignCode = 3;
  } else {
    ReportCreateSyntaxError(kLineNumberAlign);
  }
  if (compiler.CheckOnly()) return;
  // value, digit and offset are passed on without a range check, so limits on them have to be kept
  // by NumberDecor.
  FinishCreate2D(compiler, block,
                 std::make_unique<NumberDecor>(0, 0, common.z, blend, sampling != 0, image, w, h, value, digit, fill,
                                               alignCode, offset),
                 common);
}

// The picture is named by "mask" here, not by "image" as in CreateImage, and an empty path is not
// reported in this handler.
void CompileCreateMaskCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  Path mask;
  int32_t blend = 1;
  uint8_t sampling = 0;
  compiler.ParseNamedParams(call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamFilePath>("mask", mask),
                                   Param<kParamBlend>("blend", blend), Param<kParamSampling>("sampling", sampling)});
  if (compiler.CheckOnly()) return;
  FinishCreate2D(compiler, block, std::make_unique<MaskDecor>(0, 0, common.z, mask, blend, sampling != 0), common);
}

// Takes no file and no size: apart from the common parameters, the script can set just the blend
// and the sampling.
void CompileCreateSnapshotCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  int32_t blend = 1;
  uint8_t sampling = 0;
  compiler.ParseNamedParams(call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamBlend>("blend", blend),
                                   Param<kParamSampling>("sampling", sampling)});
  if (compiler.CheckOnly()) return;
  FinishCreate2D(compiler, block, std::make_unique<SnapshotDecor>(0, 0, common.z, blend, sampling != 0), common);
}

void CompileCreateCopyCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  std::string target;
  compiler.ParseNamedParams(call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamString>("target", target)});
  if (compiler.CheckOnly()) return;
  // The path is stored and not looked up here. CopyDecor::Setup resolves it, so a target that does
  // not exist is reported there and not at compile time.
  FinishCreate2D(compiler, block, std::make_unique<CopyDecor>(0, 0, common.z, target), common);
}

void CompileCreateColorCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  // Without "w" and "h" the decor gets a size of 0 x 0. Blend 1 is the mode in which ColorDecor
  // can hide what lies below it whatever its colour.
  int32_t w = 0, h = 0, blend = 1;
  // The top byte is the alpha, so the default is an opaque black.
  uint32_t colour = 0xFF000000u;
  compiler.ParseNamedParams(call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamInt>("w", w),
                                   Param<kParamInt>("h", h), Param<kParamColor>("color", colour),
                                   Param<kParamBlend>("blend", blend)});
  if (compiler.CheckOnly()) return;
  FinishCreate2D(compiler, block, std::make_unique<ColorDecor>(0, 0, common.z, w, h, colour, blend), common);
}

// Takes the same size, colour and blend as CreateColor, with the same defaults, and adds the
// sampling, which reaches the decor as a bool.
void CompileCreateBufferCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  int32_t w = 0, h = 0, blend = 1;
  uint32_t colour = 0xFF000000u;
  uint8_t sampling = 0;
  compiler.ParseNamedParams(call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamInt>("w", w),
                                   Param<kParamInt>("h", h), Param<kParamColor>("color", colour),
                                   Param<kParamBlend>("blend", blend), Param<kParamSampling>("sampling", sampling)});
  if (compiler.CheckOnly()) return;
  FinishCreate2D(compiler, block,
                 std::make_unique<BufferDecor>(0, 0, common.z, w, h, colour, blend, sampling != 0), common);
}

void CompileCreateLineCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  // The three words are checked one after the other below, ahead of the CheckOnly return, so a
  // check-only pass finds a misspelt one.
  std::string shape = "Linear", connect = "Normal", quality = "Fine";
  uint32_t colour = 0xFF000000u;
  int32_t blend = 1;
  compiler.ParseNamedParams(call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamString>("shape", shape),
                                   Param<kParamString>("connect", connect), Param<kParamString>("quality", quality),
                                   Param<kParamColor>("color", colour), Param<kParamBlend>("blend", blend)});
  // The order of the words sets the codes that LineDecor receives: "Point" is 1, "Hermite" is 3
  // and "BSpline" is 5. Moving or inserting a word changes the code of those after it.
  static const char* const kShapes[] = {"Point", "Linear", "Hermite", "Bezier", "BSpline"};
  static const char* const kConnects[] = {"Normal", "Loop", "Break"};
  int32_t shapeCode = 0, connectCode = 0;
  // The bound must match the length of kShapes. i + 1 keeps 0 free to mean that no word matched.
  for (int i = 0; i < 5; ++i) {
    if (shape == kShapes[i]) shapeCode = i + 1;
  }
  if (shapeCode == 0) ReportCreateSyntaxError(kLineLineShape);
  for (int i = 0; i < 3; ++i) {
    // Works as for the shape: "Normal" gives 1, "Loop" gives 2 and "Break" gives 3.
    if (connect == kConnects[i]) connectCode = i + 1;
  }
  if (connectCode == 0) ReportCreateSyntaxError(kLineLineConnect);
  uint8_t fine = 0;
  if (quality == "Fine") {
    // "Rough" needs no branch of its own, since it leaves fine at 0; words other than these two
    // are reported.
    fine = 1;
  } else if (quality != "Rough") {
    ReportCreateSyntaxError(kLineLineQuality);
  }
  if (compiler.CheckOnly()) return;
  FinishCreate2D(compiler, block,
                 std::make_unique<LineDecor>(0, 0, common.z, shapeCode, connectCode, colour, fine, blend), common);
}

void CompileCreateWindowCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  Variant w = MakePercentValue(100.0), h = MakePercentValue(100.0);
  compiler.ParseNamedParams(call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamAny>("w", w),
                                   Param<kParamAny>("h", h)});
  if (compiler.CheckOnly()) return;
  // w and h were parsed as values of any kind, and WindowDecor takes integers, so the conversion
  // happens here. It follows the CheckOnly return, so a check-only pass does not look at the kind
  // of the sizes.
  const int32_t width = RequireIntValue(w, kLineWindowWidth);
  const int32_t height = RequireIntValue(h, kLineWindowHeight);
  FinishCreate2D(compiler, block, std::make_unique<WindowDecor>(0, 0, common.z, width, height), common);
}

void CompileCreateOutlineCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  Variant w = MakePercentValue(100.0), h = MakePercentValue(100.0);
  std::string shape = "Fade", part = "All";
  uint32_t colour = 0xFFFFFFFFu;
  int32_t thick = 12, blend = 1;
  uint8_t sampling = 0;
  bool adaptive = false;
  compiler.ParseNamedParams(
      call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamAny>("w", w), Param<kParamAny>("h", h),
             Param<kParamString>("shape", shape), Param<kParamColor>("color", colour), Param<kParamInt>("thick", thick),
             Param<kParamBlend>("blend", blend), Param<kParamSampling>("sampling", sampling),
             Param<kParamString>("part", part), Param<kParamBool>("adaptive", adaptive)});
  // Part and shape are turned into codes before the CheckOnly return, so misspelt words are found
  // in a check-only pass as well. When both are wrong, the part is reported first.
  const int32_t mask = SideMask(part, kLineOutlinePart);
  const int32_t style = StyleCode(shape, kLineOutlineStyle);
  if (compiler.CheckOnly()) return;
  // The sizes wait until after the CheckOnly return. Each has its own line number, so a report
  // tells width from height.
  const int32_t width = RequireIntValue(w, kLineOutlineWidth);
  const int32_t height = RequireIntValue(h, kLineOutlineHeight);
  FinishCreate2D(compiler, block,
                 std::make_unique<OutlineDecor>(0, 0, common.z, width, height, style, colour, thick, mask, blend,
                                                sampling != 0, adaptive),
                 common);
}

void CompileCreateFrameCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  Path image;
  // The picture and its outline have separate blend and sampling values. The outline ones are set
  // through the parameters whose names begin with "outline_", and their defaults match those of
  // CreateOutline.
  int32_t blend = 1, outlineBlend = 1, outlineThick = 12;
  uint8_t sampling = 0, outlineSampling = 0;
  std::string outlineShape = "Fade", outlinePart = "All";
  uint32_t outlineColour = 0xFFFFFFFFu;
  bool outlineAdaptive = false;
  compiler.ParseNamedParams(
      call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamFilePath>("image", image), Param<kParamBlend>("blend", blend),
             Param<kParamSampling>("sampling", sampling), Param<kParamString>("outline_shape", outlineShape),
             Param<kParamColor>("outline_color", outlineColour), Param<kParamInt>("outline_thick", outlineThick),
             Param<kParamBlend>("outline_blend", outlineBlend),
             Param<kParamSampling>("outline_sampling", outlineSampling),
             Param<kParamString>("outline_part", outlinePart), Param<kParamBool>("outline_adaptive", outlineAdaptive)});
  // The same helpers as in CreateOutline, with the frame's own line numbers. Here the shape is
  // looked at before the part, so it is the first to be reported when both are wrong.
  const int32_t style = StyleCode(outlineShape, kLineFrameStyle);
  const int32_t mask = SideMask(outlinePart, kLineFramePart);
  if (compiler.CheckOnly()) return;
  // No width or height is read for a frame, so unlike CreateOutline there is no RequireIntValue
  // step before the decor is built.
  FinishCreate2D(compiler, block,
                 std::make_unique<FrameDecor>(0, 0, common.z, image, blend, sampling != 0, style, outlineColour,
                                              outlineThick, mask, outlineBlend, outlineSampling != 0, outlineAdaptive),
                 common);
}

void CompileCreateEffectCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  Variant w = MakePercentValue(100.0), h = MakePercentValue(100.0);
  CommandValue effect;
  compiler.ParseNamedParams(call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamAny>("w", w),
                                   Param<kParamAny>("h", h), Param<kParamCommand>("effect", effect)});
  if (compiler.CheckOnly()) {
    // A check-only pass lets an effect with an empty name through and reports a name that
    // EffectKindOf does not know.
    if (!effect.Name().empty() && EffectKindOf(effect.Name()) == 0) ReportCreateSyntaxError(kLineEffectKind);
    return;
  }
  // A full compile makes no exception for an empty name: whatever EffectKindOf answers with 0 is
  // reported, before the sizes are looked at.
  if (EffectKindOf(effect.Name()) == 0) ReportCreateSyntaxError(kLineEffectKind);
  const int32_t width = RequireIntValue(w, kLineEffectWidth);
  const int32_t height = RequireIntValue(h, kLineEffectHeight);
  // EffectDecor gets the effect command itself together with the compiler's base folder, not the
  // kind code, which serves just for the test above.
  FinishCreate2D(compiler, block,
                 std::make_unique<EffectDecor>(0, 0, common.z, width, height, effect, compiler.BaseFolder()), common);
}

void CompileSetSourceCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  int32_t x = 0, y = 0, w = 0, h = 0;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("x", x),
                                   Param<kParamInt>("y", y), Param<kParamInt>("w", w), Param<kParamInt>("h", h)});
  if (compiler.CheckOnly()) return;
  RectI rect;
  // The script gives a corner and a size, while RectI holds edges: x 10, y 20, w 30, h 40 become
  // left 10, top 20, right 40, bottom 60. A size of 0, which is also the default, makes an empty
  // rectangle.
  rect.left = x;
  rect.top = y;
  rect.right = x + w;
  rect.bottom = y + h;
  // The operation is made with new and no pointer to it is kept, so from here on it belongs to the
  // block. No decor is touched at compile time.
  block.AppendTargetOperation(to, new SetSourceOperation(rect));
}

void CompileSetChipCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  int32_t x = 0, y = 0;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("x", x),
                                   Param<kParamInt>("y", y)});
  if (compiler.CheckOnly()) return;
  // x and y are passed on as they were written; they are not turned into a pixel rectangle here as
  // in SetSource.
  block.AppendTargetOperation(to, new SetChipOperation(x, y));
}

// Registers the handlers in three steps: the object commands, the table below, then the balloon
// commands. A new command needs an entry in the table as well as its Compile function, or its name
// will not lead there. The strings are the words that scripts use, so renaming one breaks the
// scripts that contain it.
void InstallDecorCommandHandlers() {
  InstallObjectCommandHandlers();
  InstallCommandHandlers({
      {"CreateImage", CompileCreateImageCommand},
      {"CreateAnimation", CompileCreateAnimationCommand},
      {"CreateAnimationEx", CompileCreateAnimationExCommand},
      {"CreateAnimationEx2", CompileCreateAnimationEx2Command},
      {"CreateMovie", CompileCreateMovieCommand},
      {"CreateNumber", CompileCreateNumberCommand},
      {"CreateMask", CompileCreateMaskCommand},
      {"CreateSnapshot", CompileCreateSnapshotCommand},
      {"CreateCopy", CompileCreateCopyCommand},
      {"CreateColor", CompileCreateColorCommand},
      {"CreateBuffer", CompileCreateBufferCommand},
      {"CreateLine", CompileCreateLineCommand},
      {"CreateWindow", CompileCreateWindowCommand},
      {"CreateOutline", CompileCreateOutlineCommand},
      {"CreateFrame", CompileCreateFrameCommand},
      {"CreateEffect", CompileCreateEffectCommand},
      {"SetSource", CompileSetSourceCommand},
      {"SetChip", CompileSetChipCommand},
  });
  InstallBalloonCommandHandlers();
}
