/*
 * Implements script commands that fill, copy, format, measure, cut and calculate with the
 * interpreter's register file. A handler fetches its operands in order into local defaults, then
 * passes plain values to a helper or works on RegisterFile directly. Text is built in a buffer
 * outside the registers and then stored as packed bytes, four to a register, so a command may read
 * strings from the registers it is about to overwrite. RegCalc is the exception in reach: its
 * operation word can also select work values of the running Chr or locals of the running context.
 */
#include "script/reg_commands.h"

#include <bit>
#include <cstring>

#include "base/arith.h"
#include "base/checked.h"
#include "base/debug_log.h"
#include "base/sjis.h"
#include "resources/data_file.h"
#include "script/operands.h"
#include "script/registers.h"
#include "script/vm.h"
#include "graphics/chr.h"

static_assert(std::endian::native == std::endian::little, "packed strings assume little-endian registers");

namespace {

constexpr int64_t kRegisterBytes = static_cast<int64_t>(kRegisterCount) * 4;

uint8_t* RegisterBytes() { return reinterpret_cast<uint8_t*>(RegisterFile); }

bool RegisterInRange(int64_t reg) { return reg >= 0 && reg < kRegisterCount; }

// Registers from reg to the end of the file, for a command that writes
// `cells` of them; logs when the request runs past the end.
int64_t LimitCells(int64_t reg, int64_t cells, const char* command) {
  // reg must already be in range. The callers check it first, so at least one cell is left.
  int64_t left = kRegisterCount - reg;
  if (cells > left) {
    DebugLog(0, kLogScript, "%s: %lld cells from register %lld run past the register file\n", command,
             static_cast<long long>(cells), static_cast<long long>(reg));
    return left;
  }
  return cells;
}

float AsFloat(int32_t bits) { return std::bit_cast<float>(bits); }
int32_t FloatBits(float f) { return std::bit_cast<int32_t>(f); }

// Both comparisons fail for NaN, which therefore gives 0.
int32_t SignOf(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Appends into a fixed buffer, dropping what does not fit.
struct TextWriter {
  char* out;
  size_t cap;  // bytes of text that fit (buffer size - 1)
  size_t len = 0;
  // Works byte by byte, so a full buffer may end between the two bytes of a character. Finish
  // repairs that and has to come last; its zero may land at out[cap], one byte past the text.
  void Put(char c) {
    if (len < cap) out[len++] = c;
  }
  void Put(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(s[i]);
  }
  void Pad(char c, int64_t n) {
    for (int64_t i = 0; i < n && len < cap; ++i) out[len++] = c;
  }
  // Terminates, dropping a lead byte whose trail byte did not fit.
  size_t Finish() {
    len = SjisCutLength(out, len, len);
    out[len] = '\0';
    return len;
  }
};

// Unsigned digits in radix 2-36; returns the count.
int Digits(char* out, uint32_t v, uint32_t radix, bool upper) {
  const char* set = upper ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" : "0123456789abcdefghijklmnopqrstuvwxyz";
  // 32 binary digits are the longest result. The loop below runs once even for 0, so that it
  // prints as "0".
  char rev[33];
  int n = 0;
  do {
    rev[n++] = set[v % radix];
    v /= radix;
  } while (v != 0);
  for (int i = 0; i < n; ++i) out[i] = rev[n - 1 - i];
  return n;
}

// Reads a run of decimal digits, saturating at `limit`.
int32_t ReadCount(const char*& p, int32_t limit) {
  int64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p - '0');
    // Clamped after each digit, so a long run cannot overflow v, yet the whole run is consumed and
    // parsing goes on behind it.
    if (v > limit) v = limit;
    ++p;
  }
  return static_cast<int32_t>(v);
}

}  // namespace

