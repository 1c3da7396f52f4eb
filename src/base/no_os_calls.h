// Forced into every engine source outside the platform layer and the
// data-file layer: the rest of the engine reaches files, clocks, sleeping and
// the environment only through those two, so these names are made errors
// here (scripts/check-seam.py holds a case for each).
//
// The standard, system and library headers whose own text uses the names
// are included first, so that their guards skip them when a source includes
// them later (a header that trips a poisoned name belongs in this list).
// What they hand out is only what the engine may use: threads, locks,
// condition variables and futures (with waits bounded by a duration),
// atomics, containers, zlib; their clocks and sleeps are poisoned below.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <iomanip>
#include <iosfwd>
#include <list>
#include <locale>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// Files and folders.
#pragma GCC poison fopen freopen fdopen popen tmpfile tmpnam mkstemp
#pragma GCC poison open openat creat stat lstat fstatat access rename renameat remove truncate
#pragma GCC poison opendir readdir mkdir rmdir unlink chdir getcwd realpath
#pragma GCC poison fstream ifstream ofstream wfstream wifstream wofstream filebuf wfilebuf
#pragma GCC poison basic_fstream basic_ifstream basic_ofstream basic_filebuf filesystem
// The environment and other programs.
#pragma GCC poison getenv secure_getenv setenv putenv system
// Clocks.
#pragma GCC poison time clock_gettime gettimeofday localtime gmtime timespec_get
#pragma GCC poison system_clock steady_clock high_resolution_clock utc_clock tai_clock gps_clock file_clock
// Sleeping.
#pragma GCC poison sleep usleep nanosleep clock_nanosleep sleep_for sleep_until
