/*
 * Turns a definition text into named images and actions, and shares the result between its users
 * by file. The cache parses a file when it is first acquired and counts further uses. The parser
 * reads image and action statements and, from the first token that is not an identifier, a plain
 * picture list that becomes the action "Main". Errors are reported where they are found and not
 * returned, so callers have no result to test. Releasing lowers the count but keeps the entry
 * until a purge.
 */
#include "decors/AnimationDefinition.h"

#include <cstdio>

#include "core/Error.h"
#include "core/File.h"
#include "core/TextScanner.h"
#include "script/vm/DefinitionReader.h"

AnimationAction::~AnimationAction() {
  // The action owns its frames, which the parser makes with new or Clone, so a frame must not be
  // shared between two actions.
  for (AnimationFrame* f : frames) delete f;
  frames.clear();
}

AnimationDefinition::~AnimationDefinition() { Clear(); }

// Pointers from FindAction and FindImage end here, as the maps own the objects. Frames refer to
// images by name, so the order of the two calls does not matter.
void AnimationDefinition::Clear() {
  images_.clear();
  actions_.clear();
}

AnimationAction* AnimationDefinition::FindAction(const std::string& name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second.get();
}

AnimationImage* AnimationDefinition::FindImage(const std::string& name) const {
  auto it = images_.find(name);
  return it == images_.end() ? nullptr : it->second.get();
}

// ---- The parser ----

// Frames of one definition. "blank", "wait", "# Blank" and "# Interval"
// append as many frames as their count says; a definition that would pass
// this many (a count typed wrong) ends with the "Sintax Error" box of line
// kLineTooManyFrames (ours) instead of taking all the memory and time.
// Animations of games have tens or hundreds of frames.
constexpr int64_t kMaxAnimationFrames = 65536;
constexpr int kLineTooManyFrames = 460;

// Reads one text in a single pass, looking one token ahead. The target and the reader are held by
// reference and must outlive it, and the frame count runs over the whole text.
class AnimationParser {
 public:
  AnimationParser(AnimationDefinition& target, DefinitionReader& reader, std::string base)
      : target_(target), reader_(reader), base_(std::move(base)) {}

  void Run() {
    std::string text;
    while (!reader_.IsAtEnd()) {
      // The list reads to the end of the text, so statements may stand before it but not after it.
      if (reader_.Peek(text) != kTokenIdentifier) {
        ReadImplicitList();
        return;
      }
      reader_.Skip();
      if (text == "image") {
        ReadImageStatement();
      } else if (text == "action") {
        // 100 ms per frame, unless an interval or fps option replaces it.
        ReadActionStatement(100.0);
      } else {
        Sintax(70);
      }
    }
  }

 private:
  // Does not return, so the code after a failed check can rely on the checked condition without an
  // else.
  [[noreturn]] static void Sintax(int line) {
    ReportFatalError(kSourceAnimationDefinition, line, 0, "Sintax Error", "スクリプト解析中に不正な処理を行いました");
  }

  // The picture's path: joined to the definition's folder and present in
  // its pack, else the "Load Error" box of that line (the program ends).
  Path CheckedPicture(const std::string& file, int line) {
    std::string text = file;
    // The base folder from ParseAnimationDefinition ends in a backslash, so the file's own
    // separators are made to match before joining.
    SlashesToBackward(text);
    Path path(CombinePath(base_, text));
    const int32_t code = PackEntryCheck(path);
    if (code != 0) ShowLoadErrorAndExit(kSourceAnimationDefinition, line, static_cast<uint32_t>(code));
    return path;
  }

  // Only looks at the token; the caller must skip it to go on.
  bool PeekSymbol(const char* symbol) {
    std::string text;
    return reader_.Peek(text) == kTokenSymbol && text == symbol;
  }

  void ReadImageStatement() {
    std::string name, file;
    int32_t ax = 0, ay = 0;
    reader_.ReadValues(DefinitionSlot::String(name), DefinitionSlot::String(file), DefinitionSlot::Int(ax),
                       DefinitionSlot::Int(ay));
    Path path = CheckedPicture(file, 103);
    // A second image of the same name is refused and does not replace the first.
    if (target_.images_.count(name) != 0) Sintax(107);
    auto image = std::make_unique<AnimationImage>();
    image->file = path;
    image->anchor_x = ax;
    image->anchor_y = ay;
    target_.images_[name] = std::move(image);
  }

