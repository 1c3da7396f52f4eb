/*
 * Remainder and unsigned division that settle each divisor that could trap before dividing.
 */
#include "base/arith.h"

int32_t DefinedRem(int32_t a, int32_t b, bool* ok) {
  if (ok) *ok = b != 0;
  if (b == 0) return 0;
  if (b == -1) return 0;
  return a % b;
}

uint32_t DefinedUDiv(uint32_t a, uint32_t b, bool* ok) {
  if (ok) *ok = b != 0;
  return b == 0 ? 0 : a / b;
}
