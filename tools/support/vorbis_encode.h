// Ogg Vorbis encoding with libvorbisenc, for the tools that make the demo's
// music and for the fixtures of tests and benchmarks. The same samples and
// settings always give the same bytes.
#pragma once
#include <vorbis/vorbisenc.h>

#include <cstdint>
#include <string>
#include <vector>

// Encodes interleaved 16-bit samples (frames x channels) at the quality
// (-0.1 to 1.0). Empty on failure.
inline std::string EncodeOggVorbis(const std::vector<int16_t>& samples, int channels, int rate,
                                   float quality = 0.4f, int serial = 1) {
  std::string out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  // On failure only the info struct exists yet, so it alone is cleared before the empty result
  // goes back.
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  ogg_page og;
  ogg_packet op;
  // A page only points into the stream's own buffers, so its bytes are copied before the next call
  // on the stream.
  auto append = [&out](const ogg_page& page) {
    out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
  };
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  // The three headers go in this order and are flushed, so that the audio starts on a fresh page
  // as Vorbis requires.
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  while (ogg_stream_flush(&os, &og) != 0) append(og);

  // An incomplete last frame is dropped: 5 stereo samples give 2 frames.
  const size_t frames = channels > 0 ? samples.size() / size_t(channels) : 0;
  size_t at = 0;
  bool eos = false;
  while (!eos) {
    const size_t chunk = 1024;
    // 2500 frames go in as 1024, 1024 and 452; the next pass gets 0, which marks the end of input.
    size_t n = frames - at < chunk ? frames - at : chunk;
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buffer[c][i] = samples[(at + i) * channels + c] / 32768.0f;
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      at += n;
    }
    // The encoder holds samples back until a block is full, so one chunk may yield no block or
    // several.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og) != 0) {
          append(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // Ends the loop even if no page carried the end mark, after writing out what the stream still
    // holds.
    if (n == 0 && !eos) {
      while (ogg_stream_flush(&os, &og) != 0) append(og);
      eos = true;
    }
  }
  // The info goes last, because the encoder state refers to it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}
