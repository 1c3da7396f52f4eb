#include "shell/ime.h"

#include "shell/shell_state.h"

ImeRequestState& ImeRequests = Shell.ime.ImeRequests;
int32_t& TextEntryChanged = Shell.ime.TextEntryChanged;

namespace {
ImeState& Ime = Shell.ime;
}  // namespace

void AttachImeContext() {
  Ime.attached = true;
  Ime.textInputOn = false;
  PlatformEnableTextInput(false);
}

void ReleaseImeContext() {
  if (Ime.attached && Ime.textInputOn) PlatformEnableTextInput(false);
  Ime.attached = false;
  Ime.textInputOn = false;
}

void ResetImeRequests() { ImeRequests = ImeState{}.ImeRequests; }

void SyncImeState() {
  if (!Ime.attached) return;
  bool want = ImeRequests.enableRequest != 0 && ImeRequests.openRequest != 0;
  if (want != Ime.textInputOn) {
    Ime.textInputOn = want;
    PlatformEnableTextInput(want);
  }
}

int FilterImeMessage(const PlatformEvent&) { return 0; }
