#include "sound/sound.h"

int32_t SoundLayerReady = 0;

int DSLcreate(uint32_t) { return 0; }
void DSLrelease() {}
void InitStreamLibrary() {}
void ShutdownStreamLibrary() {}
void RefreshStreamLibrary() {}
int LoadSoundFile(const char*, int32_t) { return 0; }
int PlaySystemVoice(int32_t, int32_t, int32_t) { return 0; }
int IsSystemVoiceBusy(int32_t) { return 0; }
