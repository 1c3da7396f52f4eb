#!/usr/bin/env python3
"""Checks that the platform seam is held by the compiler: a small source
compiled as an engine source outside src/platform/ and src/resources/ (with
the same command line, forced header and include folders) fails for each OS
file, clock, sleep and environment call and each library header that only
the platform layer may use, while a control that uses what the rest of the
engine may (threads, locks, bounded waits) compiles.

Usage: check-seam.py BUILD_DIR   (a configured build folder with compile_commands.json)
Exits 0 when every case behaves, 1 otherwise.
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys
import tempfile

# name: (source, text the compiler's message must hold)
FORBIDDEN = {
    "fopen": ('#include <cstdio>\nvoid f() { std::fclose(fopen("x", "rb")); }\n', "poisoned"),
    "open": ('#include <fcntl.h>\nint f() { return open("x", O_RDONLY); }\n', "poisoned"),
    "stat": ('#include <sys/stat.h>\nint f() { struct stat s; return stat("x", &s); }\n', "poisoned"),
    "rename": ('#include <cstdio>\nint f() { return std::rename("a", "b"); }\n', "poisoned"),
    "remove": ('#include <cstdio>\nint f() { return std::remove("a"); }\n', "poisoned"),
    "unlink": ('#include <unistd.h>\nint f() { return unlink("a"); }\n', "poisoned"),
    "opendir": ('#include <dirent.h>\nvoid* f() { return opendir("."); }\n', "poisoned"),
    "fstream": ('#include <fstream>\nvoid f() { std::fstream s("x"); }\n', "poisoned"),
    "ifstream": ('#include <fstream>\nvoid f() { std::ifstream s("x"); }\n', "poisoned"),
    "ofstream": ('#include <fstream>\nvoid f() { std::ofstream s("x"); }\n', "poisoned"),
    "filesystem": ('#include <filesystem>\nbool f() { return std::filesystem::exists("x"); }\n', "poisoned"),
    "getenv": ('#include <cstdlib>\nconst char* f() { return std::getenv("HOME"); }\n', "poisoned"),
    "system": ('#include <cstdlib>\nint f() { return std::system("true"); }\n', "poisoned"),
    "time": ('#include <ctime>\nlong f() { return static_cast<long>(std::time(nullptr)); }\n', "poisoned"),
    "clock_gettime": ('#include <ctime>\nint f() { timespec t; return clock_gettime(CLOCK_MONOTONIC, &t); }\n',
                      "poisoned"),
    "system_clock": ("#include <chrono>\nauto f() { return std::chrono::system_clock::now(); }\n", "poisoned"),
    "steady_clock": ("#include <chrono>\nauto f() { return std::chrono::steady_clock::now(); }\n", "poisoned"),
    "high_resolution_clock": ("#include <chrono>\nauto f() { return std::chrono::high_resolution_clock::now(); }\n",
                              "poisoned"),
    "sleep_for": ("#include <thread>\nvoid f() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }\n",
                  "poisoned"),
    "sleep_until": ("#include <thread>\nvoid f(std::chrono::sys_seconds t) { std::this_thread::sleep_until(t); }\n",
                    "poisoned"),
    "usleep": ("#include <unistd.h>\nint f() { return usleep(1); }\n", "poisoned"),
    # The libraries are linked to the platform layer alone, so their include
    # folders are not on an engine source's command line. (Headers in the
    # system's own folders, such as FFmpeg's, are kept out by
    # check-includes.py.)
    "SDL": ("#include <SDL.h>\nint f() { return SDL_Init(0); }\n", "SDL.h: No such file"),
    "FreeType": ("#include <ft2build.h>\n", "ft2build.h: No such file"),
}

CONTROL = """#include <zlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>
// What the rest of the engine may use: a worker thread, a lock, a wait with a
// bound, containers, zlib.
int f() {
  std::mutex m;
  std::condition_variable cv;
  std::atomic<int> n{0};
  std::thread t([&] { std::lock_guard<std::mutex> l(m); n = 1; cv.notify_one(); });
  {
    std::unique_lock<std::mutex> l(m);
    cv.wait_for(l, std::chrono::milliseconds(50), [&] { return n.load() == 1; });
  }
  t.join();
  std::vector<int> v{1, 2, 3};
  std::list<int> l{4};
  std::ostringstream s;
  s << crc32(0, nullptr, 0);
  return n + static_cast<int>(v.size() + l.size() + s.str().size());
}
"""

PROBE_SOURCE = "src/script/vm.cpp"  # an engine source outside the seam


def probe_command(build_dir):
    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        entries = json.load(f)
    for e in entries:
        if e["file"].replace(os.sep, "/").endswith(PROBE_SOURCE):
            args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
            return e["directory"], args, e["file"]
    raise SystemExit(f"check-seam: {PROBE_SOURCE} is not in {build_dir}/compile_commands.json")


def compile_case(directory, args, original, source, scratch):
    path = os.path.join(scratch, "probe.cpp")
    with open(path, "w") as f:
        f.write(source)
    cmd, skip = [], False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD") or a == original:
            continue
        cmd.append(a)
    cmd += ["-fsyntax-only", path]
    r = subprocess.run(cmd, cwd=directory, capture_output=True, text=True)
    return r.returncode, r.stderr


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    directory, args, original = probe_command(argv[1])
    if not any("no_os_calls.h" in a for a in args):
        print(f"check-seam: {PROBE_SOURCE} is not compiled with the forced header")
        return 1
    cases = dict(FORBIDDEN)
    cases["control"] = (CONTROL, None)
    failed = []
    with tempfile.TemporaryDirectory() as scratch:
        def run(item):
            name, (source, expected) = item
            folder = os.path.join(scratch, name)
            os.makedirs(folder)
            return name, expected, compile_case(directory, args, original, source, folder)

        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
            for name, expected, (rc, err) in pool.map(run, sorted(cases.items())):
                if expected is None:
                    if rc != 0:
                        failed.append(f"control: does not compile outside the seam:\n{err}")
                elif rc == 0:
                    failed.append(f"{name}: compiles outside the seam")
                elif expected not in err:
                    failed.append(f"{name}: fails for another reason than expected ({expected}):\n{err}")
    for f in failed:
        print("check-seam:", f)
    if failed:
        return 1
    print(f"check-seam: {len(FORBIDDEN)} forbidden uses refused, the control compiles")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
