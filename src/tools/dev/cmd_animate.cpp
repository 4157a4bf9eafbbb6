// sorvane-dev animate: puts a picture on the headless 800 x 600 stage as
// decor "A", applies an object command to it, runs the virtual clock and
// writes the frame, with A's placement, effect transform and the rest time
// of each kind of operation.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "commands/CommandHandlers.h"
#include "decors/DecorCreateCommands.h"
#include "text/TextCommands.h"
#include "render3d/Commands3D.h"
#include "commands/CommandOperations.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/Md5.h"
#include "core/Path.h"
#include "decor/HeadlessStage.h"
#include "decors/ImageDecor.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/Draw.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/ScriptCompiler.h"
#include "tools/dev/DevCommand.h"
#include "tools/dev/ScriptSetup.h"

namespace {

const char kUsage[] =
    "usage: sorvane-dev animate '<command>' <picture> <ms> <out.png> [--base <folder>]\n"
    "\n"
    "Puts <picture> (a loose .png, .bmp or .tga file) at (0, 0) of the headless\n"
    "800 x 600 stage as the picture decor \"A\" (an image decor as CreateImage\n"
    "makes it: SetSource and SetChip choose the part it shows), compiles\n"
    "<command> (object commands, for example 'Enter(effect = \"Fade\",\n"
    "time = 500);') with the command library's handlers and the base folder's\n"
    "System pack definitions and applies it: to A when its target is empty, otherwise\n"
    "to the decors its \"to\" names below the stage (A is shown, except before an\n"
    "Enter, which shows it itself). The virtual clock then runs\n"
    "<ms> milliseconds in 16 ms frames (the last one shorter), the stage redraws\n"
    "what changed each frame, and the last frame is written to <out.png> (RGB).\n"
    "\n"
    "File paths of the command (maps, masks, second images) are relative to the\n"
    "base folder (default: the current folder); maps are read as loose files or\n"
    "from packs, pictures from the packs of their folders (<folder>.dat).\n"
    "\n"
    "Printed: A's placement (\"position x y\", \"origin ox oy\", \"scale sx sy\",\n"
    "\"rotation r\", \"opacity o\", \"visible v\"), its effect transform (\"effect off\"\n"
    "or \"effect m00 m01 m10 m11 m20 m21 opacity\") and \"rest <kind> <ms>\" for\n"
    "each kind of operation (1 any, 2 move, 3 zoom, 4 rotate, 5 opacity, 6 effect,\n"
    "7 tempo; 4294967295 for one without an end), \"frame <md5>\" (the MD5 of the\n"
    "frame's R, G, B bytes, pixel by pixel, rows top-down), then the boxes shown.\n"
    "\n"
    "Exit code: 0 done, 1 failure (the picture, the command or a fatal report),\n"
    "2 usage error.\n";

// The stage's black background: every area the frame repaints starts from
// it, as a screen's backdrop does in the game.
class Backdrop : public Node {
 public:
  Backdrop() : Node(0, 0, -100000) {}
  Decor* Clone() const override { return new Backdrop(*this); }
  int32_t GetTypeId() const override { return 3997; }
  void GetSize(int32_t* w, int32_t* h) override { *w = HeadlessStage::kWidth, *h = HeadlessStage::kHeight; }
  void GetContentRect(RectI* r) override { *r = RectI(0, 0, HeadlessStage::kWidth, HeadlessStage::kHeight); }
  // The transform plays no part in the answer; the cast to void only marks the parameter as
  // unused.
  bool HasVisibleContent(const Transform2D& t) override { return (void)t, IsEffectivelyVisible(); }
  bool IsOccluder(const Transform2D& t) override { return (void)t, IsEffectivelyVisible(); }
  void ComputeDirtyBounds(const Transform2D& t, const RectI* clip) override {
    (void)t, (void)clip;
    // Reports the full stage whatever the transform and clip are, in line with GetSize and
    // GetContentRect, which give the same fixed rectangle.
    if (IsEffectivelyVisible()) AddPendingBounds(RectI(0, 0, HeadlessStage::kWidth, HeadlessStage::kHeight));
  }
  void Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) override {
    // The incoming transform is const, so the node's own transform is composed onto a copy.
    // "local" is the storage that GetLocalTransformWithOrigin is handed for its result. The fill
    // colour is opaque black, with alpha in the top byte.
    Transform2D placed = t;
    Transform2D local;
    placed.Compose(*GetLocalTransformWithOrigin(&local));
    FillRectMode(target, 0xFF000000u, placed, HeadlessStage::kWidth, HeadlessStage::kHeight, clip, 1);
  }
};

