// lock_as_user UID TMPDIR
// Becomes user UID (group UID too; the caller is root), forgets
// XDG_RUNTIME_DIR, takes the engine's single-instance lock with TMPDIR as
// the temporary folder and reports one line on standard output:
// "taken PATH", "held PATH" or "failed WHY". It keeps the lock until its
// standard input ends.
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const uid_t uid = static_cast<uid_t>(std::strtoul(argv[1], nullptr, 10));
  if (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(uid)) != 0 || setuid(uid) != 0) return 3;
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", argv[2], 1);
  const PlatformLockResult lock = PlatformAcquireInstanceLock(kInstanceName);
  const char* state = lock.state == PlatformLockState::Taken  ? "taken"
                      : lock.state == PlatformLockState::Held ? "held"
                                                              : "failed";
  std::printf("%s %s\n", state, lock.taken() || lock.state == PlatformLockState::Held ? lock.path.c_str() : lock.why.c_str());
  std::fflush(stdout);
  char byte;
  while (read(0, &byte, 1) > 0) {
  }
  PlatformReleaseInstanceLock();
  return 0;
}
