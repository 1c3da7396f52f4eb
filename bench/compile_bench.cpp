// Compile speed of the script compiler on a large generated source (MB/s of
// source text), and the image loader's decode of the result.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "script/compiler.h"
#include "script/script_slots.h"

namespace {

// A source with the mix of a real game script: labels, assignments with
// folded and run-time expressions, commands with strings, message blocks
// with escapes, and structured blocks.
std::string GeneratedSource(size_t minBytes) {
  std::string s;
  s.reserve(minBytes + 1024);
  for (int i = 0; s.size() < minBytes; ++i) {
    const std::string n = std::to_string(i);
    s += ":scene_" + n + "\n";
    s += "@";
    s += std::to_string(i % 2000);
    s += " = @";
    s += std::to_string((i + 7) % 2000);
    s += " * 3 + (" + n + " << 2) - 0x1F\n";
    s += "@@";
    s += std::to_string(i % 64);
    s += " = %Random(6) + 1\n";
    s += "LoadPic 1, \"bg\\\\scene" + n + ".png\"\n";
    s += "CMake 10, 1, 0, 0\nCPos 10, 100, 200\nCShow 10, 1\n";
    s += "If2 @";
    s += std::to_string(i % 100);
    s += " == " + n + "\n";
    s += "  {0 \\Name(1, \"Hero\")Line " + n + " of the story goes on\\p\n  and continues here.\\n}\n";
    s += "Else\n  Switch @5\n  Case 1\n    Wait 10\n  Case 2\n    Call \"scene_" + n + "\"\n  EndSwitch\nEndIf\n";
    s += "Loop 3, \"scene_" + n + "\"  // a comment\n";
  }
  return s;
}

const std::string& Source() {
  static const std::string source = GeneratedSource(4u << 20);
  return source;
}

void BM_CompileScript(benchmark::State& state) {
  const std::string& source = Source();
  for (auto _ : state) {
    const int ok = CompileScript(0, source.data(), source.size());
    benchmark::DoNotOptimize(ok);
    if (!ok || CompilerResult().errorCount != 0) state.SkipWithError("the generated source does not compile cleanly");
    ResetScriptCompiler();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_CompileScript)->Unit(benchmark::kMillisecond);

void BM_DecodeImage(benchmark::State& state) {
  const std::string& source = Source();
  CompileScript(0, source.data(), source.size());
  const std::vector<uint8_t> image = BuildScriptImage(CompilerResult());
  ResetScriptCompiler();
  for (auto _ : state) {
    ScriptSlot slot{};
    benchmark::DoNotOptimize(DecodeScriptImage(image.data(), image.size(), &slot));
    FreeNameHash(&slot.labelHash);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_DecodeImage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
