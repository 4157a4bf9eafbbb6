/*
 * Every caller of Runtime shares one generator, built on first call.
 */
#include "graphics/effects/CRand.h"

CRand& CRand::Runtime() {
  static CRand generator;
  return generator;
}
