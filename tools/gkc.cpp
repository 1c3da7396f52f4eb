// gkc FILE.gks [-o FILE.gkx]: compiles one script source with the engine's
// own compiler, prints the compiler's errors ("FILE:LINE: what [the line]"),
// and exits with 1 when there were any. The image is written (atomically) unless the compile
// failed outright; without -o it goes beside the source as FILE.gkx.
// Exit status 2, with one line on standard error: bad arguments, a source
// that cannot be read (a folder, a missing file) or an image that cannot
// be written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/text.h"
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
    const int error = errno;  // the reason, not the clean-up's
    unlink(tmp.c_str());
    errno = error;
    return false;
  }
  return true;
}

// The whole regular file at path; false with *why set otherwise.
bool ReadSource(const std::string& path, std::string* out, std::string* why) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    *why = strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *why = strerror(errno);
    close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *why = S_ISDIR(st.st_mode) ? "a folder, not a script source" : "not a regular file";
    close(fd);
    return false;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      *why = strerror(errno);
      close(fd);
      return false;
    }
    out->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

int Run(int argc, char** argv) {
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

  std::string source, why;
  if (!ReadSource(input, &source, &why)) {
    fprintf(stderr, "gkc: %s: cannot be read (%s)\n", input.c_str(), why.c_str());
    return 2;
  }

  const int ok = CompileScript(0, source.data(), source.size());
  const CompilerOutput& result = CompilerResult();
  const int errors = result.errorCount;
  // Each error as "FILE:LINE: what [the line]", the line's text for a terminal.
  for (CompileError e : result.errors) {
    e.text = SjisToUtf8(e.text);
    fprintf(stderr, "%s\n", FormatCompileError(input, e).c_str());
  }
  if (ok) {
    if (!WriteAtomically(output, BuildScriptImage(result))) {
      fprintf(stderr, "gkc: %s: cannot be written (%s)\n", output.c_str(), strerror(errno));
      ResetScriptCompiler();
      return 2;
    }
  } else {
    fprintf(stderr, "gkc: %s: compile failed, nothing written\n", input.c_str());
  }
  ResetScriptCompiler();
  return errors > 0 || !ok ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    fprintf(stderr, "gkc: %s\n", e.what());
  } catch (...) {
    fprintf(stderr, "gkc: stopped by an unexpected error\n");
  }
  return 2;
}
