// The user's own folder and the locks in it: one game at a time per user,
// one run at a time per game folder, nothing followed through a link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "shell/startup.h"
#include "shell_fixture.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

// Sets (or, with nullopt, removes) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string UserTempName(const std::string& tmp) { return tmp + "/vorlane-" + std::to_string(geteuid()); }

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class UserFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTempFolder();
    ASSERT_FALSE(root_.empty());
    tmp_ = root_ + "/tmp";
    fs::create_directory(tmp_);
  }
  void TearDown() override {
    PlatformReleaseInstanceLock();
    PlatformReleaseFolderLock();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // The folder chosen, or "" with the reason in *why.
  std::string Chosen(std::string* why) {
    std::string path;
    const int fd = PlatformOpenUserFolder(std::string(), &path, why);
    if (fd < 0) return std::string();
    close(fd);
    return path;
  }
  std::string root_, tmp_;
};

TEST_F(UserFolderTest, TheRuntimeFolderElseOneNamedWithTheUserIdInTheTemporaryFolder) {
  const std::string own = root_ + "/run";
  fs::create_directory(own);
  chmod(own.c_str(), 0700);
  const std::string open = root_ + "/open";
  fs::create_directory(open);
  chmod(open.c_str(), 0777);
  struct Case {
    std::optional<std::string> runtime;
    std::string expected;
  } const cases[] = {
      {own, own},
      {std::nullopt, UserTempName(tmp_)},
      {std::string(""), UserTempName(tmp_)},
      {std::string("run"), UserTempName(tmp_)},  // relative: not a runtime folder
      {open, UserTempName(tmp_)},                // others may write there
      {root_ + "/missing", UserTempName(tmp_)},
  };
  ScopedEnv tmpdir("TMPDIR", tmp_);
  for (const Case& c : cases) {
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
    std::string why;
    EXPECT_EQ(Chosen(&why), c.expected) << (c.runtime ? *c.runtime : "(unset)") << ": " << why;
  }
  EXPECT_EQ(ModeOf(UserTempName(tmp_)), 0700u);
}

TEST_F(UserFolderTest, AFolderInTheTemporaryFolderMustBeTheUsersOwnAndNoLink) {
  ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv tmpdir("TMPDIR", tmp_);
  const std::string mine = UserTempName(tmp_);
  const std::string elsewhere = root_ + "/elsewhere";
  fs::create_directory(elsewhere);
  std::string why;

  // A link in its place (even to a folder of ours) is refused, and the lock
  // makes nothing at the link's target.
  fs::create_directory_symlink(elsewhere, mine);
  EXPECT_EQ(Chosen(&why), "");
  EXPECT_NE(why.find("is a link"), std::string::npos) << why;
  const PlatformLockResult lock = PlatformAcquireInstanceLock(kInstanceName);
  EXPECT_EQ(lock.state, PlatformLockState::Failed);
  EXPECT_NE(lock.why.find("is a link"), std::string::npos) << lock.why;
  EXPECT_TRUE(fs::is_empty(elsewhere));
  fs::remove(mine);

  // A file in its place.
  { std::ofstream(mine) << "x"; }
  EXPECT_EQ(Chosen(&why), "");
  EXPECT_NE(why.find("not a folder"), std::string::npos) << why;
  fs::remove(mine);

  // A folder of ours that others may write is made private again.
  fs::create_directory(mine);
  chmod(mine.c_str(), 0777);
  EXPECT_EQ(Chosen(&why), mine) << why;
  EXPECT_EQ(ModeOf(mine), 0700u);
}

TEST_F(UserFolderTest, ALockIsNeverFollowedThroughALinkNorOpenedAsAPipe) {
  const std::string folder = root_ + "/locks";
  fs::create_directory(folder);
  chmod(folder.c_str(), 0700);
  // A dangling link where the lock goes would create a file outside.
  fs::create_symlink(root_ + "/outside", folder + "/" + kInstanceName + ".lock");
  PlatformLockResult lock = PlatformAcquireInstanceLock(kInstanceName, folder);
  EXPECT_EQ(lock.state, PlatformLockState::Failed);
  EXPECT_NE(lock.why.find("is a link"), std::string::npos) << lock.why;
  EXPECT_FALSE(fs::exists(root_ + "/outside"));
  // A named pipe is no lock file.
  ASSERT_EQ(mkfifo((folder + "/pipe.lock").c_str(), 0600), 0);
  lock = PlatformAcquireInstanceLock("pipe", folder);
  EXPECT_EQ(lock.state, PlatformLockState::Failed);
  EXPECT_NE(lock.why.find("not a plain file"), std::string::npos) << lock.why;
  // A folder that is not the user's own holds no lock.
  chmod(folder.c_str(), 0777);
  lock = PlatformAcquireInstanceLock("other", folder);
  EXPECT_EQ(lock.state, PlatformLockState::Failed);
  EXPECT_NE(lock.why.find("may be written by other users"), std::string::npos) << lock.why;
}

