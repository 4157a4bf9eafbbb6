#pragma once
// The text area's part of the script command library and of the lower
// areas' factories: the Edit control's text child and the Create commands
// of the text decors (CreateText, CreateDynamicText).

#include <cstdint>
#include <string>

#include "text/TextStyle.h"

class CallArgs;
class ScriptCompiler;
class ScriptFunction;

// The keyword codes the Create commands of text (CreateText,
// CreateDynamicText and the balloon's CreateBalloon) share; an unknown word
// is a "Sintax Error" of the Create commands (20508).
// "Left" 1, "Center" 2, "BaseLine" 3, "Right" 4, "JustFit" 5.
int32_t TextHAlignCode(const std::string& word);
// "Top" 1, "Middle" 2, "BaseLine" 3, "Bottom" 4, "JustFit" 5.
int32_t TextVAlignCode(const std::string& word);
// "Horizonal" (so spelt) is horizontal writing (true), "Vertical" false.
bool TextDirectionFlag(const std::string& word);
// "Once" 0, "Repeat" 1.
int32_t TextVoiceFlowCode(const std::string& word);
// "None" 1, "Space" 2, "Key" 3, "DKey" 4, "Paren" 5, "Square" 6, "Quote" 7,
// "DQuote" 8.
int32_t TextLogBracketCode(const std::string& word);
// The named style of the text-style table; nullptr for an empty name.
const TextStyleDef* LookUpTextStyle(const std::string& name);

// The opening of every Create command's text settings, in this order: the
// named style (when given) over the decor's current style, the writing
// direction, size 16, effect Normal, interval 100, speed 200 and the base
// path of the compiling script. So a style gives everything but the size,
// effect, interval and speed, which the base values set later decide.
// D is TextDecor or DynamicTextDecor.
template <typename D>
void ApplyCreateTextOpening(D& d, const TextStyleDef* style, bool horizontal, const std::string& basePath) {
  if (style != nullptr) {
    TextStyle s = d.GetStyle();
    style->ApplyTo(s);
    d.SetStyle(s);
  }
  d.SetHorizontal(horizontal);
  d.SetFontSize(16);
  d.SetEffect(kEffectNormal);
  d.SetInterval(100);
  d.SetSpeed(200);
  d.SetBasePath(basePath);
}

void CompileCreateTextCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateDynamicTextCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);

// Registers the Edit control's text-child factory and installs the text
// decors' Create commands into the command maps. The program, sorvane-dev
// and the tests call it; calling it again changes nothing.
void InstallTextCommandHandlers();
