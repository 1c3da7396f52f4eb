// Running the gkrun tool on a game folder from a test: its exit status,
// standard output and standard error, and the registers it printed.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

struct ToolRun {
  int status = -1;
  std::string out, err;
};

inline ToolRun RunGkrun(const std::filesystem::path& dir, const std::string& args) {
  ToolRun r;
  const std::string tool = std::string(TOOLS_BIN_DIR) + "/gkrun";
  const std::filesystem::path err = dir.string() + ".err";
  const std::string cmd = "'" + tool + "' '" + dir.string() + "' " + args + " 2>'" + err.string() + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) r.out += buf;
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::ifstream in(err, std::ios::binary);
  r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::filesystem::remove(err);
  return r;
}

inline bool GkrunBuilt() { return std::filesystem::exists(std::string(TOOLS_BIN_DIR) + "/gkrun"); }

// Other tests leave the process in game folders they have removed; a run
// starts from one that exists (every path it uses is absolute).
inline void StartInAFolderThatExists() { std::filesystem::current_path(std::filesystem::temp_directory_path()); }

// The value of "reg N = V" in gkrun's output, -999 when it is not there.
inline int RegisterOf(const std::string& out, int reg) {
  const std::string key = "reg " + std::to_string(reg) + " = ";
  size_t at = out.find(key);
  return at == std::string::npos ? -999 : std::stoi(out.substr(at + key.size()));
}
