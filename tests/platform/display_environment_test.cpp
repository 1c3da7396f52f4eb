// The settings the platform makes for the display's libraries before the
// video starts: the session bus is declared absent only where none can be
// had, and never over one the system gives.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <optional>
#include <string>

#include "platform/window_system.h"

namespace {

namespace fs = std::filesystem;

// Sets (or unsets) a variable for the test and puts it back after.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string Bus() {
  const char* v = getenv("DBUS_SESSION_BUS_ADDRESS");
  return v ? v : "(unset)";
}

TEST(DisplayEnvironment, TheBusIsDeclaredAbsentOnlyWhereNoneCanBeHad) {
  const fs::path dir = fs::temp_directory_path() / ("display-env-" + std::to_string(getpid()));
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "run");
  EnvVar path("PATH", (dir / "bin").c_str());
  EnvVar runtime("XDG_RUNTIME_DIR", (dir / "run").c_str());
  EnvVar cache("XCOMPOSECACHE", "kept");  // the compose cache is not this test's

  {
    // A bus address the system gives is used as it is.
    EnvVar bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/somewhere");
    PlatformPrepareDisplayEnvironment();
    EXPECT_EQ(Bus(), "unix:path=/somewhere");
  }
  {
    // A launcher on the path can start one: left to the bus library.
    EnvVar bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    const fs::path launcher = dir / "bin" / "dbus-launch";
    std::ofstream(launcher) << "#!/bin/sh\n";
    fs::permissions(launcher, fs::perms::owner_all);
    PlatformPrepareDisplayEnvironment();
    EXPECT_EQ(Bus(), "(unset)");
    fs::remove(launcher);
  }
  {
    // The user's runtime bus is the bus library's own default.
    EnvVar bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string socketPath = (dir / "run" / "bus").string();
    ASSERT_LT(socketPath.size(), sizeof a.sun_path);
    std::strcpy(a.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    PlatformPrepareDisplayEnvironment();
    EXPECT_EQ(Bus(), "(unset)");
    close(s);
    fs::remove(socketPath);
  }
  if (access("/usr/bin/dbus-launch", X_OK) != 0) {
    // Nothing to connect to and nothing to start one with.
    EnvVar bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    PlatformPrepareDisplayEnvironment();
    EXPECT_EQ(Bus(), "unix:path=/dev/null");
  }
  EXPECT_STREQ(getenv("XCOMPOSECACHE"), "kept");
  fs::remove_all(dir);
}

}  // namespace
