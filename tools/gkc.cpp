// gkc FILE.gks [-o FILE.gkx]: compiles one script source with the engine's
// own compiler, prints the compiler's errors ("FILE:LINE: what [the line]"),
// and exits with 1 when there were any. The image is written (atomically)
// unless the compile failed outright; without -o it goes beside the source
// as FILE.gkx. A source that reads as UTF-8 text gets a
// warning. Exit status 2, with one line on standard error: bad arguments, a
// source that cannot be read (a folder, a missing file) or an image that
// cannot be written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "platform/text.h"
#include "script/compiler.h"
#include "script/script_slots.h"
#include "tool_help.h"

namespace {

constexpr char kHelp[] =
    "usage: gkc FILE.gks [-o FILE.gkx]\n"
    "Compiles one script source with the engine's own compiler and writes its\n"
    "compiled image. Sources are Shift-JIS (code page 932) text.\n"
    "\n"
    "  -o FILE.gkx   where the image goes (default: beside the source, as\n"
    "                FILE.gkx); the engine reads a game's images from its ScrBin\n"
    "                folder, and compiles Script/FILE.gks itself when there is none\n"
    "  -h, --help    this text\n"
    "\n"
    "Each error goes to standard error after the file and line it is about\n"
    "(FILE:LINE: ...). A source that reads as UTF-8 text with characters beyond\n"
    "ASCII gets a warning: the engine would show those as other characters.\n"
    "Exit status: 0 compiled; 1 with errors (the image is still written unless\n"
    "the compile failed outright); 2 bad arguments, a source that cannot be read\n"
    "or an image that cannot be written.\n";

int Usage() {
  fprintf(stderr, "usage: gkc FILE.gks [-o FILE.gkx] (gkc --help says more)\n");
  return 2;
}

// Where each line of the source starts, as the compiler reads lines: "\r\n",
// "\r" and "\n" each end one.
std::vector<size_t> LineStarts(const std::string& text) {
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\r' || text[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

// The line (from 1) that holds the byte at offset.
int LineAt(const std::vector<size_t>& starts, size_t offset) {
  return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin());
}

// True when the text is valid UTF-8 and holds a character beyond ASCII;
// *first is then the offset of the first such byte. A Shift-JIS text with
// kana or kanji is almost never valid UTF-8 (its lead bytes 0x81 to 0x9F are
// UTF-8 continuation bytes), while UTF-8 Japanese often reads as valid
// Shift-JIS by chance, so this is the test that tells them apart.
bool ReadsAsUtf8(const std::string& text, size_t* first) {
  bool beyondAscii = false;
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const uint8_t c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int more;
    uint8_t low = 0x80, high = 0xBF;  // the bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) low = 0xA0;   // no overlong forms
      if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
      return false;
    }
    if (i + static_cast<size_t>(more) >= n) return false;
    for (int k = 1; k <= more; ++k) {
      const uint8_t t = p[i + k];
      if (k == 1 ? (t < low || t > high) : (t < 0x80 || t > 0xBF)) return false;
    }
    if (!beyondAscii) *first = i;
    beyondAscii = true;
    i += static_cast<size_t>(more) + 1;
  }
  return beyondAscii;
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
  if (AsksForHelp(argc, argv)) return PrintHelp(kHelp);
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

  const std::vector<size_t> starts = LineStarts(source);
  size_t firstUtf8 = 0;
  const bool utf8 = ReadsAsUtf8(source, &firstUtf8);
  if (utf8) {
    fprintf(stderr,
            "%s:%d: warning: this source reads as UTF-8 text, but scripts are Shift-JIS (code page 932): "
            "its characters beyond ASCII would show as other characters (iconv -f UTF-8 -t CP932 converts it)\n",
            input.c_str(), LineAt(starts, firstUtf8));
  }
  const int ok = CompileScript(0, source.data(), source.size());
  const CompilerOutput& result = CompilerResult();
  const int errors = result.errorCount;
  // Each error as "FILE:LINE: what [the line]", the line's text for a terminal.
  for (CompileError e : result.errors) {
    if (!utf8) e.text = SjisToUtf8(e.text);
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
