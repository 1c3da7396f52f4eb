// gkc FILE.gks [-o FILE.gkx]: compiles one script source with the engine's
// own compiler, prints the compiler's error lines, and exits with 1 when
// there were any. The image is written (atomically) unless the compile
// failed outright; without -o it goes beside the source as FILE.gkx.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "script/compiler.h"
#include "script/script_slots.h"

namespace {

int Usage() {
  fprintf(stderr, "usage: gkc FILE.gks [-o FILE.gkx]\n");
  return 2;
}

std::string DefaultOutput(const std::string& in) {
  const size_t slash = in.find_last_of('/');
  const size_t dot = in.find_last_of('.');
  const std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? in.substr(0, dot) : in;
  return stem + ".gkx";
}

// Temporary file beside the target, flushed, then renamed over it.
bool WriteAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string tmp = path + ".tmp" + std::to_string(getpid());
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = done == bytes.size() && fsync(fd) == 0;
  if (close(fd) != 0 || !ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-o") == 0) {
      if (i + 1 >= argc || !output.empty()) return Usage();
      output = argv[++i];
    } else if (input.empty() && argv[i][0] != '-') {
      input = argv[i];
    } else {
      return Usage();
    }
  }
  if (input.empty()) return Usage();
  if (output.empty()) output = DefaultOutput(input);

  std::ifstream in(input, std::ios::binary);
  if (!in) {
    fprintf(stderr, "gkc: cannot read %s\n", input.c_str());
    return 1;
  }
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  SetDebugLogSink([](uint32_t, const std::string& line) { fputs(line.c_str(), stderr); });
  const int ok = CompileScript(0, source.data(), source.size());
  const CompilerOutput& result = CompilerResult();
  const int errors = result.errorCount;
  if (ok) {
    if (!WriteAtomically(output, BuildScriptImage(result))) {
      fprintf(stderr, "gkc: cannot write %s\n", output.c_str());
      return 1;
    }
  } else {
    fprintf(stderr, "gkc: %s: compile failed, nothing written\n", input.c_str());
  }
  ResetScriptCompiler();
  SetDebugLogSink(nullptr);
  return errors > 0 || !ok ? 1 : 0;
}
