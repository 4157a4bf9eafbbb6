/*
 * Supplies what the shared control and button templates need in 3D: their instantiations, the
 * script report ids, focus on resuming and a projected focus point.
 */
#include "render3d/Object3D.h"

#include "decor/ButtonImpl.h"
#include "decor/ControlImpl.h"
#include "render3d/DecorFunctions3D.h"
#include "render3d/SceneNode3D.h"

// The header declares both as extern templates, so files including it rely on these instantiations
// when linking.
template class ControlOf<ConfigAwareObject3D>;
template class ButtonOf<Control3D>;

const ScriptObjectKind& Object3DKind() {
  static const ScriptObjectKind kind{
      kSourceObject3D,
      {357, 360, 363},
      {1231, 1234, 1237},
      {1215, 1219},
      1185,
      1185,
      1018,
      1024,
      1018,
      643,
      // Ours: a method call with no owner to answer it.
      1300,
      true,
      &DecorFunctions3D,
  };
  return kind;
}

void Button3D::Resume() {
  // Focus is set before the base class resumes, and only while IsHovered holds and a key handler
  // exists.
  if (IsHovered()) {
    if (FocusKeyHandler* keys = KeyHandler()) keys->SetFocus(this);
  }
  ButtonOf<Control3D>::Resume();
}

void Control3D::GetPosition(double* x, double* y) {
  const SceneNode3D* node = GetSceneNode();
  *x = node != nullptr ? node->projected_origin.x : 0.0;
  *y = node != nullptr ? node->projected_origin.y : 0.0;
}
