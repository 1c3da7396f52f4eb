// Path helpers on Windows names (Shift-JIS aware: 0x5C can be a trail byte).
#pragma once

// Last separator ('.', ':' or '\') that a non-separator follows, scanning
// [start, end) and stopping at a NUL; runs of separators count as one and
// give their last byte. start when there is none.
const char* FindLastSeparator(const char* end, const char* start);
// Position of the extension without its dot, or the terminator.
const char* FindPathExtension(const char* path);
// True when the path's extension is ext (given in lower case), without
// regard to ASCII case.
bool HasPathExtension(const char* path, const char* ext);
// Position just after the last '\' or ':', or the path itself.
const char* FindFileNamePart(const char* path);
// Makes sure every folder of the path's folder part exists, creating what is
// missing (the part after the last '\' is a file name). 1 or 0.
int CreateDirectoryChain(const char* path);
