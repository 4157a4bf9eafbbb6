/*
 * Builds the name=value text that listings show for the scenario nodes, apart from the short
 * descriptions written inline in the header, and holds two node constructors. Strings pass through
 * the quoting helpers, Variants and commands through their own ToString, and plain numbers through
 * std::to_string or a printf format. A derived node calls its base's description and appends its
 * own fields, adding the separating space itself, so no piece may begin or end with one.
 */
#include "scenario/ScenarioNodes.h"

#include <cstdio>

#include "core/String.h"

#include "scenario/ScenarioParseContext.h"

namespace {

// The text goes between the quotes unchanged, so an empty string still shows as a visible pair of
// quotes.
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The result is ten characters and a terminator, which fits text; 255 gives 0x000000FF.
std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// The comma goes before each item but the first: a and b give {"a", "b"}, and an empty list gives
// {}.
std::string QuotedList(const std::vector<std::string>& items) {
  std::string out = "{";
  for (size_t i = 0; i < items.size(); ++i) out += (i != 0 ? ", " : "") + Quoted(items[i]);
  return out + "}";
}

}  // namespace

std::string PageMarkerNode::DescribeFields() const {
  return "file=" + Quoted(file_.Text()) + " fileNumber=" + std::to_string(fileNumber_) +
         " page=" + std::to_string(page_);
}

// Takes no file from the caller and uses kAdventureSubScript; the other constructor names one.
UiCallNode::UiCallNode(const CommandValue& command) : file_(kAdventureSubScript), command_(command) {}

std::string UiCallNode::DescribeFields() const {
  return "file=" + Quoted(file_.Text()) + " command=" + command_.ToString();
}

std::string TransitionFields::Describe() const {
  // EasingName may give an empty name, which is then shown as a question mark so that step never
  // looks blank.
  const std::string name = EasingName(curve);
  return "effect=" + Quoted(effect) + " time=" + std::to_string(time) + " step=" + (name.empty() ? "?" : name);
}

std::string DeleteNode::DescribeFields() const { return "name=" + Quoted(name_) + " " + t_.Describe(); }

std::string BackNode::DescribeFields() const {
  return "obj=" + obj_.ToString() + " x=" + x_.ToString() + " y=" + y_.ToString() + " ox=" + ox_.ToString() +
         " oy=" + oy_.ToString();
}

// Here obj is a string and is quoted, while BackNode holds it as a Variant.
std::string FigureNode::DescribeFields() const {
  return "name=" + Quoted(name_) + " obj=" + Quoted(obj_) + " x=" + x_.ToString() + " y=" + y_.ToString() +
         " z=" + z_.ToString() + " ox=" + ox_.ToString() + " oy=" + oy_.ToString();
}

// Stores a single speaker and voice as lists, so readers handle both constructors alike. The lists
// need not match in length: an empty id with a voice leaves ids_ empty and voices_ with one entry.
MessageNodeBase::MessageNodeBase(const std::string& id, const std::string& voice, const std::string& text,
                                 const std::string& basePath, const std::string& logName)
    : text_(text), basePath_(basePath), logName_(logName) {
  if (!id.empty()) ids_.push_back(id);
  if (!voice.empty()) voices_.push_back(voice);
}

std::string MessageNodeBase::DescribeFields() const {
  return "ids=" + QuotedList(ids_) + " text=" + Quoted(text_) + " voices=" + QuotedList(voices_) +
         " basePath=" + Quoted(basePath_) + " logName=" + Quoted(logName_);
}

std::string BalloonNode::DescribeFields() const {
  return MessageNodeBase::DescribeFields() + " name=" + Quoted(name_) + " x=" + x_.ToString() +
         " y=" + y_.ToString() + " z=" + z_.ToString() + " w=" + w_.ToString() + " h=" + h_.ToString() +
         " shape=" + shape_.ToString() + " tail=" + tail_.ToString() + " effect=" + Quoted(effect_) +
         " rimShape=" + std::to_string(rimShape_) + " rimColor=" + Hex(rimColor_) + " bodyColor=" + Hex(bodyColor_) +
         " flag=" + (flag_ != 0 ? "true" : "false");
}

std::string MessageNode::DescribeFields() const {
  return MessageNodeBase::DescribeFields() + " messageName=" + Quoted(messageName_) + " logName2=" + Quoted(logName2_);
}

std::string TextNode::DescribeFields() const {
  return MessageNodeBase::DescribeFields() + " name=" + Quoted(name_) + " x=" + x_.ToString() +
         " y=" + y_.ToString() + " z=" + std::to_string(z_);
}

std::string FaceNode::DescribeFields() const { return "id=" + Quoted(id_) + " face=" + Quoted(face_); }

std::string MessageBackNode::DescribeFields() const { return "image=" + Quoted(image_); }

// %g drops trailing zeros, so a volume of 0.5 prints as 0.5, where std::to_string would give
// 0.500000.
std::string SoundNode::DescribeFields() const {
  return "kind=" + std::to_string(kind_) + " ch=" + std::to_string(ch_) + " sound=" + Quoted(sound_) +
         " file=" + Quoted(file_.Text()) + " volume=" + FormatString("%g", volume_) +
         " pan=" + FormatString("%g", pan_) + " frequency=" + FormatString("%g", frequency_) +
         " loop=" + (loop_ != 0 ? "true" : "false") + " time=" + std::to_string(time_);
}

std::string SelectItemNode::DescribeFields() const {
  std::string items = "{";
  for (size_t i = 0; i < items_.size(); ++i) {
    // The std::string around the brace is needed because two character pointers can't be added.
    // One item gives {{"Yes", "Select/Item1"}}; the outer closing brace comes in the return.
    items += (i != 0 ? ", " : "") + std::string("{") + Quoted(items_[i].text) + ", " + Quoted(items_[i].name) + "}";
  }
  return "number=" + std::to_string(number_) + " items=" + items + "}";
}

// The case is printed as stored, so the first one shows as case=0.
std::string SystemMarkNode::DescribeFields() const {
  return "script=" + Quoted(script_.Text()) + " number=" + std::to_string(number_) +
         " case=" + std::to_string(index_);
}

std::string LogTitleNode::DescribeFields() const { return "id=" + Quoted(id_); }

std::string LogTextNode::DescribeFields() const { return "id=" + Quoted(id_) + " text=" + Quoted(text_); }

std::string LogNode::DescribeFields() const {
  return "code=" + std::to_string(code_) + " text=" + Quoted(text_) + " id=" + Quoted(id_);
}
