/*
 * Turns the script commands CreateText and CreateDynamicText into text decors within a compiled
 * function block. Each handler parses its named parameters, checks the words and sizes, stops
 * there if the compiler is only checking, and otherwise builds a prototype decor that
 * FinishCreate2D takes over. Both share TextLayoutParams, whose CheckWords and CheckSize must run
 * before ApplyTo because they fill the codes and sizes it copies. An unknown word is reported
 * under the kLine constant of its parameter.
 */
#include "text/TextCommands.h"

#include <memory>
#include <string>

#include "commands/CreateCommands.h"
#include "script/vm/DecorOperations.h"
#include "script/vm/ProgramModule.h"
#include "text/DynamicTextDecor.h"
#include "text/TextDecor.h"
#include "text/TextLayoutSettings.h"
#include "text/TextStyle.h"

namespace {

// The lines of the text handlers' "Sintax Error" reports.
enum : int {
  kLineHAlign = 2001,
  kLineVAlign = 2002,
  kLineDirection = 2003,
  kLineVoiceFlow = 2004,
  kLineWidth = 2005,
  kLineHeight = 2006,
  kLineLogBracket = 2007,
  kLineStyle = 2008,
};

// w and h: an integer, or "Auto" for 0 (and, for w, no fixed width).
int32_t SizeValue(const Variant& value, int line, bool* given) {
  // A given 0 and "Auto" both return 0, so only the flag tells them apart. A string holding
  // digits, such as "120", is not converted and ends in the report.
  if (value.Kind() == TypeKind::Int) {
    if (given != nullptr) *given = true;
    return value.IntValue();
  }
  if (value.Kind() == TypeKind::String && value.Text() == "Auto") {
    if (given != nullptr) *given = false;
    return 0;
  }
  // No value is returned after the report, so the code relies on this call not coming back; the
  // word lookups below end the same way.
  ReportCreateSyntaxError(line);
}

}  // namespace

// The match is exact, so "left" is reported as an error. Codes 3 and 5 stand for the same words in
// TextVAlignCode, but 1, 2 and 4 do not, so the two sets must not be mixed.
int32_t TextHAlignCode(const std::string& word) {
  if (word == "Left") return 1;
  if (word == "Center") return 2;
  if (word == "BaseLine") return 3;
  if (word == "Right") return 4;
  if (word == "JustFit") return 5;
  ReportCreateSyntaxError(kLineHAlign);
}

int32_t TextVAlignCode(const std::string& word) {
  if (word == "Top") return 1;
  if (word == "Middle") return 2;
  if (word == "BaseLine") return 3;
  if (word == "Bottom") return 4;
  if (word == "JustFit") return 5;
  ReportCreateSyntaxError(kLineVAlign);
}

bool TextDirectionFlag(const std::string& word) {
  if (word == "Horizonal") return true;
  if (word == "Vertical") return false;
  ReportCreateSyntaxError(kLineDirection);
}

int32_t TextVoiceFlowCode(const std::string& word) {
  if (word == "Once") return 0;
  if (word == "Repeat") return 1;
  ReportCreateSyntaxError(kLineVoiceFlow);
}

int32_t TextLogBracketCode(const std::string& word) {
  static const char* const kWords[] = {"None", "Space", "Key", "DKey", "Paren", "Square", "Quote", "DQuote"};
  // The code is the word's place in the table plus one: "None" gives 1, "Key" 3 and "DQuote" 8.
  // Reordering the table changes the codes, and a new word needs a higher loop bound.
  for (int32_t i = 0; i < 8; ++i)
    if (word == kWords[i]) return i + 1;
  ReportCreateSyntaxError(kLineLogBracket);
}

void TextLayoutParams::CheckWords() {
  hCode = TextHAlignCode(hAlign);
  vCode = TextVAlignCode(vAlign);
  horizontalFlag = TextDirectionFlag(direction);
}

void TextLayoutParams::CheckSize() {
  // Only the width records whether a number was given: w = 0 leaves fixedWidth true, while "Auto"
  // leaves it false. For h the two cases come out the same.
  width = SizeValue(w, kLineWidth, &fixedWidth);
  height = SizeValue(h, kLineHeight, nullptr);
}

// Overwrites just the fields named here, so callers pass in the decor's current layout and the
// rest of it survives.
void TextLayoutParams::ApplyTo(TextLayoutSettings& layout) const {
  layout.width = width;
  layout.height = height;
  layout.fixedWidth = fixedWidth;
  layout.lineSpace = lineSpace;
  layout.lineMin = lineMin;
  layout.vAlign = vCode;
  layout.hAlign = hCode;
  layout.horizontal = horizontalFlag;
  layout.charSpace = charSpace;
  layout.SetBaseSize(baseSize);
  layout.SetBaseSpeed(baseSpeed);
  layout.SetBaseInterval(baseInterval);
  layout.shortWait = shortWait;
  layout.longWait = longWait;
  layout.rubySize = rubySize;
  layout.rubyOffset = rubyOffset;
  layout.indentHead = indentHead;
  layout.indentNext = indentNext;
}

// An empty name means no style and gives null without a report; a name the table lacks is an
// error.
const TextStyleDef* LookUpTextStyle(const std::string& name) {
  if (name.empty()) return nullptr;
  const TextStyleDef* def = TextStyleTable::Instance().Find(name);
  if (def == nullptr) ReportCreateSyntaxError(kLineStyle);
  return def;
}

void CompileCreateTextCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  TextLayoutParams layout;
  std::string text, textBase, id, voiceFlow = "Once", logBracket = "Key", style;
  int32_t blend = 1;
  uint8_t sampling = 0;
  Path voice;
  float voiceVolume = 100.0f, voicePan = 0.0f, voiceFrequency = 100.0f;
  compiler.ParseNamedParams(
      call, {SORVANE_CREATE_2D_PARAMS(common), SORVANE_TEXT_LAYOUT_PARAMS(layout),
             Param<kParamString>("text", text), Param<kParamString>("text_base", textBase),
             Param<kParamBlend>("blend", blend), Param<kParamSampling>("sampling", sampling),
             Param<kParamString>("id", id), Param<kParamFilePath>("voice", voice),
             Param<kParamPercent>("voice_volume", voiceVolume), Param<kParamPercent>("voice_pan", voicePan),
             Param<kParamPercent>("voice_frequency", voiceFrequency), Param<kParamString>("voice_flow", voiceFlow),
             Param<kParamString>("log_bracket", logBracket), Param<kParamString>("style", style)});
  // These checks come before the CheckOnly return, so a checking pass reports bad words, sizes and
  // style names too. Their order decides which error is reported first.
  layout.CheckWords();
  const int32_t flow = TextVoiceFlowCode(voiceFlow);
  layout.CheckSize();
  const int32_t bracket = TextLogBracketCode(logBracket);
  const TextStyleDef* def = LookUpTextStyle(style);
  if (compiler.CheckOnly()) return;

  auto decor = std::make_unique<TextDecor>(0, 0, common.z, layout.Width(), layout.Height(), textBase + text);
  // The raw pointer is kept because the unique_ptr is moved away below, while the decor is still
  // needed afterwards.
  TextDecor* d = decor.get();
  ApplyCreateTextOpening(*d, def, layout.Horizontal(), compiler.BaseFolder());
  // Read after the opening has been applied, so the command's own layout parameters win over
  // whatever the opening set in the same fields.
  TextLayoutSettings settings = d->GetLayout();
  layout.ApplyTo(settings);
  d->SetLayout(settings);
  d->SetBlend(blend);
  d->SetSampling(sampling);
  // Percentages become fractions here: a volume of 100 is passed as 1.0, and a pan of -50 as -0.5.
  d->SetLogAndVoice(id, voice, bracket, flow, voiceVolume * 0.01f, voicePan * 0.01f, voiceFrequency * 0.01f);
  FinishCreate2D(compiler, block, std::move(decor), common);
  // The insert-child entry owns the prototype now; its mark-up errors are
  // reported while the command is built.
  d->SetOwnerMode(compiler.OwnerMode());
  // Runs after the owner mode is set, so that the parse works under that mode.
  d->Reparse();
}

void CompileCreateDynamicTextCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  TextLayoutParams layout;
  std::string text, base, rubyFace = "G", style;
  int32_t blend = 1, shadowThick = 8, shadowBlend = 0;
  uint8_t sampling = 0;
  uint32_t shadow = 0;
  compiler.ParseNamedParams(
      call, {SORVANE_CREATE_2D_PARAMS(common), SORVANE_TEXT_LAYOUT_PARAMS(layout),
             Param<kParamString>("text", text), Param<kParamString>("base", base),
             Param<kParamBlend>("blend", blend), Param<kParamSampling>("sampling", sampling),
             Param<kParamString>("ruby_face", rubyFace), Param<kParamColor>("shadow", shadow),
             Param<kParamInt>("shadow_thick", shadowThick), Param<kParamBlend>("shadow_blend", shadowBlend),
             Param<kParamString>("style", style)});
  layout.CheckWords();
  layout.CheckSize();
  const TextStyleDef* def = LookUpTextStyle(style);
  if (compiler.CheckOnly()) return;

  auto decor = std::make_unique<DynamicTextDecor>(0, 0, common.z, layout.Width(), layout.Height());
  DynamicTextDecor* d = decor.get();
  ApplyCreateTextOpening(*d, def, layout.Horizontal(), compiler.BaseFolder());
  TextLayoutSettings settings = d->GetLayout();
  layout.ApplyTo(settings);
  d->SetLayout(settings);
  d->SetBlend(blend);
  d->SetSampling(sampling);
  // The base mark-up is handed over separately here, whereas CreateText joins text_base and text
  // into one string.
  d->SetBaseMarkup(base);
  d->SetObjectScriptPath(compiler.ScriptPath());
  d->SetRubyFace(rubyFace);
  d->SetShadowColor(shadow);
  d->SetShadowThick(shadowThick);
  d->SetShadowBlend(shadowBlend);
  // Copied before common goes to FinishCreate2D, so the operation appended below targets the name
  // as it was parsed.
  const std::string name = common.name;
  FinishCreate2D(compiler, block, std::move(decor), common);
  // Every copy gets the text (even an empty one) after its position.
  block.AppendTargetOperation(name, new TextAddOperation(text, ""));
  d->SetOwnerMode(compiler.OwnerMode());
  d->CheckMarkup();
}

void InstallTextCommandHandlers() {
  RegisterDynamicTextEditChild();
  InstallCommandHandlers({
      {"CreateText", CompileCreateTextCommand},
      {"CreateDynamicText", CompileCreateDynamicTextCommand},
  });
}