// Takes whole decimal numbers from 0 to 3600000, one hour. The number must run to the end of the
// text, so "500x" is refused, as is an empty text, where nothing is converted. A number too large
// for long is clamped by strtol and then fails the upper limit. "out" changes only on success.
bool ParseMs(const std::string& text, int32_t& out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || v < 0 || v > 3600000) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// Applies the entries of the compiled command.
bool ApplyEntries(const ScriptFunction& unit, HeadlessStage& stage, Decor& a, std::string& error) {
  // Entries are applied in program order, and the walk stops at the first one that cannot be
  // applied. Those before it have then already changed the stage, so the caller gives up the run
  // instead of drawing a frame. A program without operations succeeds and changes nothing.
  for (int i = 0; i < unit.EntryCount(); ++i) {
    const ProgramEntry* entry = unit.EntryAt(i);
    Instruction* in = entry->GetInstruction();
    // Scope nodes belong to the frame of the surrounding motion and carry nothing to apply to a
    // decor.
    if (in == nullptr || in->ClassId() == kScopeNodeId) continue;
    // Tested ahead of the category, so that a command with run-time arguments gets its own message
    // and not the general one below.
    if (in->ClassId() == kDeferredCommandNodeId) {
      error = "the command has arguments known only at run time; give constants";
      return false;
    }
    if (!IsOperationCategory(in->Category()) || in->Category() > kCategoryLastDecorOperation) {
      error = "the command is not a decor operation";
      return false;
    }
    // The cast is unchecked and relies on the category test above having let through only decor
    // operations.
    auto* op = static_cast<NodeOperation*>(in);
    // An entry without a target acts on A directly. With one, the path is matched from the stage's
    // root, so it can name A or another decor there.
    if (entry->TargetRef().empty()) {
      a.ApplyOperation(*op);
    } else {
      stage.Root().ApplyToMatching(entry->TargetRef(), *op);
    }
  }
  return true;
}

// Only the first instruction that is neither null nor a scope node decides. An Enter that follows
// another command does not count, and a program without such an instruction gives false.
bool StartsWithEnter(const ScriptFunction& unit) {
  for (int i = 0; i < unit.EntryCount(); ++i) {
    const Instruction* in = unit.EntryAt(i)->GetInstruction();
    if (in == nullptr || in->ClassId() == kScopeNodeId) continue;
    return in->ClassId() == kEnterOperationId;
  }
  return false;
}

// MD5 of the frame's colours: R, G, B bytes of every pixel, rows top-down.
std::string FrameHash(const PixelBuffer& frame) {
  std::string rgb;
  // Three bytes a pixel: an 800 x 600 frame takes 1440000. The width is widened first, so that the
  // product is not worked out in 32 bits.
  rgb.reserve(static_cast<size_t>(frame.Width()) * frame.Height() * 3);
  for (int32_t y = 0; y < frame.Height(); ++y) {
    for (int32_t x = 0; x < frame.Width(); ++x) {
      // The pixel is laid out as AARRGGBB, so 0xFF102030 adds the bytes 10, 20, 30 (hex). Alpha is
      // left out of the hash, which therefore covers colour only.
      const uint32_t p = frame.GetPixel(x, y);
      rgb.push_back(static_cast<char>((p >> 16) & 0xFF));
      rgb.push_back(static_cast<char>((p >> 8) & 0xFF));
      rgb.push_back(static_cast<char>(p & 0xFF));
    }
  }
  return Md5HexOf(rgb);
}

