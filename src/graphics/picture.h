// Picture loading: PNG and uncompressed bottom-up BMP files of the category
// "Graph" into 32-bit surfaces, and the two composition loads that lay a
// picture with its alpha over an existing surface. Every load keeps the
// page-state picture records of a listed surface up to date.
#pragma once
#include <cstddef>
#include <cstdint>

// Loads the picture into surface id (0 to 1007). 1 loaded, 0 failed: a file
// not found or not readable leaves the surface at the id as it was; a
// picture that does not decode leaves a cleared surface of its size. A
// background kind (kSurfBackground) that the loader does not take is loaded
// at once and marked done.
int DXGLloadSurf(int32_t id, const char* name, uint32_t kind, int32_t priority);

// Composes the picture over surface id with its top-left corner at (x, y),
// with the picture's alpha. A surface that is not ready (or listed with no
// page-state record) gets a plain load instead. The picture is read into a
// private scratch surface; only the part over the target is composed.
int DXGLloadSurfAdd(int32_t id, int32_t x, int32_t y, const char* name, uint32_t kind, int32_t ignored,
                    int32_t priority);
// Composes a colour picture over surface id and its alpha picture (the
// blue byte) over surface alphaId, both at (x, y); only where both pictures
// and both targets overlap. Both targets must be ready.
int DXGLloadSurfAddA(int32_t id, int32_t alphaId, int32_t x, int32_t y, const char* name, const char* alphaName,
                     uint32_t kind, int32_t priority);

// A kind with the DirectDraw bit loses it, and a kind naming no store gets
// the DIB-section bit: a load never makes a DirectDraw surface.
uint32_t NormalisePictureKind(uint32_t kind);
// The page-state step of a picture loaded into surface id from the resolved
// file: for a listed surface a picture step with the file's catalogue key,
// or a cleared step when the catalogue does not hold the file.
void RecordPictureLoadStep(int32_t id, const char* resolved, int32_t width, int32_t height, uint32_t kind);

// 1 for a PNG whose header reads (bits is reported as 32).
int DecodePngHeader(const uint8_t* image, size_t size, int32_t* bits, int32_t* width, int32_t* height);
// Decodes into 32-bit rows; 1/0. Refused (0) without pixels or image, with
// bytes per pixel other than 4, or a pitch that is not positive.
int DecodePngRows(uint8_t* pixels, int32_t bytesPerPixel, int32_t pitch, const uint8_t* image, size_t size);

// A BMP as the loader reads it: fields at fixed offsets, checked against the
// file. The file must start with "BM", have an information header of at
// least 40 bytes, no compression (or bit fields), sides of 1 to 16384, and
// hold its pixel rows (and, for 8 bits, the palette at byte 54) whole.
struct BmpPicture {
  int32_t width, height, bits;
  uint32_t dataOffset;
  uint32_t stride;  // bytes a stored row takes (a multiple of 4)
};
int DecodeBmpHeader(const uint8_t* image, size_t size, BmpPicture* out);
// Converts the rows of an 8, 16, 24 or 32-bit picture (last stored row to
// the top) into the surface's pixels; 0 for any other depth (pixels
// untouched).
int ConvertBmpRows(const BmpPicture& bmp, const uint8_t* image, size_t size, uint8_t* pixels, int32_t pitch);
