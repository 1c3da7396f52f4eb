/*
 * Serves reads at a given offset through one handle, backed either by a descriptor with a window
 * into its file or by a block of memory. The openers choose the backing and fix the size;
 * DataStreamRead clamps each request to that size, then copies or calls pread. The handle keeps no
 * read position, so reads do not disturb one another. Closing frees the handle, so it must come
 * after the last read.
 */
#include "resources/data_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "resources/data_file.h"
#include "resources/host_files.h"
#include "resources/paths.h"
#include "resources/temp_copies.h"

struct DataStream {
  // Stays -1 for a memory stream; a stream has either a descriptor or a memory pointer, not both.
  int fd = -1;
  int64_t offset = 0;  // of the data in the file
  int64_t size = 0;
  const uint8_t* memory = nullptr;
  void* owned = nullptr;  // a LoadDataFile buffer
};

namespace {

// Takes an open descriptor (or -1) of the data's file.
DataStream* StreamOnFd(int fd, int64_t offset, int64_t size, bool wholeFile) {
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // The descriptor belongs to this function from the call on, so a refusal has to close it.
    close(fd);
    return nullptr;
  }
  if (wholeFile) size = st.st_size;
  // An entry that the file no longer holds whole is read only as far as it goes.
  if (offset > st.st_size) offset = st.st_size;
  // With a file of 1000 bytes, an entry at 900 of size 300 is cut to 100.
  if (size > st.st_size - offset) size = st.st_size - offset;
  DataStream* s = new DataStream;
  s->fd = fd;
  s->offset = offset;
  s->size = size;
  return s;
}

}  // namespace

DataStream* OpenDataStream(const char* path, int searchArchives) {
  DataFileLocation where;
  if (!LocateDataFile(path, searchArchives, &where)) {
    FileError = 32;
    return nullptr;
  }
  if (where.scrambled || HasPathExtension(path, "fbx")) {
    uint32_t size = 0;
    void* data = LoadDataFile(path, searchArchives, 0, &size, 0, 0);
    if (!data) return nullptr;
    DataStream* s = new DataStream;
    s->memory = static_cast<const uint8_t*>(data);
    s->owned = data;
    s->size = size;
    return s;
  }
  DataStream* s = StreamOnFd(OpenPlainFile(where.hostPath, nullptr), static_cast<int64_t>(where.offset),
                             static_cast<int64_t>(where.size), !where.archived);
  if (!s) FileError = 32;
  return s;
}

DataStream* OpenTempCopyStream(const char* hostPath) {
  return StreamOnFd(OpenTempCopy(hostPath), 0, 0, true);
}

DataStream* OpenMemoryStream(const void* data, int64_t size) {
  if (!data || size < 0) return nullptr;
  DataStream* s = new DataStream;
  s->memory = static_cast<const uint8_t*>(data);
  s->size = size;
  return s;
}

int64_t DataStreamSize(const DataStream* s) { return s ? s->size : 0; }

int64_t DataStreamRead(DataStream* s, int64_t offset, void* buffer, int64_t count) {
  if (!s || offset < 0 || count < 0) return -1;
  if (offset >= s->size || count == 0) return 0;
  // Comparing with what remains, rather than adding offset and count, cannot overflow for a huge
  // count.
  int64_t n = count < s->size - offset ? count : s->size - offset;
  if (s->memory) {
    std::memcpy(buffer, s->memory + offset, static_cast<size_t>(n));
    return n;
  }
  for (;;) {
    // pread leaves the descriptor's file position alone, which lets threads share it. It may
    // return fewer than n bytes, and that short count is passed on.
    ssize_t got = pread(s->fd, buffer, static_cast<size_t>(n), static_cast<off_t>(s->offset + offset));
    if (got < 0 && errno == EINTR) continue;
    return got < 0 ? -1 : static_cast<int64_t>(got);
  }
}

void CloseDataStream(DataStream* s) {
  if (!s) return;
  if (s->fd >= 0) close(s->fd);
  if (s->owned) FreeDataFile(s->owned);
  delete s;
}