  // Room for count more frames, else the box.
  void Reserve(int32_t count) {
    if (count <= 0) return;
    // Added in 64 bits and checked before a frame is made: a count of 2,000,000,000 neither
    // overflows the sum nor allocates anything. Counts of 0 or less add nothing, here and in the
    // loops of the callers.
    frames_ += count;
    if (frames_ > kMaxAnimationFrames) Sintax(kLineTooManyFrames);
  }

  // count copies of the last frame, or count blanks while there is none.
  void AppendCopies(AnimationAction& action, int32_t count) {
    Reserve(count);
    for (int32_t i = 0; i < count; ++i) {
      // Only the first round can find the list empty: a "wait" of 3 at the start of an action
      // makes one blank and then clones it twice.
      if (action.frames.empty()) {
        action.frames.push_back(new BlankFrame);
      } else {
        action.frames.push_back(action.frames.back()->Clone());
      }
    }
  }

  void AppendBlanks(AnimationAction& action, int32_t count) {
    Reserve(count);
    for (int32_t i = 0; i < count; ++i) action.frames.push_back(new BlankFrame);
  }

  void ReadActionStatement(double defaultInterval) {
    std::string name;
    if (!reader_.ReadIdentifier(name)) Sintax(120);
    if (target_.actions_.count(name) != 0) Sintax(124);
    AnimationAction& action = *(target_.actions_[name] = std::make_unique<AnimationAction>());
    action.repeat = false;
    action.interval = defaultInterval;

    // Options may come in any order. Interval and fps set the same field, so the later one wins.
    while (PeekSymbol(",")) {
      reader_.Skip();
      std::string option;
      if (!reader_.ReadIdentifier(option)) Sintax(170);
      if (!reader_.AcceptSymbol("=")) Sintax(143);
      if (option == "interval") {
        int32_t v = 0;
        // A frame time of 0 or less would divide by zero when played.
        if (!reader_.ReadInt(v) || v <= 0) Sintax(148);
        action.interval = v;
      } else if (option == "fps") {
        int32_t v = 0;
        if (!reader_.ReadInt(v) || v <= 0) Sintax(155);
        // Kept as a fraction: 30 fps give 33.33 ms, where whole milliseconds would let the play
        // drift from the rate asked for.
        action.interval = 1000.0 / v;
      } else if (option == "repeat") {
        bool v = false;
        if (!reader_.ReadBool(v)) Sintax(161);
        action.repeat = v;
      } else {
        Sintax(165);
      }
    }
    if (!reader_.AcceptSymbol("{")) Sintax(177);

    std::string text;
    for (;;) {
      // Only the closing brace ends an action; a text that stops inside one is an error.
      if (reader_.IsAtEnd()) Sintax(182);
      const int kind = reader_.Peek(text);
      if (kind == kTokenSymbol) {
        if (text != "}") Sintax(201);
        reader_.Skip();
        return;
      }
      if (kind != kTokenIdentifier) Sintax(201);
      reader_.Skip();
      if (text == "image") {
        ReadImageFrame(action);
      } else if (text == "blank") {
        int32_t count = 0;
        reader_.ReadValues(DefinitionSlot::Int(count));
        AppendBlanks(action, count);
      } else if (text == "wait") {
        int32_t count = 0;
        reader_.ReadValues(DefinitionSlot::Int(count));
        AppendCopies(action, count);
      } else {
        Sintax(197);
      }
    }
  }

  void ReadImageFrame(AnimationAction& action) {
    std::string name;
    reader_.ReadValues(DefinitionSlot::String(name));
    bool flipH = false, flipV = false;
    while (PeekSymbol(",")) {
      reader_.Skip();
      std::string key;
      if (!reader_.ReadIdentifier(key)) Sintax(247);
      if (!reader_.AcceptSymbol("=")) Sintax(229);
      if (key == "flip_h") {
        if (!reader_.ReadBool(flipH)) Sintax(233);
      } else if (key == "flip_v") {
        if (!reader_.ReadBool(flipV)) Sintax(238);
      } else {
        Sintax(242);
      }
    }
    // Names are checked as they are read, so an image must be declared above the action that uses
    // it.
    if (target_.images_.count(name) == 0) Sintax(253);
    Reserve(1);
    action.frames.push_back(new ImageFrame(name, flipH, flipV));
  }

