#include "shell/ime.h"

ImeRequestState ImeRequests;
int32_t TextEntryChanged = 0;

namespace {
bool g_attached = false;
bool g_textInputOn = false;
}  // namespace

void AttachImeContext() {
  g_attached = true;
  g_textInputOn = false;
  PlatformEnableTextInput(false);
}

void ReleaseImeContext() {
  if (g_attached && g_textInputOn) PlatformEnableTextInput(false);
  g_attached = false;
  g_textInputOn = false;
}

void ResetImeRequests() { ImeRequests = {0, 0, 0, 0, 0, 200}; }

void SyncImeState() {
  if (!g_attached) return;
  bool want = ImeRequests.enable != 0 && ImeRequests.open != 0;
  if (want != g_textInputOn) {
    g_textInputOn = want;
    PlatformEnableTextInput(want);
  }
}

int FilterImeMessage(const PlatformEvent&) { return 0; }
