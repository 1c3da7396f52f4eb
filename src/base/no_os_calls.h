// Forced into every engine source outside the platform layer and the
// data-file layer: the rest of the engine reaches files, clocks and the
// environment only through those two, so these names are made errors here.
#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>
// The C form too: the SIMD intrinsics headers include it after this one.
#include <stdlib.h>

#pragma GCC poison fopen freopen fdopen popen getenv secure_getenv setenv putenv system
#pragma GCC poison time clock_gettime gettimeofday localtime gmtime
#pragma GCC poison opendir readdir mkdir rmdir unlink chdir getcwd
#pragma GCC poison sleep usleep nanosleep