// Computes t op u on 32-bit integers. An unknown code returns t unchanged, and so does ValueOpSign
// unless allowSign is set; with it the result is the sign of u alone and t plays no part.
int32_t ApplyValueOp(int32_t op, int32_t t, int32_t u, bool allowSign) {
  bool ok = true;
  int32_t r = t;
  switch (op) {
    case ValueOpSet: r = u; break;
    case ValueOpOr: r = t | u; break;
    case ValueOpAndNot: r = t & ~u; break;
    case ValueOpAnd: r = t & u; break;
    case ValueOpXor: r = t ^ u; break;
    case ValueOpAdd: r = WrapAdd(t, u); break;
    case ValueOpSub: r = WrapSub(t, u); break;
    case ValueOpMul:
    case ValueOpMul2: r = WrapMul(t, u); break;
    case ValueOpDiv: r = DefinedDiv(t, u, &ok); break;
    case ValueOpRem: r = DefinedRem(t, u, &ok); break;
    case ValueOpUDiv:
      r = static_cast<int32_t>(DefinedUDiv(static_cast<uint32_t>(t), static_cast<uint32_t>(u), &ok));
      break;
    case ValueOpSign:
      if (allowSign) r = SignOf(u);
      break;
    default: break;
  }
  if (!ok) DebugLog(0, kLogScript, "Value operation %d: division by zero\n", static_cast<int>(op));
  return r;
}

// Accepts the codes that ApplyValueOp carries out with allowSign false, so ValueOpSign is left
// out. The two switches have to be kept in step.
bool IsValueOpCode(int32_t op) {
  switch (op) {
    case ValueOpSet:
    case ValueOpOr:
    case ValueOpAndNot:
    case ValueOpAnd:
    case ValueOpXor:
    case ValueOpAdd:
    case ValueOpSub:
    case ValueOpMul:
    case ValueOpMul2:
    case ValueOpDiv:
    case ValueOpRem:
    case ValueOpUDiv: return true;
    default: return false;
  }
}

void PackTextIntoRegisters(int64_t reg, int64_t cells, const char* text) {
  if (!RegisterInRange(reg)) {
    LogBadIndex("RegisterFile", reg, kRegisterCount);
    return;
  }
  if (cells <= 0) {
    DebugLog(0, kLogScript, "Packed text: %lld cells at register %lld, nothing stored\n", static_cast<long long>(cells),
             static_cast<long long>(reg));
    return;
  }
  cells = LimitCells(reg, cells, "Packed text");
  size_t bytes = static_cast<size_t>(cells) * 4;
  // One byte is kept back for the zero: two cells take at most 7 bytes of text, and a double-byte
  // character that would straddle the limit is dropped whole. The rest of the cells is cleared
  // below, so nothing of an older, longer string stays behind.
  size_t n = SjisCutLength(text, strnlen(text, bytes), bytes - 1);
  uint8_t* dst = RegisterBytes() + reg * 4;
  // memmove also allows for text that lies in the registers being written.
  memmove(dst, text, n);
  memset(dst + n, 0, bytes - n);
}

