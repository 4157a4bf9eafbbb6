/*
 * Creates the shared generator on first use, with seed 1.
 */
#include "core/CRand.h"

CRand& CRand::Runtime() {
  static CRand generator;
  return generator;
}
