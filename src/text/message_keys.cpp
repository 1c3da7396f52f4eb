/*
 * Holds the message-key record, checks at compile time that its initial configuration equals the
 * default table, and resets it.
 */
#include "text/message_keys.h"

#include "base/reset.h"

MessageKeyState MessageKeys;

namespace {
constexpr bool StartsWithTheDefaults() {
  MessageKeyState s{};
  for (int i = 0; i < kMessageKeyCount; ++i)
    if (s.MessageKeyConfig[i] != kMessageKeyDefaults[i]) return false;
  return true;
}
static_assert(StartsWithTheDefaults());
}  // namespace

void ResetMessageKeys() { ResetRecord(MessageKeys); }