// Writes value right-aligned in a field as wide as the absolute value of width. The sign of width
// picks the padding: 5 with width 3 gives two blanks and "5", with width -3 it gives "005". Width
// 0 means no field, and fullWidth 1 turns each character into its double-byte form.
size_t FormatRegNumber(char* out, size_t cap, int32_t fullWidth, int32_t width, int32_t radix, int32_t isSigned,
                       int32_t value) {
  if (cap == 0) return 0;
  if (radix < 2 || radix > 36) {
    DebugLog(0, kLogScript, "RegSetNum: radix %d taken as 10\n", static_cast<int>(radix));
    radix = 10;
  }
  char text[kMaxNumberWidth + 40];
  int len = 0;
  uint32_t magnitude = static_cast<uint32_t>(value);
  // A minus sign needs a width of 0 or more and radix 10. Otherwise the bits print as unsigned, so
  // -1 with width -8 becomes 4294967295 and is then cut to "94967295".
  if (width >= 0 && isSigned != 0 && radix == 10 && value < 0) {
    text[len++] = '-';
    magnitude = 0u - magnitude;
  }
  len += Digits(text + len, magnitude, static_cast<uint32_t>(radix), false);

  // Negated in 64 bits, since INT32_MIN has no positive 32-bit counterpart.
  int64_t field = width < 0 ? -static_cast<int64_t>(width) : width;
  if (field > kMaxNumberWidth) field = kMaxNumberWidth;
  const char* shown = text;
  char padded[kMaxNumberWidth + 1];
  if (field > 0) {
    if (len >= field) {
      // 12345 in a field of 3 shows as "345"; a minus sign is the first character to go.
      shown = text + (len - field);  // only the last characters remain
      len = static_cast<int>(field);
    } else {
      int pad = static_cast<int>(field) - len;
      memset(padded, width < 0 ? '0' : ' ', pad);
      memcpy(padded + pad, text, len);
      shown = padded;
      len = static_cast<int>(field);
    }
  }

  TextWriter w{out, cap - 1};
  if (fullWidth != 1) {
    w.Put(shown, len);
    return w.Finish();
  }
  for (int i = 0; i < len; ++i) {
    char c = shown[i];
    // Shift-JIS keeps the full-width digits and letters under lead byte 0x82: "7" becomes 0x82
    // 0x56. Minus and blank are under 0x81.
    uint8_t lead = 0x82, trail;
    if (c >= '0' && c <= '9') {
      trail = static_cast<uint8_t>(0x4F + (c - '0'));
    } else if (c >= 'A' && c <= 'Z') {
      trail = static_cast<uint8_t>(0x60 + (c - 'A'));
    } else if (c >= 'a' && c <= 'z') {
      trail = static_cast<uint8_t>(0x81 + (c - 'a'));
    } else if (c == '-') {
      lead = 0x81, trail = 0x7C;
    } else if (c == ' ') {
      lead = 0x81, trail = 0x40;
    } else {
      break;  // any other character ends the text
    }
    // Both bytes go in or neither, so the output never ends in half a character.
    if (w.len + 2 > w.cap) break;
    w.Put(static_cast<char>(lead));
    w.Put(static_cast<char>(trail));
  }
  return w.Finish();
}

