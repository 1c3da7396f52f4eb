// Defined 32-bit arithmetic for script values: wrapping, no traps.
#pragma once
#include <cmath>
#include <cstdint>

inline int32_t WrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t WrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t WrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int32_t WrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

// Division and remainder that never trap. A zero divisor gives 0 (and the
// caller may log); INT_MIN / -1 gives INT_MIN and INT_MIN % -1 gives 0.
// `ok` (optional) is cleared when the divisor was zero.
// Inline: the animation frame divides several times per channel.
inline int32_t DefinedDiv(int32_t a, int32_t b, bool* ok = nullptr) {
  if (ok) *ok = b != 0;
  if (b == 0) return 0;
  if (a == INT32_MIN && b == -1) return INT32_MIN;
  return a / b;
}
int32_t DefinedRem(int32_t a, int32_t b, bool* ok = nullptr);
uint32_t DefinedUDiv(uint32_t a, uint32_t b, bool* ok = nullptr);

// Float to int32 as the x87/SSE conversion does: truncation toward zero, and
// -2147483648 for NaN and for values outside the int32 range.
inline int32_t FloatToInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}
