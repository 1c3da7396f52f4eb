// Positional reads of a data file for readers that stream it (movies),
// from any thread: an archive entry or loose file is read in place, a
// scrambled or FBX-packed one from a copy in memory.
#pragma once
#include <cstdint>

struct DataStream;

// Opens the file as LoadDataFile finds it (archives first when asked).
// Null when it is not there or cannot be read.
DataStream* OpenDataStream(const char* path, int searchArchives);
// Opens a copy that WriteTempCopy made (its host path).
DataStream* OpenTempCopyStream(const char* hostPath);
// Over bytes the caller keeps alive until the stream is closed.
DataStream* OpenMemoryStream(const void* data, int64_t size);

int64_t DataStreamSize(const DataStream* stream);
// Up to `count` bytes at `offset`: the bytes read, 0 at the end, -1 on an error.
int64_t DataStreamRead(DataStream* stream, int64_t offset, void* buffer, int64_t count);
void CloseDataStream(DataStream* stream);