// Text before the first % is copied as it is. After that each conversion owns the literal text
// that follows it, so a dropped conversion takes its text along. Flags are accepted once each and
// only in the order -, #, 0; then come width, precision and one letter.
size_t FormatScriptText(char* out, size_t cap, const char* format, const FormatArgs& args,
                        const FormatGrammar* grammar) {
  if (cap == 0) return 0;
  TextWriter w{out, cap - 1};
  // Widths and precisions saturate at the buffer size unless the grammar sets its own limit.
  const int32_t kLimit = grammar && grammar->countLimit > 0 ? grammar->countLimit
                                                            : static_cast<int32_t>(cap > 0x7FFFFFFF ? 0x7FFFFFFF : cap);
  const bool zeroDrops = grammar && grammar->zeroLedCountDrops;
  const char* p = format;
  while (*p && *p != '%') w.Put(*p++);
  int next = 0;
  while (*p == '%') {
    ++p;
    if (*p == '%') {  // "%%": one "%" and the literal text after it
      ++p;
      w.Put('%');
      while (*p && *p != '%') w.Put(*p++);
      continue;
    }
    bool left = false, alt = false, zero = false;
    if (*p == '-') left = true, ++p;
    if (*p == '#') alt = true, ++p;
    if (*p == '0') zero = true, ++p;
    // The zero flag has already taken one 0, so this catches a second one, as in "%005d". With
    // zeroLedCountDrops the conversion is then given the letter '0', which no case matches, and is
    // dropped without using an argument.
    bool dropped = zeroDrops && *p == '0';
    int32_t width = ReadCount(p, kLimit);
    int32_t precision = -1;
    if (*p == '.') {
      ++p;
      // No flag precedes these digits, so even a plain ".0" counts as zero-led.
      dropped |= zeroDrops && *p == '0';
      precision = ReadCount(p, kLimit);
    }
    char letter = dropped ? '0' : *p;
    // A format that ends inside a conversion has no letter to step over; its zero byte falls to
    // the default case and the loop ends.
    if (*p) ++p;
    const char* literal = p;
    while (*p && *p != '%') ++p;
    size_t literalLen = static_cast<size_t>(p - literal);

    // Holds the longest number, a prefix of up to two bytes with 1024 zeros and the digits, as
    // well as a string of 1024 bytes with its zero.
    char body[1100];  // prefix + digits, or the string argument
    size_t bodyLen = 0;
    size_t prefixLen = 0;
    bool numeric = true;
    switch (letter) {
      case 'd': case 'i': case 'u': case 'x': case 'X': case 'c': {
        int32_t v = 0;
        bool have = next < args.Count() && args.Number(next, &v);
        // Advanced even when the fetch fails, so that later conversions still pair with their own
        // arguments.
        ++next;
        if (!have) continue;  // the argument is used up, nothing of this conversion is printed
        if (letter == 'c') {
          numeric = false;
          // A zero byte would end the text early, so it adds nothing, but the field width is still
          // padded.
          if ((v & 0xFF) != 0) body[bodyLen++] = static_cast<char>(v & 0xFF);
          break;
        }
        uint32_t magnitude = static_cast<uint32_t>(v);
        uint32_t radix = (letter == 'x' || letter == 'X') ? 16 : 10;
        if ((letter == 'd' || letter == 'i') && v < 0) {
          body[prefixLen++] = '-';
          // Unsigned negation also covers INT32_MIN, which prints as 2147483648 after the minus
          // sign.
          magnitude = 0u - magnitude;
        }
        if (alt && radix == 16 && magnitude != 0) {
          body[prefixLen++] = '0';
          body[prefixLen++] = letter;
        }
        char digits[33];
        int n = Digits(digits, magnitude, radix, letter == 'X');
        // As in C, "%.0d" prints no digits for 0.
        if (precision == 0 && magnitude == 0) n = 0;
        bodyLen = prefixLen;
        int64_t zeros = precision > n ? precision - n : 0;
        // Bounds the fill to what body can hold, whatever precision the limit let through.
        if (zeros > 1024) zeros = 1024;
        memset(body + bodyLen, '0', static_cast<size_t>(zeros));
        bodyLen += static_cast<size_t>(zeros);
        memcpy(body + bodyLen, digits, n);
        bodyLen += n;
        break;
      }
      case 's': {
        bool have = next < args.Count() && args.String(next, body, 1025);
        ++next;
        if (!have) continue;
        numeric = false;
        bodyLen = strlen(body);
        // Precision counts bytes; a double-byte character that crosses it is left out whole.
        if (precision >= 0 && static_cast<size_t>(precision) < bodyLen) bodyLen = SjisCutLength(body, bodyLen, precision);
        break;
      }
      default:
        continue;  // an unknown conversion is dropped with its text and uses no argument
    }
    // Left alignment wins over zero padding, and an explicit precision turns zero padding off. The
    // zeros go between prefix and digits: "%05d" of -42 gives "-0042", while "%5.3d" of 7 gives
    // two blanks and "007".
    int64_t pad = width > static_cast<int64_t>(bodyLen) ? width - static_cast<int64_t>(bodyLen) : 0;
    if (left) {
      w.Put(body, bodyLen);
      w.Pad(' ', pad);
    } else if (zero && numeric && precision < 0) {
      w.Put(body, prefixLen);
      w.Pad('0', pad);
      w.Put(body + prefixLen, bodyLen - prefixLen);
    } else {
      w.Pad(' ', pad);
      w.Put(body, bodyLen);
    }
    w.Put(literal, literalLen);
  }
  return w.Finish();
}

