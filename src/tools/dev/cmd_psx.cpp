// sorvane-dev psx: unfolds a layered "psx" picture as an image decor does
// and prints the tree of decors it makes.
#include <cstdio>
#include <string>
#include <vector>

#include "core/ByteStream.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/Pack.h"
#include "core/String.h"
#include "core/Path.h"
#include "decor/ImageBase.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "graphics/LayeredImage.h"
#include "tools/dev/DevCommand.h"

namespace {

// Takes a base folder and a picture path, turns both into the engine's path form and builds the
// picture's decors under a temporary root node. RunPsx checks the arguments, resets the box and
// pack state, then takes one of two routes: a packed picture goes through the image's own Setup, a
// loose one through LayeredImage::Parse and UnfoldLayers. Both routes end in PrintTree, which
// writes to stdout. Failures go to stderr through Fail, and PrintBoxes adds the boxes recorded
// since the reset.
const char kUsage[] =
    "usage: sorvane-dev psx <base-folder> <path>\n"
    "\n"
    "Unfolds the layered picture <path> (a \".psx\" file, relative to\n"
    "<base-folder> or an absolute path inside it) the way an image decor does\n"
    "when it is set up: read from the pack of its folder (<folder>.dat), or,\n"
    "when the pack does not hold it, from the loose file with the same reader. One\n"
    "decor is made per pixel layer and one group node per layer group; a\n"
    "layer's index in the file is its depth.\n"
    "\n"
    "Prints one line per decor, in drawing order (lower depths first, a group\n"
    "before its layers), with tab-separated columns:\n"
    "  path      the decor's path below the image decor\n"
    "  type      1001 picture layer, 1000 group node\n"
    "  depth     the layer's index\n"
    "  position  x,y in the parent's space\n"
    "  size      width x height (0x0 for a group)\n"
    "  visible   visible or hidden\n"
    "  opacity   0.000 to 1.000\n"
    "  blend     the blend-mode id (1 Normal ... 28 Luminosity), - for a group\n"
    "\n"
    "Exit code: 0 printed, 1 the picture cannot be read or unfolded (the\n"
    "engine's box is printed), 2 usage error.\n";

void Fail(const std::string& what) { std::fprintf(stderr, "sorvane-dev psx: %s\n", what.c_str()); }

// Every box shown, as "caption|text" on one line (line ends written as \n).
void PrintBoxes() {
  // Boxes go to stderr, so stdout holds nothing but tree lines. A "\r\n" pair comes out as one
  // written \n, because the carriage return is dropped and the line feed is spelled out.
  for (const std::string& box : platform::RecordedBoxes()) {
    std::string line;
    for (char c : platform::Cp932ToUtf8(box)) {
      if (c == '\n') {
        line += "\\n";
      } else if (c != '\r') {
        line += c;
      }
    }
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

// Prints a decor before it descends into it, which is what puts a group ahead of its layers. The
// prefix grows by one name and a slash per level, so layer "eye" in group "face" prints as
// "face/eye". A decor without children ends the recursion.
void PrintTree(Decor& parent, const std::string& prefix) {
  for (Decor* d : parent.ChildrenByDepth()) {
    const std::string path = prefix + parent.GetChildName(d);
    double x = 0, y = 0, opacity = 0;
    d->GetPosition(x, y);
    d->GetOpacity(&opacity);
    int32_t w = 0, h = 0;
    d->GetSize(&w, &h);
    BlendProperty* blend = d->GetBlendTarget();
    // A decor without a blend target gives a null pointer here and prints "-" instead of an id.
    const std::string blendText = blend != nullptr ? std::to_string(blend->GetBlend()) : "-";
    std::printf("%s\t%d\t%d\t%g,%g\t%dx%d\t%s\t%.3f\t%s\n", platform::Cp932ToUtf8(path).c_str(), d->GetTypeId(),
                d->GetDepth(), x, y, w, h, d->IsVisible() ? "visible" : "hidden", opacity, blendText.c_str());
    PrintTree(*d, path + "/");
  }
}

// Succeeds when path lies below folder, and only then writes rest. The separator added to the
// folder keeps a sibling from matching: for folder "\game", the path "\game2\a.psx" fails against
// "\game\", while "\GAME\cg\a.psx" gives "cg\a.psx". The folder itself is refused by the length
// test. The rest is cut from the path as given, so it keeps its letter case.
bool StartsWithFolder(const std::string& path, const std::string& folder, std::string& rest) {
  std::string base = folder;
  if (!base.empty() && base.back() != '\\') base += '\\';
  if (path.size() <= base.size()) return false;
  // Folder names compare without regard to letter case, as the engine finds
  // files.
  const std::string a = ToLowerSjisCopy(path.substr(0, base.size()));
  const std::string b = ToLowerSjisCopy(base);
  if (a != b) return false;
  rest = path.substr(base.size());
  return true;
}

int RunPsx(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  for (const std::string& a : args) {
    // The command has no options, so an argument that starts with a dash prints the usage.
    if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
    positional.push_back(a);
  }
  if (positional.size() != 2) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  const std::string base = platform::EnginePathFromNative(positional[0]);
  if (platform::GetPathKind(base) != platform::PathKind::Directory) {
    Fail("the base folder " + platform::NativePath(base) + " does not exist or is not a folder");
    return 1;
  }
  // The picture's path relative to the base folder, in the engine's form.
  std::string relative;
  // A leading slash marks an absolute path. It is converted the same way as the base folder, so
  // the two can be compared as text; a relative path only changes its encoding.
  if (!positional[1].empty() && positional[1][0] == '/') {
    const std::string absolute = platform::EnginePathFromNative(positional[1]);
    if (!StartsWithFolder(absolute, base, relative)) {
      Fail(platform::NativePath(absolute) + " is not inside the base folder " + platform::NativePath(base));
      return 1;
    }
  } else {
    relative = platform::Utf8ToCp932(positional[1]);
  }
  const std::string native = platform::NativePath(base + "\\" + relative);
  if (Path(relative).Extension() != "psx") {
    Fail(native + " is not a \".psx\" layered picture");
    return 1;
  }

  platform::SetHeadless(true);
  // The packed route below judges success by whether the box list is still empty, so boxes from
  // earlier work must be gone before it starts.
  platform::ClearRecordedBoxes();
  platform::SetYesNoAnswer(platform::BoxAnswer::Yes);
  SetBaseDirectory(base);
  // The base directory is set and the pack index cleared before the first lookup, so
  // PackEntryExists answers for this base folder.
  ClearPackIndex();
  const Path path(relative);
  const bool packed = PackEntryExists(path);
  std::vector<uint8_t> bytes;
  if (!packed) {
    // The engine reads pictures from packs only; a loose file (a picture
    // being made) goes through the same reader from its bytes.
    if (!LooseFileExists(path)) {
      Fail(native + " is neither in the pack of its folder nor a loose file");
      return 1;
    }
    if (ReadFileBytes(path, bytes, true) != 0) {
      Fail("cannot read " + native);
      return 1;
    }
  }

  int result = 0;
  try {
    Node root(0, 0, 0);
    ImageBase* image = new ImageBase(0, 0, 0, path, 1, false);
    root.AttachAt("image", image);
    bool read = true;
    if (packed) {
      image->Setup();  // exactly as a decor of the game
      // Setup's outcome is read from the recorded boxes: one box or more counts as a failed read.
      read = platform::RecordedBoxes().empty();
    } else {
      LayeredImage layers;
      ByteStream stream(ByteStream::kRead, &bytes);
      int32_t parsed = LayeredImage::kParseBadLayer;
      try {
        parsed = layers.Parse(stream);
      } catch (const CException_IO&) {
        // Caught here so that a truncated loose file is reported like any other parse error, with
        // -1 as its code, instead of reaching the outer handler.
        parsed = -1;  // cut inside a record
      }
      if (parsed != LayeredImage::kParseOk) {
        // Reports the parse code through the engine's load error before PrintBoxes runs below.
        ShowLoadError(kSourcePictureLoad, 110, static_cast<uint32_t>(parsed));
        read = false;
      } else {
        image->UnfoldLayers(layers);
      }
    }
    if (!read) {
      Fail("cannot read the layered picture " + native);
      PrintBoxes();
      result = 1;
    } else {
      PrintTree(*image, "");
    }
  } catch (CException&) {
    Fail("cannot unfold the layered picture " + native);
    PrintBoxes();
    result = 1;
  }
  return result;
}

const DevCommandRegistrar kRegistrar({"psx", "print the decor tree a layered \".psx\" picture unfolds into", kUsage,
                                       RunPsx});

}  // namespace
