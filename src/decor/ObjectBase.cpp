/*
 * Holds the settings ObjectBase hands to ScriptObject, built at the first call and shared
 * afterwards.
 */
#include "decor/ObjectBase.h"

const ScriptObjectKind& ObjectBaseKind() {
  static const ScriptObjectKind kind{
      kSourceObjectRunner,
      {120, 123, 126},
      {140, 143, 146},
      {233, 236},
      309,
      416,
      520,
      523,
      530,
      560,
      740,
      false,
      &ObjectDecorQueries,
  };
  return kind;
}