// Copies a section of src into out, which must hold room + 1 bytes. start and len count single
// bytes in mode 0, bytes with double-byte characters kept whole in modes 1 and 2, characters in
// mode 256 and lines in mode 512. Another mode gives an empty string. Returns the bytes copied,
// without the zero.
size_t CutScriptString(char* out, size_t room, const char* src, int32_t mode, int32_t start, int32_t len) {
  size_t n = 0;
  const int64_t lo = start;
  // Summed in 64 bits, so a large start cannot wrap. A negative len makes the range empty.
  const int64_t hi = static_cast<int64_t>(start) + len;
  if (mode == 0 || mode == 1 || mode == 2 || mode == 256 || mode == 512) {
    int64_t pos = 0, index = 0, line = 0;
    while (src[pos]) {
      size_t size = 1;
      if (mode != 0 && IsSjisLead(static_cast<uint8_t>(src[pos])) && src[pos + 1]) size = 2;
      bool copy = false;
      switch (mode) {
        case 0: copy = lo <= pos && pos + 1 <= hi; break;
        case 1:
        // A character counts when it lies wholly inside: with start 1 and len 2, double-byte
        // characters at 0 and 2 both fall outside.
        case 2: copy = lo <= pos && pos + static_cast<int64_t>(size) <= hi; break;
        case 256: copy = lo <= index && index + 1 <= hi; break;
        case 512:
          if (src[pos] == '\n') {
            ++line;
            ++pos;
            ++index;
            continue;
          }
          copy = lo <= line && line < hi;
          break;
      }
      // n never exceeds room, so the unsigned subtraction cannot wrap.
      if (copy && room - n >= size) {
        memcpy(out + n, src + pos, size);
        n += size;
      }
      pos += static_cast<int64_t>(size);
      ++index;
    }
  }
  out[n] = '\0';
  return n;
}

// Returns the number of bytes stored, 0 on failure. A byteCount of 0 or less means up to the end
// of the file, and an offset at or past that end stores nothing. The data goes in raw: no zero is
// added, and a last register filled only in part keeps its upper bytes.
int32_t ReadDatIntoRegisters(int64_t reg, int64_t byteCount, const char* file, uint32_t offset) {
  if (!RegisterInRange(reg)) {
    LogBadIndex("RegisterFile", reg, kRegisterCount);
    return 0;
  }
  char path[260] = "";
  uint32_t flags = 0;
  void* data = nullptr;
  uint32_t size = 0;
  if (ResolveDataPath(path, sizeof path, &flags, file, "Dat", 0x1010100)) data = LoadDataFile(path, 1, 1, &size, 0, 0);
  if (!data) {
    DebugLog(0, kLogScript, "Data Load Error:[%s]\n", path[0] ? path : file);
    return 0;
  }
  int64_t rest = offset < size ? static_cast<int64_t>(size) - offset : 0;
  int64_t n = byteCount > 0 && byteCount < rest ? byteCount : rest;
  int64_t room = kRegisterBytes - reg * 4;
  if (n > room) {
    DebugLog(0, kLogScript, "Data load: [%s] cut at the end of the register file\n", file);
    n = room;
  }
  memcpy(RegisterBytes() + reg * 4, static_cast<const uint8_t*>(data) + offset, static_cast<size_t>(n));
  FreeDataFile(data);
  return static_cast<int32_t>(n);
}

namespace {

// One RegCalc cell: a register, a work value of the running Chr, a local of
// the running context, or the operand itself.
struct CalcCell {
  int32_t* cell = nullptr;
  int32_t immediate = 0;
  bool isImmediate = false;
  // A cell that was not found reads as 0, and RegCalcOperation later drops the store to it.
  int32_t Bits() const { return isImmediate ? immediate : (cell ? *cell : 0); }
};

// Turns a kind from the operation word into a cell. The pointer stays null for an unknown kind,
// and for work values when no Chr is running.
CalcCell PickCell(int kind, int32_t n) {
  CalcCell c;
  switch (kind) {
    case 0: c.cell = CheckedAt(RegisterFile, n, "RegisterFile"); break;
    case 1:
      if (VmState.contextChr) c.cell = CheckedAt(VmState.contextChr->work, n, "Chr work values");
      break;
    case 2: c.cell = LocalAt(VmState.contextId, n); break;
    case 3:
      c.isImmediate = true;
      c.immediate = n;
      break;
    default: DebugLog(0, kLogScript, "RegCalc: cell kind %d unknown\n", kind); break;
  }
  return c;
}

}  // namespace

