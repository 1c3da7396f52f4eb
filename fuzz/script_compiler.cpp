// Compiles the input as script source. Whatever the text, the compiler must
// not crash, must leave the parameter stack empty, and a compile it accepts
// must give an image that the loader accepts.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "script/compiler.h"
#include "script/script_slots.h"
#include "script/vm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The text in a block of its own size, so reads past it trap.
  std::vector<char> source(data, data + size);
  const int ok = CompileScript(0, source.data(), source.size());
  if (ParameterStack.count != 0) abort();
  if (ok) {
    const std::vector<uint8_t> image = BuildScriptImage(CompilerResult());
    if (ValidateScriptImage(image.data(), image.size()) != 1) abort();
  }
  ResetScriptCompiler();
  return 0;
}
