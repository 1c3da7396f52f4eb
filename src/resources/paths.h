// Path helpers on Windows names (Shift-JIS aware: 0x5C can be a trail byte).
#pragma once

// Position just after the last '.' of the last component, or the terminator.
const char* FindPathExtension(const char* path);
// Position just after the last '\' or ':', or the path itself.
const char* FindFileNamePart(const char* path);
// Creates every folder of the path's folder part. 1 or 0.
int CreateDirectoryChain(const char* path);
