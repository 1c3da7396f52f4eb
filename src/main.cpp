// Linux entry point: runs WinMain's counterpart and maps its exit code.
#include "shell/startup.h"

int main(int argc, char** argv) {
  int code = WinMain(nullptr, nullptr, nullptr, 1);
  return ExitStatusFromCode(code);
}
