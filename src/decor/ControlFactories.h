#pragma once
// What the controls need of higher areas, reached through factories those
// areas register (the decor library never includes them):
// - the opacity operation of the command library, for ButtonEx's fades;
// - the text child of Edit, a DynamicTextDecor of the text area, through
//   the text operations the edit calls.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class Decor;
class NodeOperation;
class Transform2D;

// An opacity operation: over ms milliseconds to the target opacity (not
// relative), eased by the named curve ("" linear). Duration 0 takes effect
// at once when applied.
using OpacityOperationFactory =
    std::function<std::unique_ptr<NodeOperation>(int32_t ms, double opacity, const std::string& curve)>;
// Registered by the command library (null takes it back).
void RegisterOpacityOperationFactory(OpacityOperationFactory factory);
bool HasOpacityOperationFactory();
// Null when no factory is registered.
std::unique_ptr<NodeOperation> MakeOpacityOperation(int32_t ms, double opacity, const std::string& curve);

// The text operations Edit calls on its "Text" child. Indices are element
// indices of the text (characters, pictures, objects, breaks).
class EditTextChild {
 public:
  virtual ~EditTextChild() = default;
  // The base mark-up the appended text follows (a style tag, for example).
  virtual void SetBaseMarkup(const std::string& markup) = 0;
  // Milliseconds between appearing characters (0: at once).
  virtual void SetInterval(int32_t ms) = 0;
  // Appends mark-up text (already escaped by the caller).
  virtual void AppendText(const std::string& markup, const std::string& id) = 0;
  virtual void AppendLineBreak() = 0;
  // The top-left of the element's cell in the text's local space; false
  // (and (0, 0)) when the index is not a character, picture or object.
  virtual bool GetCharPos(int32_t index, double* x, double* y) = 0;
  // The element under a point of the picture, the text placed by t; -1 for
  // none.
  virtual int32_t HitTestElement(double x, double y, const Transform2D& t) = 0;
  virtual int32_t PrevVisualIndex(int32_t index) = 0;
  virtual int32_t NextVisualIndex(int32_t index) = 0;
  // The number of elements (the caret may stand after the last one).
  virtual int32_t ElementCount() = 0;
  // The font size of the text's style.
  virtual int32_t GetFontSize() = 0;
};

// Makes the text child of an edit of that size: a decor of type id 3002
// that is also an EditTextChild.
using EditTextChildFactory = std::function<Decor*(int32_t width, int32_t height)>;
// Registered by the text area (null takes it back).
void RegisterEditTextChildFactory(EditTextChildFactory factory);
bool HasEditTextChildFactory();
// Null when no factory is registered.
Decor* MakeEditTextChild(int32_t width, int32_t height);