  void ReadImplicitList() {
    // The list needs this name for itself, so it cannot follow an action statement called "Main".
    if (target_.actions_.count("Main") != 0) Sintax(337);
    AnimationAction& action = *(target_.actions_["Main"] = std::make_unique<AnimationAction>());
    action.repeat = true;
    // About 30 frames a second, and repeating, since a plain list has no options to say otherwise.
    action.interval = 33.0;
    std::string text;
    while (!reader_.IsAtEnd()) {
      if (reader_.Peek(text) == kTokenSymbol && text == "#") {
        reader_.Skip();
        std::string directive;
        if (!reader_.ReadIdentifier(directive)) Sintax(406);
        int32_t count = 0;
        if (directive == "Blank") {
          reader_.ReadValues(DefinitionSlot::Int(count));
          AppendBlanks(action, count);
        } else if (directive == "Interval") {
          reader_.ReadValues(DefinitionSlot::Int(count));
          AppendCopies(action, count);
        } else {
          Sintax(454);
        }
        continue;
      }
      std::string file;
      int32_t ax = 0, ay = 0;
      reader_.ReadValues(DefinitionSlot::String(file), DefinitionSlot::Int(ax), DefinitionSlot::Int(ay));
      Path path = CheckedPicture(file, 379);
      char name[32];
      // Numbered by the images stored so far: with two present the next is "@0002". An image
      // statement may have taken such a name already, for example a single image called "@0001",
      // hence the check below.
      std::snprintf(name, sizeof name, "@%04d", static_cast<int>(target_.images_.size()));
      if (target_.images_.count(name) != 0) Sintax(384);
      auto image = std::make_unique<AnimationImage>();
      image->file = path;
      image->anchor_x = ax;
      image->anchor_y = ay;
      target_.images_[name] = std::move(image);
      Reserve(1);
      action.frames.push_back(new ImageFrame(name, false, false));
    }
  }

  AnimationDefinition& target_;
  DefinitionReader& reader_;
  std::string base_;
  int64_t frames_ = 0;  // appended so far, over all actions
};

void ParseAnimationDefinition(AnimationDefinition& target, const Path& file) {
  const ErrorFileScope reading(file);
  target.Clear();
  File f;
  const int32_t code = f.OpenRead(file, false);
  if (code != 0) ShowLoadErrorAndExit(kSourceAnimationDefinition, 48, static_cast<uint32_t>(code));
  // The text is read straight from the buffer of f, so f must live until the parse is done.
  ParseAnimationDefinitionText(target, reinterpret_cast<const char*>(f.GetData()), static_cast<int32_t>(f.GetSize()),
                               file.GetDirectory() + "\\");
}

void ParseAnimationDefinitionText(AnimationDefinition& target, const char* text, int32_t length,
                                  const std::string& baseFolder) {
  target.Clear();
  DefinitionReader reader(text, length);
  try {
    AnimationParser(target, reader, baseFolder).Run();
  } catch (const CException&) {
    ReportFatalError(kSourceAnimationDefinition, 83, 0, "Script Error", "スクリプト処理中に不正な処理を行いました");
  }
}

// ---- The cache ----

AnimationDefinitionCache::~AnimationDefinitionCache() { Clear(); }

void AnimationDefinitionCache::Clear() { entries_.clear(); }

AnimationDefinition* AnimationDefinitionCache::Acquire(const Path& file) {
  // Keyed in lower case, so spellings that differ only in case share one entry.
  const std::string& key = file.LowerString();
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    ++it->second->count;
    return &it->second->definition;
  }
  auto entry = std::make_unique<Entry>();
  entry->count = 1;
  // Parsed before it is stored, so an exception leaving the parse puts no half-filled entry in the
  // cache.
  ParseAnimationDefinition(entry->definition, file);
  // Taken before the move. The entry lives on the heap, so this address stays valid while the map
  // changes.
  AnimationDefinition* d = &entry->definition;
  entries_[key] = std::move(entry);
  return d;
}

void AnimationDefinitionCache::Release(const Path& file) {
  auto it = entries_.find(file.LowerString());
  if (it == entries_.end()) ReportInternalError(kSourceAnimationCache, 52);
  // A count that reaches 0 is normal and keeps the entry; one release too many gives -1 and is
  // reported.
  if (--it->second->count < 0) {
    // Left at 0 so that a continued program keeps a sound count.
    it->second->count = 0;
    ReportInternalError(kSourceAnimationCache, 58);
  }
}

// Ends the pointers Acquire gave out for entries with a count of 0, so a user must not keep one
// after its Release.
void AnimationDefinitionCache::PurgeUnused() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second->count == 0) {
      // Erasing returns the next position, so the iterator is advanced only in the other branch.
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

int32_t AnimationDefinitionCache::CountOf(const Path& file) const {
  // The -1 sets a file that is not in the cache apart from one that is loaded but unused.
  auto it = entries_.find(file.LowerString());
  return it == entries_.end() ? -1 : it->second->count;
}

AnimationDefinitionCache& GetAnimationDefinitionCache() {
  static AnimationDefinitionCache cache;
  return cache;
}
