// The pixels of a surface for the filters and the thumbnails, locked for as
// long as the object lives (a surface locked already stays locked).
#pragma once
#include <cstdint>

#include "graphics/surface.h"

class SurfacePixels {
 public:
  // A surface that is missing (or an id outside the table, logged) or has no
  // pixels gives an empty object.
  explicit SurfacePixels(int64_t id) : rec_(GetSurf(id)) {
    if (!rec_) return;
    const bool wasLocked = rec_->locked != 0;
    pixels_ = DXGLlockSurfRecord(rec_, 1);
    unlock_ = pixels_ && !wasLocked && rec_->locked;
  }
  ~SurfacePixels() {
    if (unlock_) DXGLlockSurfRecord(rec_, 0);
  }
  SurfacePixels(const SurfacePixels&) = delete;
  SurfacePixels& operator=(const SurfacePixels&) = delete;

  explicit operator bool() const { return pixels_ != nullptr; }
  int32_t Width() const { return rec_->width; }
  int32_t Height() const { return rec_->height; }
  uint8_t* Row(int64_t y) const { return pixels_ + y * rec_->pitch; }
  const SurfRecord* Record() const { return rec_; }

 private:
  SurfRecord* rec_ = nullptr;
  uint8_t* pixels_ = nullptr;
  bool unlock_ = false;
};
