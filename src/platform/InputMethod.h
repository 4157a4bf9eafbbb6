#pragma once
// The input method's side of the window messages: the text a composition
// committed (CP932; characters code page 932 cannot hold are left out),
// read by the receiver of the composition message with the result flag,
// and the composition's place and font, which the back-end answers the
// toolkit's input-method queries with.

#include <cstdint>
#include <string>

namespace platform {

// lParam flag of the composition message: a result string is ready.
constexpr uint32_t kImeResultString = 0x0800;

// Set by the back-end (or a synthetic input) before it sends the
// composition message with the result flag; cleared after.
void SetImeResultString(const std::string& cp932);
const std::string& GetImeResultString();

// Where the composition shows: the caret's top-left in client
// coordinates and the font height in pixels.
struct ImeArea {
  int x = 0;
  int y = 0;
  int fontHeight = 0;
};
void SetImeArea(const ImeArea& area);
ImeArea GetImeArea();

}  // namespace platform
