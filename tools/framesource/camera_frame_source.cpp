// Camera frames from pictures through libjpeg-turbo, and libjpeg-turbo's decode for comparison.
#include "tools/framesource/camera_frame_source.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "decoder/frame_format.h"
#include "decoder/quant_tables.h"

namespace {

void SetError(std::string* error, const std::string& message) {
  if (error) *error = message;
}

// libjpeg reports errors through error_exit, which must not return: jump back to the caller.
struct ErrorManager {
  // Must stay the first member: ErrorExit gets a pointer to this base and casts it back to the
  // whole ErrorManager.
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, manager->message);
  // The message is formatted before the jump, because the code jumped to destroys cinfo and then
  // reports the text.
  std::longjmp(manager->jump, 1);
}

// Call this before jpeg_create_compress or jpeg_create_decompress, which can already raise errors;
// both keep the err pointer set here. The caller's setjmp must also come before them, or ErrorExit
// would jump to an unset buffer.
void InstallErrorManager(j_common_ptr cinfo, ErrorManager* manager) {
  cinfo->err = jpeg_std_error(&manager->base);
  manager->base.error_exit = ErrorExit;
  manager->message[0] = 0;
}

bool EncodeJpeg(const Picture& picture, int quantSet, std::vector<uint8_t>* jpeg, std::string* error) {
  jpeg_compress_struct cinfo;
  ErrorManager errors;
  // Null and 0 make jpeg_mem_dest allocate the output itself, which leaves freeing it to this
  // function.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  InstallErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), &errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    SetError(error, std::string("libjpeg-turbo: ") + errors.message);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(picture.width);
  cinfo.image_height = static_cast<JDIMENSION>(picture.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so the input description has to be set first, and the
  // settings below have to follow or they would be overwritten.
  jpeg_set_defaults(&cinfo);  // YCbCr, the standard Huffman tables, baseline
  // Optimised coding would make Huffman tables specific to the picture, and the camera frame, a
  // short head plus the scan, has no room to carry them.
  cinfo.optimize_coding = FALSE;
  // ExtractUnstuffedScan refuses a scan with restart markers, so both ways of asking for them are
  // off.
  cinfo.restart_interval = 0;
  cinfo.restart_in_rows = 0;
  cinfo.dct_method = JDCT_ISLOW;
  // Luma at 2x2 against chroma at 1x1 makes a macroblock of 16x16 pixels: four Y blocks, one Cb
  // and one Cr.
  cinfo.comp_info[0].h_samp_factor = 2;
  cinfo.comp_info[0].v_samp_factor = 2;
  for (int c = 1; c < 3; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  // The set's base tables, unscaled (scale factor 100 %).
  unsigned int luma[64], chroma[64];
  for (int j = 0; j < 64; ++j) {
    // Each set owns two neighbouring tables, luma then chroma: set 3 uses tables 6 and 7. They are
    // copied without reordering, and jpeg_add_quant_table takes row order, not zigzag.
    luma[j] = kQuantBaseTables.table[2 * quantSet][j];
    chroma[j] = kQuantBaseTables.table[2 * quantSet + 1][j];
  }
  // At scale 100 an entry stays as it is, for example (16 * 100 + 50) / 100 = 16; TRUE limits
  // entries to the baseline maximum of 255.
  jpeg_add_quant_table(&cinfo, 0, luma, 100, TRUE);
  jpeg_add_quant_table(&cinfo, 1, chroma, 100, TRUE);
  cinfo.comp_info[0].quant_tbl_no = 0;
  cinfo.comp_info[1].quant_tbl_no = 1;
  cinfo.comp_info[2].quant_tbl_no = 1;

  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(picture.width) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg's row type is not const, though the compressor only reads the row. Each write
    // advances next_scanline, which ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(picture.rgb.data() + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Finishing flushes the last bytes and stores the final buffer and size, so the copy must come
  // after it.
  jpeg_finish_compress(&cinfo);
  jpeg->assign(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return true;
}

}  // namespace

// Succeeds only when a marker ends the scan. On a later failure *scan may already hold part of the
// data, so callers must go by the return value.
bool ExtractUnstuffedScan(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* scan, std::string* error) {
  size_t i = 2;  // after SOI
  const size_t n = jpeg.size();
  if (n < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) {
    SetError(error, "not a JPEG file");
    return false;
  }
  // Walk the marker segments up to the start of scan.
  while (true) {
    // Guarantees that the marker and both length bytes can be read; a file without a scan ends up
    // here when its segments run out.
    if (i + 4 > n || jpeg[i] != 0xFF) {
      SetError(error, "JPEG file has no scan");
      return false;
    }
    const uint8_t marker = jpeg[i + 1];
    const size_t length = (static_cast<size_t>(jpeg[i + 2]) << 8) | jpeg[i + 3];
    if (length < 2 || i + 2 + length > n) {
      SetError(error, "JPEG segment runs past the end of the file");
      return false;
    }
    // The length counts its own two bytes but not the marker: a length of 67 moves i on by 69.
    i += 2 + length;
    // Tested after the advance, so i already stands on the first entropy-coded byte behind the
    // scan header.
    if (marker == 0xDA) break;
  }
  scan->clear();
  while (i < n) {
    const uint8_t b = jpeg[i];
    if (b != 0xFF) {
      scan->push_back(b);
      ++i;
      continue;
    }
    // A lone 0xFF at the very end is neither data nor a marker, so it leads to the error below.
    if (i + 1 >= n) break;
    const uint8_t next = jpeg[i + 1];
    if (next == 0x00) {  // stuffed 0xFF
      // The bytes 3A FF 00 51 become 3A FF 51.
      scan->push_back(0xFF);
      i += 2;
    } else if (next >= 0xD0 && next <= 0xD7) {
      SetError(error, "JPEG scan holds restart markers");
      return false;
    } else {
      return true;  // the marker that ends the scan
    }
  }
  SetError(error, "JPEG scan is not terminated by a marker");
  return false;
}

bool EncodeCameraFrame(const Picture& picture, int quantSet, EncodedFrame* out, std::string* error) {
  // Whole macroblocks are required, and the pixel array must match the size exactly because
  // EncodeJpeg reads rows without checking: 320x240 needs 230400 bytes.
  if (picture.width <= 0 || picture.height <= 0 || picture.width % 16 || picture.height % 16 ||
      picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height * 3) {
    SetError(error, "picture size must be a positive multiple of 16 in both directions");
    return false;
  }
  if (quantSet < 0 || quantSet >= kQuantSetCount) {
    SetError(error, "quantisation set must be 0 to 3");
    return false;
  }
  // Built in a local frame, so *out stays untouched when a step fails.
  EncodedFrame frame;
  frame.width = picture.width;
  frame.height = picture.height;
  frame.quantSet = quantSet;
  if (!EncodeJpeg(picture, quantSet, &frame.jpeg, error)) return false;
  std::vector<uint8_t> scan;
  if (!ExtractUnstuffedScan(frame.jpeg, &scan, error)) return false;
  frame.cameraFrame.assign(kCameraFrameHeadSize, 0);
  frame.cameraFrame[0] = 0x01;  // the marker packet's second byte, as the frame assembler keeps it
  frame.cameraFrame[kCameraFrameSelectorOffset] = static_cast<uint8_t>(quantSet);
  frame.cameraFrame.insert(frame.cameraFrame.end(), scan.begin(), scan.end());
  // Written last, when the size is known; it counts the head too, so a scan of 1000 bytes gives
  // 1015.
  SetCameraFrameStreamLength(frame.cameraFrame.data(), static_cast<uint32_t>(frame.cameraFrame.size()));
  *out = std::move(frame);
  return true;
}

namespace {

// Runs body(cinfo) on a decompressor whose header has been read; body returns false (with a
// message) to refuse the file. libjpeg errors jump back here, so body must not keep objects with
// destructors of its own across libjpeg calls.
template <typename Body>
bool WithJpegDecompressor(const std::vector<uint8_t>& jpeg, std::string* error, Body body) {
  jpeg_decompress_struct cinfo;
  ErrorManager errors;
  InstallErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), &errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    SetError(error, std::string("libjpeg-turbo: ") + errors.message);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  // The source reads the vector in place, so jpeg must stay unchanged until the decompressor is
  // destroyed.
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  const bool ok = body(cinfo);
  // Finishing is an error unless the whole picture was read, so a file that body refused goes
  // straight to destruction.
  if (ok) jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return ok;
}

}  // namespace

bool DecodeJpegToPlanes(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* planes, int* width,
                        int* height, std::string* error) {
  return WithJpegDecompressor(jpeg, error, [&](jpeg_decompress_struct& cinfo) {
    const int w = static_cast<int>(cinfo.image_width), h = static_cast<int>(cinfo.image_height);
    if (cinfo.num_components != 3 || w % 16 || h % 16 || cinfo.comp_info[0].h_samp_factor != 2 ||
        cinfo.comp_info[0].v_samp_factor != 2) {
      SetError(error, "JPEG is not 4:2:0 YCbCr with a size that is a multiple of 16");
      return false;
    }
    // Raw output hands over the component samples before upsampling and colour conversion; it must
    // be chosen before the decompressor starts.
    cinfo.raw_data_out = TRUE;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.out_color_space = JCS_YCbCr;
    jpeg_start_decompress(&cinfo);
    planes->assign(static_cast<size_t>(w) * h * 3 / 2, 0);
    // For 320x240 the buffer has 115200 bytes, with Cb at 76800 and Cr at 96000.
    uint8_t* plane[3] = {planes->data(), planes->data() + w * h, planes->data() + w * h * 5 / 4};
    const int planeWidth[3] = {w, w / 2, w / 2};
    while (cinfo.output_scanline < cinfo.output_height) {
      // One iMCU row: 16 luma rows and 8 rows of each chroma plane.
      JSAMPROW rows[3][16];
      JSAMPARRAY arrays[3] = {rows[0], rows[1], rows[2]};
      const int y0 = static_cast<int>(cinfo.output_scanline);
      for (int c = 0; c < 3; ++c) {
        // Chroma has half the rows: when luma row 16 is next, its chroma rows start at 8.
        const int count = c == 0 ? 16 : 8, top = c == 0 ? y0 : y0 / 2;
        for (int r = 0; r < count; ++r) rows[c][r] = plane[c] + static_cast<size_t>(top + r) * planeWidth[c];
      }
      // Raw reads work in whole iMCU rows and advance output_scanline by 16. As the height is a
      // multiple of 16, no row pointer leaves its plane.
      jpeg_read_raw_data(&cinfo, arrays, 16);
    }
    *width = w;
    *height = h;
    return true;
  });
}

bool DecodeJpegToRgb(const std::vector<uint8_t>& jpeg, Picture* out, std::string* error) {
  return WithJpegDecompressor(jpeg, error, [&](jpeg_decompress_struct& cinfo) {
    cinfo.out_color_space = JCS_RGB;
    // Without fancy upsampling each chroma sample is repeated over its 2x2 pixels instead of being
    // blended with its neighbours.
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    // The output size is read after the start call, which settles it.
    out->width = static_cast<int>(cinfo.output_width);
    out->height = static_cast<int>(cinfo.output_height);
    out->rgb.assign(static_cast<size_t>(out->width) * out->height * 3, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = out->rgb.data() + static_cast<size_t>(cinfo.output_scanline) * out->width * 3;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    return true;
  });
}

// Both sides are multiples of 16 (20 by 15 macroblocks), and MakeScene's default seed makes each
// call encode the same picture.
bool MakeSampleFrame(EncodedFrame* out, std::string* error) {
  return EncodeCameraFrame(MakeScene(320, 240), 3, out, error);
}