// Takes the result of a fresh lookup, where null means that the decor is no longer on the stage.
// In that case one line replaces the whole report.
void PrintDecor(Decor* a) {
  if (a == nullptr) {
    std::printf("A removed\n");
    return;
  }
  double x = 0, y = 0, ox = 0, oy = 0, sx = 0, sy = 0, r = 0, o = 0;
  a->GetPosition(x, y);
  a->GetOrigin(&ox, &oy);
  a->GetScale(&sx, &sy);
  a->GetRotation(&r);
  a->GetOpacity(&o);
  // + 0.0: a negative zero prints as 0.
  std::printf("position %.6g %.6g\norigin %.6g %.6g\nscale %.6g %.6g\nrotation %.6g\nopacity %.6g\nvisible %d\n",
              x + 0.0, y + 0.0, ox + 0.0, oy + 0.0, sx + 0.0, sy + 0.0, r + 0.0, o + 0.0, a->IsVisible() ? 1 : 0);
  if (!a->IsEffectTransformOn()) {
    std::printf("effect off\n");
  } else {
    // The matrix is printed only while the effect transform is on; otherwise the single line
    // "effect off" stands for it. Adding 0.0 keeps a negative zero out of the text here too.
    const Transform2D& t = a->GetEffectTransform();
    std::printf("effect %.6g %.6g %.6g %.6g %.6g %.6g %.6g\n", t.matrix.m00 + 0.0, t.matrix.m01 + 0.0,
                t.matrix.m10 + 0.0, t.matrix.m11 + 0.0, t.matrix.m20 + 0.0, t.matrix.m21 + 0.0, t.opacity + 0.0);
  }
  // Relies on the operation kinds being consecutive numbers, from "any" up to "tempo". The rest
  // times are unsigned, so an endless operation prints as 4294967295 and not as -1.
  for (int32_t kind = kOperationAny; kind <= kOperationTempo; ++kind)
    std::printf("rest %d %" PRIu32 "\n", kind, a->GetRestOperationTime(kind));
}

