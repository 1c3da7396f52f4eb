// The skip hot keys run on the engine's words: the step reads the message
// windows' hide words and key settings, so it sits apart from the mode word
// that the text layer tests.
#include "progress/skip_keys.h"

#include "progress/skip.h"
#include "script/registers.h"
#include "text/message_keys.h"
#include "text/text_view.h"

namespace {
constexpr uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
}  // namespace

void RunSkipHotKeys(uint32_t held, uint32_t released, uint32_t realHeld) {
  SkipHotKeyInputs in;
  in.skipFlags = U(SkipFlags);
  in.keyEnable = MessageKeyEnable;
  in.keyConfig = MessageKeyConfig;
  in.held = held;
  in.released = released;
  in.realHeld = realHeld;
  in.blocked = (MessageHideState & 0xFF) != 0 || (CursorHideWord & 0xFF0000) != 0;
  in.lockRegister = GetRegister(kSkipHoldRegister);
  SkipFlags = static_cast<int32_t>(SkipHotKeyStep(in));
}
