// The message layer's blocks of a stored page state: the windows, the hide
// block and the name-plate styles. The first byte picks the block, the rest
// is the block. A block is taken only when it passes the check, and a taken
// block is written back byte for byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text/message_state.h"
#include "text/text_view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 40000) return 0;
  const uint8_t* in = data + 1;
  const size_t n = size - 1;
  ResetTextView();
  std::vector<uint8_t> out;
  int checked = 0, read = 0;
  switch (data[0] % 3) {
    case 0:
      checked = CheckMessageWindowState(in, n);
      read = ReadMessageWindowState(in, n);
      if (read) out.resize(kMessageWindowStateSize), WriteMessageWindowState(out.data());
      break;
    case 1:
      checked = CheckHideState(in, n);
      read = ReadHideState(in, n);
      if (read) out.resize(kHideStateSize), WriteHideState(out.data());
      break;
    default:
      checked = CheckNamePlateState(in, n);
      read = ReadNamePlateState(in, n);
      if (read) out.resize(kNamePlateStateSize), WriteNamePlateState(out.data());
      break;
  }
  if (checked != read) abort();
  if (read && (out.size() != n || std::memcmp(out.data(), in, n) != 0)) abort();
  // A refused block leaves the windows as they were (all free).
  if (!read && MessageWindowTable[0].windowId != 0) abort();
  return 0;
}