int Run(const std::vector<std::string>& args) {
  std::string baseFolder = ".";
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--base" && i + 1 < args.size()) {
      baseFolder = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-' && args[i].size() > 1) {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    } else {
      positional.push_back(args[i]);
    }
  }
  int32_t ms = 0;
  // The count is tested first, which guards the index into the words. The four are, in order, the
  // command, the picture, the milliseconds and the output file.
  if (positional.size() != 4 || !ParseMs(positional[2], ms)) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  // All three paths are made absolute against the current folder. A relative picture or output
  // name is therefore looked for where the tool was started, not below --base.
  const std::string here = CurrentNativeFolder();
  const std::string base = AbsoluteNativePath(baseFolder, here);
  const std::string picture = AbsoluteNativePath(positional[1], here);
  const std::string out = AbsoluteNativePath(positional[3], here);
  std::vector<platform::DirectoryEntry> listing;
  // The listing itself is not used; reading it only shows that the folder exists, before anything
  // is set up on top of it.
  if (!platform::ListDirectory(platform::EnginePathFromNative(base), listing)) {
    std::fprintf(stderr, "sorvane-dev animate: the base folder %s does not exist\n", base.c_str());
    return 1;
  }
  platform::SetHeadless(true);
  platform::ClearRecordedBoxes();
  // The base folder and the command handlers are put in place before the definitions are loaded,
  // since the definitions come from that folder's System pack.
  SetBaseDirectory(platform::EnginePathFromNative(base + "/"));
  InstallAllCommandHandlers();
  {
    std::string why;
    if (!LoadGameDefinitions(why)) {
      std::fprintf(stderr, "sorvane-dev animate: %s\n", why.c_str());
      return 1;
    }
  }

  // A plain pointer, so each early return below has to delete it. Once SetBitmap has passed it to
  // the picture decor, this function does not touch it again.
  auto* bitmap = new PixelBuffer;
  {
    const Path in(platform::EnginePathFromNative(picture));
    std::vector<uint8_t> bytes;
    if (ReadFileBytes(in, bytes, true) != 0) {
      delete bitmap;
      std::fprintf(stderr, "sorvane-dev animate: cannot read the picture %s\n", picture.c_str());
      return 1;
    }
    if (bitmap->LoadFromMemory(in, bytes.data(), bytes.size()) != PixelBuffer::kLoadOk) {
      delete bitmap;
      std::fprintf(stderr, "sorvane-dev animate: cannot decode the picture %s (.png, .bmp or .tga)\n",
                   picture.c_str());
      return 1;
    }
  }

  int status = 0;
  // Declared outside the try block, like the status, so that both can still be reported after the
  // stage has been destroyed or an exception caught.
  std::string error;
  try {
    HeadlessStage stage;
    stage.Add("Backdrop", new Backdrop);
    // A picture decor as CreateImage makes it, so that SetSource and
    // SetChip reach its source rectangle.
    auto* a = new ImageDecor(0, 0, 0, Path("A.png"), 1, false);
    stage.Root().AttachAt("A", a);
    a->SetBitmap(bitmap);
    a->SetVisible(true, false);
    // Draws the stage with no time passing, so that A's starting state is on it before the command
    // is applied.
    stage.Frame(0);

    ProgramModule module;
    ScriptCompiler compiler(nullptr, nullptr, 500);
    // The compiler takes a script, not a lone command, so the command becomes the body of a
    // motion. The name "Animate" has to match the lookup after the compilation. Command-line text
    // is UTF-8 and is converted to the CP932 the scripts use.
    const std::string source = "motion Animate() {\r\n" + platform::Utf8ToCp932(positional[0]) + "\r\n}\r\n";
    compiler.CompileSource(source, Path("Animate.txt"), &module, false);
    const ScriptFunction* unit = module.Globals().FindMotion("Animate");
    // An Enter shows a hidden decor: A waits hidden for it.
    if (unit != nullptr && StartsWithEnter(*unit)) {
      a->SetVisible(false, false);
      // Redraws at once, so that the picture from the first frame is gone before the Enter begins.
      stage.Frame(0);
    }
    // When the motion is missing, "error" stays empty and only the status and the recorded boxes
    // tell of the failure. ApplyEntries fills in "error" itself when it refuses an entry.
    if (unit == nullptr || !ApplyEntries(*unit, stage, *a, error)) {
      status = 1;
    } else {
      // Steps of 16 ms with a shorter last one, so that the total is exact: 40 ms runs as 16, 16
      // and 8. With 0 ms the loop is skipped, and no frame is run after the command has been
      // applied.
      for (int32_t done = 0; done < ms;) {
        const int32_t step = ms - done < 16 ? ms - done : 16;
        stage.Frame(step);
        done += step;
      }
      // A is looked up again by name because the command may have removed it from the stage while
      // the clock ran. The earlier pointer must not be used from here on.
      Decor* live = stage.Root().FindChild("A");
      PrintDecor(live);
      std::printf("frame %s\n", FrameHash(stage.BackBuffer()).c_str());
      // The report and the hash are already printed by now, so a failed write loses only the
      // picture and turns the exit code into 1.
      const int32_t saved = SavePng(&stage.BackBuffer(), Path(platform::EnginePathFromNative(out)));
      if (saved != 0) {
        error = "cannot write " + out + " (code " + std::to_string(saved) + ")";
        status = 1;
      }
    }
  } catch (CException&) {
    status = 1;
  }
  // Reached by success and by failure alike, so boxes recorded during a run that ended in an
  // exception are shown too.
  for (const std::string& box : platform::RecordedBoxes()) std::printf("%s\n", BoxLine(box).c_str());
  if (!error.empty()) std::fprintf(stderr, "sorvane-dev animate: %s\n", error.c_str());
  return status;
}

const DevCommandRegistrar kRegistrar({"animate", "apply an object command to a picture and write a frame", kUsage,
                                      Run});

}  // namespace
