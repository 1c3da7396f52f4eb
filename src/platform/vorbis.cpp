/*
 * Decodes Ogg Vorbis through libvorbisfile from a source that the caller reads by callbacks. The
 * handle itself is given to the library as its data source, so each library request arrives in a
 * thunk, which forwards it with the caller's own source pointer. The channels and rate noted at
 * opening are what every later read is checked against. A handle that was opened must end in
 * PlatformVorbisClear.
 */
#include "platform/vorbis.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <new>

// Must stay at one address while open, since the library keeps a pointer to it.
struct PlatformVorbisFile {
  OggVorbis_File vf;
  void* source;
  PlatformVorbisCallbacks callbacks;
  int channels;
  long rate;
};

namespace {

// Without a read callback the stream looks ended.
size_t ReadThunk(void* ptr, size_t size, size_t count, void* data) {
  auto* f = static_cast<PlatformVorbisFile*>(data);
  return f->callbacks.read ? f->callbacks.read(ptr, size, count, f->source) : 0;
}

// A failure here at opening makes the library treat the source as one that cannot seek.
int SeekThunk(void* data, ogg_int64_t offset, int whence) {
  auto* f = static_cast<PlatformVorbisFile*>(data);
  if (!f->callbacks.seek) return -1;
  int ours = whence == SEEK_SET ? kVorbisSeekSet : whence == SEEK_CUR ? kVorbisSeekCur : whence == SEEK_END ? kVorbisSeekEnd : -1;
  if (ours < 0) return -1;
  return f->callbacks.seek(f->source, offset, ours);
}

int CloseThunk(void* data) {
  auto* f = static_cast<PlatformVorbisFile*>(data);
  return f->callbacks.close ? f->callbacks.close(f->source) : 0;
}

long TellThunk(void* data) {
  auto* f = static_cast<PlatformVorbisFile*>(data);
  return f->callbacks.tell ? f->callbacks.tell(f->source) : -1;
}

}  // namespace

PlatformVorbisFile* PlatformVorbisOpen(void* source, const PlatformVorbisCallbacks& callbacks, int* result) {
  auto* f = new (std::nothrow) PlatformVorbisFile{};
  if (!f) {
    if (result) *result = OV_EFAULT;
    return nullptr;
  }
  f->source = source;
  f->callbacks = callbacks;
  ov_callbacks cb{ReadThunk, SeekThunk, CloseThunk, TellThunk};
  int r = ov_open_callbacks(f, &f->vf, nullptr, 0, cb);
  if (result) *result = r;
  if (r < 0) {
    // A failed open leaves nothing to clear.
    delete f;
    return nullptr;
  }
  vorbis_info* info = ov_info(&f->vf, -1);
  if (!info || info->channels < 1) {
    // The stream did open, so the library's state goes first; ov_clear also runs the close
    // callback, which still needs the handle.
    ov_clear(&f->vf);
    delete f;
    if (result) *result = OV_EBADHEADER;
    return nullptr;
  }
  f->channels = info->channels;
  f->rate = info->rate;
  return f;
}

void PlatformVorbisClear(PlatformVorbisFile* file) {
  if (!file) return;
  ov_clear(&file->vf);
  delete file;
}

int PlatformVorbisChannels(PlatformVorbisFile* file) { return file ? file->channels : 0; }
int32_t PlatformVorbisRate(PlatformVorbisFile* file) { return file ? static_cast<int32_t>(file->rate) : 0; }

long PlatformVorbisRead(PlatformVorbisFile* file, char* out, int bytes) {
  if (!file || !out || bytes <= 0) return OV_EINVAL;
  int link = 0;
  // Little-endian, two bytes per sample, signed. One call may return fewer bytes than asked for,
  // so callers loop.
  long n = ov_read(&file->vf, out, bytes, 0, 2, 1, &link);
  if (n > 0) {
    vorbis_info* info = ov_info(&file->vf, -1);
    // The block just decoded is already in `out` when this code is returned in place of its
    // length.
    if (!info || info->channels != file->channels || info->rate != file->rate) return kVorbisFormatChanged;
  }
  return n;
}

int64_t PlatformVorbisPcmTotal(PlatformVorbisFile* file) { return file ? ov_pcm_total(&file->vf, -1) : OV_EINVAL; }
int PlatformVorbisPcmSeek(PlatformVorbisFile* file, int64_t sample) {
  return file ? ov_pcm_seek(&file->vf, sample) : OV_EINVAL;
}
// Faster but coarser than PlatformVorbisPcmSeek: it stops at a page before the sample, so
// PlatformVorbisPcmTell gives the place reached.
int PlatformVorbisPcmSeekPage(PlatformVorbisFile* file, int64_t sample) {
  return file ? ov_pcm_seek_page(&file->vf, sample) : OV_EINVAL;
}
int64_t PlatformVorbisPcmTell(PlatformVorbisFile* file) { return file ? ov_pcm_tell(&file->vf) : OV_EINVAL; }
