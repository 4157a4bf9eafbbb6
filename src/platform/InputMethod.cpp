/*
 * Keeps the committed text and the composition's place in function-local statics without a lock;
 * the text is read by reference, so the next set changes it.
 */
#include "platform/InputMethod.h"

namespace platform {

namespace {
std::string& ResultString() {
  static std::string text;
  return text;
}
ImeArea& Area() {
  static ImeArea area;
  return area;
}
}  // namespace

void SetImeResultString(const std::string& cp932) { ResultString() = cp932; }
const std::string& GetImeResultString() { return ResultString(); }
void SetImeArea(const ImeArea& area) { Area() = area; }
ImeArea GetImeArea() { return Area(); }

}  // namespace platform