// Bits 0-7 of word hold the operation, 16-19 the source kind, 20 the source float flag and 24-27
// the destination kind. The destination's type decides the arithmetic and the form of the stored
// result. dst and src are cell numbers, except that kind 3 takes the number itself as the value.
void RegCalcOperation(int32_t dst, int32_t src, uint32_t word) {
  const int op = static_cast<int>(word & 0xFF);
  const bool srcFloat = (word >> 20) & 1;
  // The destination's float flag: bit 28 by the field layout, bit 29 in the
  // operation words scripts use (0x20000010 adds an integer register to a
  // float register); either counts.
  const bool dstFloat = (word & 0x30000000u) != 0;
  CalcCell d = PickCell(static_cast<int>((word >> 24) & 0xF), dst);
  CalcCell s = PickCell(static_cast<int>((word >> 16) & 0xF), src);
  // An immediate with a float flag is an integer converted to a float.
  const float uf = srcFloat ? (s.isImmediate ? static_cast<float>(s.immediate) : AsFloat(s.Bits()))
                            : static_cast<float>(s.Bits());
  const int32_t ui = s.Bits();
  int32_t result;
  if (!dstFloat) {
    const int32_t t = d.Bits();
    if (!srcFloat) {
      result = ApplyValueOp(op, t, ui, true);
    } else {
      // Add, subtract, multiply and divide use the source's fraction and truncate only the result:
      // 7 times 0.5 gives 3. The default branch truncates the source first, so the remainder of 7
      // by 2.9 is that of 7 by 2, which is 1.
      const double u = uf;
      switch (op) {
        case ValueOpAdd: result = FloatToInt32(t + u); break;
        case ValueOpSub: result = FloatToInt32(t - u); break;
        case ValueOpMul: result = FloatToInt32(t * u); break;
        case ValueOpDiv: result = FloatToInt32(t / u); break;
        case ValueOpSign: result = SignOf(u); break;
        default: result = ApplyValueOp(op, t, FloatToInt32(u)); break;
      }
    }
  } else {
    // A float cell holds its bits in an int32, so they are reinterpreted rather than converted.
    const float t = d.isImmediate ? static_cast<float>(d.immediate) : AsFloat(d.Bits());
    const float u = uf;
    float r = t;
    switch (op) {
      case ValueOpSet: r = u; break;
      case ValueOpAdd: r = t + u; break;
      case ValueOpSub: r = t - u; break;
      case ValueOpMul: r = t * u; break;
      case ValueOpDiv: r = t / u; break;
      case ValueOpOr:
      case ValueOpAndNot:
      case ValueOpAnd:
      case ValueOpXor:
      // Works on the truncated integers and converts back: 6.7 and 3.2 under ValueOpAnd give 2.0.
      case ValueOpRem: r = static_cast<float>(ApplyValueOp(op, FloatToInt32(t), FloatToInt32(u))); break;
      case ValueOpMul2:
      case ValueOpUDiv: {
        // The integers are taken as unsigned here, so the result is never negative: -1.0 times 1.0
        // under ValueOpMul2 gives 4294967296.0, the float nearest to 2^32 - 1.
        uint32_t a = static_cast<uint32_t>(FloatToInt32(t)), b = static_cast<uint32_t>(FloatToInt32(u));
        bool ok = true;
        uint32_t v = op == ValueOpMul2 ? a * b : DefinedUDiv(a, b, &ok);
        if (!ok) DebugLog(0, kLogScript, "RegCalc: division by zero\n");
        r = static_cast<float>(v);
        break;
      }
      case ValueOpSign: r = static_cast<float>(SignOf(u)); break;
      default: break;
    }
    result = FloatBits(r);
  }
  // An immediate destination has nowhere to store, so its result is discarded.
  if (!d.isImmediate && d.cell) *d.cell = result;
}

// ---- run handlers ----

void RunRegSet(OperandCursor* cursor) {
  int32_t reg = 0;
  cursor = GetNumberParam(cursor, &reg);
  // i is 64 bits wide so that reg + i cannot wrap. An operand without a number form, such as a
  // string, stores 0 and still takes up its register.
  for (int64_t i = 0; cursor->nextOperand < cursor->operandCount; ++i) {
    int32_t v = 0;
    cursor = GetNumberParam(cursor, &v);
    SetRegister(static_cast<int64_t>(reg) + i, v);
  }
}

// Without a text operand the default empty string is stored, which clears the given cells.
void RunRegSetStr(OperandCursor* cursor) {
  int32_t reg = 0, cells = 0;
  char text[1024] = "";
  cursor = GetNumberParam(cursor, &reg);
  cursor = GetNumberParam(cursor, &cells);
  cursor = GetStringParam(cursor, text, sizeof text);
  PackTextIntoRegisters(reg, cells, text);
}