// The folder lock of `game`, taken in a child process that holds it until
// told to end; Kill ends it.
class FolderLockHolder {
 public:
  FolderLockHolder(const std::string& game, const std::string& locks) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(go_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(go_[1]);
      char byte = PlatformAcquireFolderLock(game, locks).taken() ? 1 : 0;
      if (write(ready[1], &byte, 1) != 1) _exit(2);
      while (read(go_[0], &byte, 1) > 0) {
      }
      _exit(0);
    }
    close(go_[0]);
    char byte = 0;
    taken_ = read(ready[0], &byte, 1) == 1 && byte == 1;
    close(ready[0]);
    close(ready[1]);
  }
  ~FolderLockHolder() { End(); }
  bool taken() const { return taken_; }
  void End() {
    if (pid_ <= 0) return;
    close(go_[1]);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int go_[2] = {-1, -1};
  bool taken_ = false;
};

TEST_F(UserFolderTest, RunsOfOneGameFolderMeetWhileOtherFoldersNeverWait) {
  const std::string locks = root_ + "/locks";
  fs::create_directory(locks);
  chmod(locks.c_str(), 0700);
  const std::string a = root_ + "/game-a", b = root_ + "/game-b";
  fs::create_directory(a);
  fs::create_directory(b);
  fs::create_directory_symlink(a, root_ + "/link-to-a");

  FolderLockHolder holder(a, locks);
  ASSERT_TRUE(holder.taken());
  // Another folder is free beside it.
  EXPECT_TRUE(PlatformAcquireFolderLock(b, locks).taken());
  // The same folder, however it is written, is held.
  for (const std::string& same : {a, a + "/", a + "/.", root_ + "/link-to-a", b + "/../game-a"}) {
    const PlatformLockResult lock = PlatformAcquireFolderLock(same, locks);
    EXPECT_EQ(lock.state, PlatformLockState::Held) << same;
    EXPECT_EQ(lock.path.rfind(locks + "/", 0), 0u) << lock.path;
  }
  holder.End();
  EXPECT_TRUE(PlatformAcquireFolderLock(a, locks).taken());
  PlatformReleaseFolderLock();
  // Locks are kept beside each other in the user's folder, nothing in the
  // game folders, and a released lock leaves no file.
  EXPECT_TRUE(fs::is_empty(a));
  EXPECT_TRUE(fs::is_empty(b));
  EXPECT_TRUE(fs::is_empty(locks));
}

// Runs the helper as user `uid` with `tmp` as its temporary folder; its
// report line, and the pipe that keeps it (and its lock) alive.
struct UserLock {
  pid_t pid = -1;
  int keep = -1;
  std::string line;
};

UserLock LockAsUser(uid_t uid, const std::string& tmp) {
  UserLock u;
  int out[2], in[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return u;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string exe = std::string(TEST_HELPERS_DIR) + "/lock_as_user";
  std::string id = std::to_string(uid);
  std::string tmpCopy = tmp;
  char* argv[] = {exe.data(), id.data(), tmpCopy.data(), nullptr};
  const int spawned = posix_spawn(&u.pid, exe.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (spawned != 0) {
    close(in[1]);
    close(out[0]);
    u.pid = -1;
    return u;
  }
  u.keep = in[1];
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') u.line += c;
  close(out[0]);
  return u;
}

void EndUserLock(UserLock* u) {
  if (u->keep >= 0) close(u->keep);
  if (u->pid > 0) waitpid(u->pid, nullptr, 0);
  *u = UserLock{};
}

TEST_F(UserFolderTest, EachUserHasALockOfTheirOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the lock as two other users";
  // A shared temporary folder, as /tmp is.
  chmod(root_.c_str(), 0755);
  chmod(tmp_.c_str(), 01777);
  const uid_t alice = 64101, bob = 64102, carol = 64103;
  UserLock a = LockAsUser(alice, tmp_);
  UserLock b = LockAsUser(bob, tmp_);
  EXPECT_EQ(a.line, "taken " + tmp_ + "/vorlane-" + std::to_string(alice) + "/" + kInstanceName + ".lock");
  EXPECT_EQ(b.line.rfind("taken ", 0), 0u) << b.line;  // beside alice's game
  UserLock again = LockAsUser(alice, tmp_);
  EXPECT_EQ(again.line.rfind("held ", 0), 0u) << again.line;  // one game per user
  EndUserLock(&again);
  // A folder left in carol's place by another user stops carol's start
  // with its reason, instead of counting as a game of hers.
  const std::string planted = tmp_ + "/vorlane-" + std::to_string(carol);
  fs::create_directory(planted);
  ASSERT_EQ(chown(planted.c_str(), bob, bob), 0);
  UserLock c = LockAsUser(carol, tmp_);
  EXPECT_EQ(c.line, "failed " + planted + " belongs to another user");
  EndUserLock(&c);
  EndUserLock(&a);
  EndUserLock(&b);
}

}  // namespace
