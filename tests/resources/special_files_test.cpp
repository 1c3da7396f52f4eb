// Files that are not what they seem: named pipes, devices and folders in the
// game folder, and the private temporary folder swapped or left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "fixtures.h"
#include "platform/dialogs.h"
#include "resources/data_stream.h"
#include "resources/save_files.h"
#include "resources/temp_copies.h"

namespace {

// Runs fn; should it still be waiting after a generous bound, the pipe is
// opened for writing from here (again and again, for each open that waits),
// which lets a reader that blocked on it go on, so that a fault fails the
// test instead of hanging it. True when fn never needed that.
bool ReturnsWithoutAWriter(const fs::path& pipe, const std::function<void()>& fn) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false, rescued = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(m);
    if (cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) return;
    rescued = true;
    while (!cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) {
      const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
    }
  });
  fn();
  {
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  cv.notify_all();
  watchdog.join();
  return !rescued;
}

class SpecialFiles : public ProgramFolderTest {};

TEST_F(SpecialFiles, APipeOrADeviceInTheGameFolderIsRefusedWithoutWaiting) {
  PlatformScriptMessageBoxes(true);
  struct Case {
    const char* file;
    std::function<void()> read;
  } const cases[] = {
      {"Graph/a.png",
       [] {
         uint32_t size = 7;
         EXPECT_EQ(LoadDataFile("Graph\\a.png", 1, 0, &size, 0, 0), nullptr);
         EXPECT_EQ(FileError, kFileErrorOpen);
         EXPECT_EQ(ProbeDataFile("Graph\\a.png", 1), 0);
         EXPECT_EQ(OpenDataStream("Graph\\a.png", 1), nullptr);
       }},
      {"QX7D_gbl.dat",
       [] {
         uint8_t buffer[64];
         uint32_t size = 0;
         EXPECT_EQ(ReadSaveFile("QX7D_gbl.dat", buffer, sizeof buffer, &size), 0);
         EXPECT_EQ(FileError, kFileErrorOpen);
       }},
      {"QX7D_Sys.fpk",
       [] {
         EXPECT_EQ(MountArchive("QX7D_Sys.fpk", 0), 0);
         EXPECT_EQ(FileError, kFileErrorArchiveNotFound);
       }},
  };
  ResetSaveRoot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path path = game_ / c.file;
    fs::create_directories(path.parent_path());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_TRUE(ReturnsWithoutAWriter(path, c.read));
    fs::remove(path);
    // A link to a device, and a folder, in the file's place.
    fs::create_symlink("/dev/zero", path);
    c.read();
    fs::remove(path);
    fs::create_directory(path);
    c.read();
    fs::remove(path);
  }
  PlatformScriptMessageBoxes(false);
}

// Sets XDG_RUNTIME_DIR for one scope (the user's folder of the engine's
// temporaries).
class ScopedRuntimeFolder {
 public:
  explicit ScopedRuntimeFolder(const fs::path& folder) {
    if (const char* old = getenv("XDG_RUNTIME_DIR")) old_ = old;
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  }
  ~ScopedRuntimeFolder() {
    if (old_) {
      setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

class TemporaryCopies : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    RemovePrivateTempFolder();  // one of an earlier test, elsewhere
    runtime_ = root_ / "run";
    fs::create_directory(runtime_);
    chmod(runtime_.c_str(), 0700);
    env_.emplace(runtime_);
  }
  void TearDown() override {
    RemovePrivateTempFolder();
    env_.reset();
    ProgramFolderTest::TearDown();
  }
  fs::path runtime_;
  std::optional<ScopedRuntimeFolder> env_;
};

TEST_F(TemporaryCopies, AFolderSwappedForALinkRedirectsNothing) {
  std::string folder, copy;
  ASSERT_TRUE(PrivateTempFolder(&folder));
  EXPECT_EQ(fs::path(folder).parent_path(), runtime_);
  ASSERT_EQ(WriteTempCopy("QX70001.MPG", "movie", 5, &copy), kTempCopyWritten);
  // Someone moves the folder away and leaves a link to other files in its place.
  const fs::path victim = root_ / "victim";
  WriteFile(victim / "keep.txt", "mine");
  WriteFile(victim / "QX70001.MPG", "not a copy");
  fs::rename(folder, root_ / "moved");
  fs::create_directory_symlink(victim, folder);

  // The copy is still read and deleted where it was made, never through the link.
  const int fd = OpenTempCopy(copy.c_str());
  ASSERT_GE(fd, 0);
  char bytes[8] = {};
  EXPECT_EQ(read(fd, bytes, sizeof bytes), 5);
  EXPECT_STREQ(bytes, "movie");
  close(fd);
  EXPECT_EQ(DeleteTempCopy(copy.c_str()), 1);
  EXPECT_TRUE(fs::exists(victim / "QX70001.MPG"));
  ASSERT_EQ(WriteTempCopy("QX70002.MPG", "movie", 5, nullptr), kTempCopyWritten);
  EXPECT_TRUE(fs::exists(root_ / "moved/QX70002.MPG"));

  RemovePrivateTempFolder();
  EXPECT_EQ(ReadFile(victim / "keep.txt"), ToBytes("mine"));
  EXPECT_EQ(ReadFile(victim / "QX70001.MPG"), ToBytes("not a copy"));
  EXPECT_TRUE(fs::is_symlink(folder));  // the link is not the folder: it stays
  EXPECT_TRUE(fs::is_empty(root_ / "moved"));
}

TEST_F(TemporaryCopies, AStartRemovesTheFoldersOfRunsNoLongerAlive) {
  // A pid that was alive and has ended.
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string deadName = "vnengine-" + std::to_string(dead) + "-0badf00d";
  const std::string liveName = "vnengine-" + std::to_string(getppid()) + "-0000cafe";
  WriteFile(runtime_ / deadName / "QX70001.MPG", "left by a killed run");
  WriteFile(runtime_ / liveName / "QX70001.MPG", "a running game's");
  // A dead run's name on a link: what it leads to is never touched.
  const fs::path victim = root_ / "victim";
  WriteFile(victim / "keep.txt", "mine");
  fs::create_directory_symlink(victim, runtime_ / ("vnengine-" + std::to_string(dead) + "-11111111"));
  WriteFile(runtime_ / "other-file", "not the engine's");

  RemoveDeadRunsTempFolders();
  EXPECT_FALSE(fs::exists(runtime_ / deadName));
  EXPECT_TRUE(fs::exists(runtime_ / liveName / "QX70001.MPG"));
  EXPECT_EQ(ReadFile(victim / "keep.txt"), ToBytes("mine"));
  EXPECT_TRUE(fs::exists(runtime_ / "other-file"));
}

}  // namespace