void RunRegSetNum(OperandCursor* cursor) {
  // radix starts at 10 so that a command with fewer operands still prints decimal.
  int32_t reg = 0, cells = 0, fullWidth = 0, width = 0, radix = 10, isSigned = 0, value = 0;
  cursor = GetNumberParam(cursor, &reg);
  cursor = GetNumberParam(cursor, &cells);
  cursor = GetNumberParam(cursor, &fullWidth);
  cursor = GetNumberParam(cursor, &width);
  cursor = GetNumberParam(cursor, &radix);
  cursor = GetNumberParam(cursor, &isSigned);
  cursor = GetNumberParam(cursor, &value);
  // Twice the widest field, for double-byte output, plus the zero.
  char text[2 * kMaxNumberWidth + 2];
  FormatRegNumber(text, sizeof text, fullWidth, width, radix, isSigned, value);
  PackTextIntoRegisters(reg, cells, text);
}

void RunRegLoad(OperandCursor* cursor) {
  int32_t reg = 0, cells = 0;
  char file[260] = "";
  cursor = GetNumberParam(cursor, &reg);
  cursor = GetNumberParam(cursor, &cells);
  cursor = GetStringParam(cursor, file, sizeof file);
  // cells <= 0 reads the whole file, still only up to the end of the registers.
  ReadDatIntoRegisters(reg, cells > 0 ? static_cast<int64_t>(cells) * 4 : 0, file, 0);
}

namespace {

// Leaves the choice between number and string until the conversion letter is known: an integer
// operand 100 prints as "100" under %d, but under %s it names the register where the string
// starts. The words are not copied and must outlive the object.
class RawWordArgs : public FormatArgs {
 public:
  RawWordArgs(const CodeWord* words, int count) : words_(words), count_(count) {}
  int Count() const override { return count_; }
  bool Number(int i, int32_t* out) const override { return OperandWordAsNumber(words_[i], out); }
  bool String(int i, char* out, size_t cap) const override { return OperandWordAsString(words_[i], out, cap); }

 private:
  const CodeWord* words_;
  int count_;
};

}  // namespace

void RunRegPrintf(OperandCursor* cursor) {
  int32_t reg = 0, cells = 0;
  char format[1024] = "";
  cursor = GetNumberParam(cursor, &reg);
  cursor = GetNumberParam(cursor, &cells);
  cursor = GetStringParam(cursor, format, sizeof format);
  // Operands past the sixteenth are not fetched.
  CodeWord args[16] = {};
  int count = 0;
  while (count < 16 && cursor->nextOperand < cursor->operandCount) cursor = GetRawParam(cursor, &args[count++]);
  char text[1024];
  // The text is complete before a register is written, so argument strings may lie in the target
  // registers.
  FormatScriptText(text, sizeof text, format, RawWordArgs(args, count));
  PackTextIntoRegisters(reg, cells, text);
}

namespace {

// The part of [first, first + n) that lies in the register file, as i from
// `begin` to `end`; logs once when anything was cut.
void RegisterSpan(int64_t first, int64_t n, int64_t* begin, int64_t* end, const char* command) {
  *begin = first < 0 ? -first : 0;
  *end = n;
  // A span from -2 with n = 5 leaves i = 2, 3 and 4, registers 0 to 2; one from 4998 leaves i = 0
  // and 1. A start beyond the file makes end 0 or less, so the callers' loops do not run.
  if (first + *end > kRegisterCount) *end = kRegisterCount - first;
  if (*begin > 0 || *end < n) {
    DebugLog(0, kLogScript, "%s: registers %lld to %lld leave the register file\n", command, static_cast<long long>(first),
             static_cast<long long>(first + n - 1));
  }
}

}  // namespace

