// FPK archives and the mount table.
#pragma once
#include <cstdint>

inline constexpr int kMountRows = 64;

// Mounts the archive file (relative to the program folder) into firstRow and
// its nested archives into the rows after it. Returns the rows used, 0 on failure.
int MountArchive(const char* path, int firstRow);
void UnmountArchive(int row);
void UnmountAllArchives();

// Mounts the start-up archives in their override order; returns the rows used.
int MountStartupArchives();
