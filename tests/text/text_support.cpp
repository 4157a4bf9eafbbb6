#include "text/text_support.h"

#include <gtest/gtest.h>

#include "core/CoreTestUtil.h"
#include "core/Error.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"
#include "platform/fonts/Fonts.h"

namespace texttest {

void MakeSystemPack(const std::string& testName, const std::map<std::string, std::string>& files) {
  const std::string base = coretest::ScratchFolder(testName);
  std::vector<PackInput> inputs;
  for (const auto& [name, bytes] : files) {
    PackInput in;
    in.name = name;
    in.data.assign(bytes.begin(), bytes.end());
    in.compress = !IsStreamedFileName(name);
    inputs.push_back(std::move(in));
  }
  std::vector<uint8_t> pack;
  std::string error;
  ASSERT_TRUE(BuildPack("System.dat", inputs, pack, &error)) << error;
  coretest::WriteFixture(base + "System.dat", std::string(pack.begin(), pack.end()));
  SetBaseDirectory(base);
}

void BindIpaFiles() {
  platform::BindFaceToFile("ＭＳ ゴシック", "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
  platform::BindFaceToFile("ＭＳ Ｐゴシック", "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf");
  platform::BindFaceToFile("ＭＳ 明朝", "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf");
  platform::BindFaceToFile("ＭＳ Ｐ明朝", "/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf");
}

void ResetBoxes() {
  ResetErrorFlagsForTesting();
  platform::ClearRecordedBoxes();
  platform::ClearBoxAnswers();
}

std::string LastBox() {
  auto boxes = platform::RecordedBoxes();
  return boxes.empty() ? std::string() : boxes.back();
}

bool LastBoxIs(const char* caption, int sourceFileId, int line) {
  const std::string box = LastBox();
  const std::string head = std::string("Sorvane - ") + caption + "|";
  const std::string code = "-" + std::to_string(sourceFileId) + "-" + std::to_string(line) + " [";
  return box.compare(0, head.size(), head) == 0 && box.find(code) != std::string::npos;
}

}  // namespace texttest