void RunRegCopy(OperandCursor* cursor) {
  int32_t dst = 0, src = 0, n = 0;
  cursor = GetNumberParam(cursor, &dst);
  cursor = GetNumberParam(cursor, &src);
  cursor = GetNumberParam(cursor, &n);
  // Handled before RegisterSpan, so an empty request logs nothing even at a bad index.
  if (n <= 0) return;
  int64_t begin, end;
  RegisterSpan(dst, n, &begin, &end, "RegCopy");
  bool srcCut = false;
  // One register at a time upwards: an overlapping copy smears on purpose.
  for (int64_t i = begin; i < end; ++i) {
    // Copying 3 registers from 10 to 11 leaves registers 11 to 13 all with the value of 10. A
    // source index outside the file supplies 0 and the copy goes on.
    int64_t s = static_cast<int64_t>(src) + i;
    int32_t v = 0;
    if (RegisterInRange(s)) v = RegisterFile[s];
    else srcCut = true;
    RegisterFile[dst + i] = v;
  }
  if (srcCut) DebugLog(0, kLogScript, "RegCopy: source registers from %d leave the register file\n", static_cast<int>(src));
}

void RunRegFill(OperandCursor* cursor) {
  int32_t reg = 0, n = 0, value = 0;
  cursor = GetNumberParam(cursor, &reg);
  cursor = GetNumberParam(cursor, &n);
  cursor = GetNumberParam(cursor, &value);
  if (n <= 0) return;
  int64_t begin, end;
  RegisterSpan(reg, n, &begin, &end, "RegFill");
  for (int64_t i = begin; i < end; ++i) RegisterFile[reg + i] = value;
}

void RunRegStrLen(OperandCursor* cursor) {
  int32_t result = 0, str = 0;
  cursor = GetNumberParam(cursor, &result);
  cursor = GetNumberParam(cursor, &str);
  // A bad index leaves the result register as it was, without a log line.
  if (!RegisterInRange(result) || !RegisterInRange(str)) return;
  const char* s = reinterpret_cast<const char*>(RegisterBytes() + static_cast<int64_t>(str) * 4);
  // The length is in bytes, so a double-byte character counts 2. Without a zero the scan stops at
  // the end of the register file.
  RegisterFile[result] = static_cast<int32_t>(strnlen(s, static_cast<size_t>(kRegisterBytes - str * 4)));
}

void RunRegStrCut(OperandCursor* cursor) {
  int32_t dst = 0, cells = 0, src = 0, mode = 0, start = 0, len = 0;
  cursor = GetNumberParam(cursor, &dst);
  cursor = GetNumberParam(cursor, &cells);
  cursor = GetNumberParam(cursor, &src);
  cursor = GetNumberParam(cursor, &mode);
  cursor = GetNumberParam(cursor, &start);
  cursor = GetNumberParam(cursor, &len);
  if (!RegisterInRange(dst)) {
    LogBadIndex("RegisterFile", dst, kRegisterCount);
    return;
  }
  // Each buffer can take the whole register file and a zero, about 20 KB, and being static stays
  // off the stack. Calls share them, so two must not overlap.
  static char source[kRegisterBytes + 1];
  static char part[kRegisterBytes + 1];
  // Copied out first, so that the destination may overlap the source.
  ReadPackedString(src, source, sizeof source);
  int64_t usable = cells > 0 ? LimitCells(dst, cells, "RegStrCut") : 0;
  // One byte is kept for the zero: 2 cells give room for 7 bytes. With cells at 0 or less the room
  // is 0, and the copy below still writes a zero into the first byte of dst.
  size_t room = usable > 0 ? static_cast<size_t>(usable * 4 - 1) : 0;
  size_t n = CutScriptString(part, room, source, mode, start, len);
  // Writes just the text and its zero. Unlike PackTextIntoRegisters it leaves the rest of the
  // cells as they were.
  memcpy(RegisterBytes() + static_cast<int64_t>(dst) * 4, part, n + 1);
}

// dst and src arrive as cell numbers, so an operand given as a register supplies its value and
// picks the cell indirectly.
void RunRegCalc(OperandCursor* cursor) {
  int32_t dst = 0, src = 0, word = 0;
  cursor = GetNumberParam(cursor, &dst);
  cursor = GetNumberParam(cursor, &src);
  cursor = GetNumberParam(cursor, &word);
  RegCalcOperation(dst, src, static_cast<uint32_t>(word));
}
