// kwj6 encode PICTURE OUTPUT [--set 0-3] [--size WxH]: a delivered "KWJ6" sample from a PNG or
// PPM picture. The picture is scaled to cover the coded size and centred, the excess cropped;
// libjpeg-turbo codes it as the camera would, and the frame is delivered behind its header.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "decoder/frame_format.h"
#include "tools/kwj6/commands.h"
#include "tools/kwj6/options.h"
#include "tools/kwj6/sample_decode.h"
#include "tools/kwj6/sample_file.h"

namespace {

constexpr const char* kUsage =
    "usage: kwj6 encode PICTURE OUTPUT [--set 0-3] [--size WxH]\n"
    "  Codes a PNG or PPM picture as a delivered KWJ6 sample (172-byte header + camera frame).\n"
    "  --size  coded size: 160x112, 320x240 (default) or 640x480; the picture is scaled to\n"
    "          cover it, centred and cropped\n"
    "  --set   quantisation set, 0 (finest) to 3; default 3, the capture driver's\n";

// Scales the picture by the one factor that makes it cover width x height and crops the centre;
// each output pixel is the average of the source pixels its footprint covers.
Picture FitPicture(const Picture& in, int width, int height) {
  const double scale = std::max(static_cast<double>(width) / in.width, static_cast<double>(height) / in.height);
  const double footprint = 1.0 / scale;
  const double left = (in.width - width * footprint) / 2;
  const double top = (in.height - height * footprint) / 2;
  Picture out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const int y0 = std::clamp(static_cast<int>(top + y * footprint), 0, in.height - 1);
    const int y1 = std::clamp(static_cast<int>(top + (y + 1) * footprint), y0 + 1, in.height);
    for (int x = 0; x < width; ++x) {
      const int x0 = std::clamp(static_cast<int>(left + x * footprint), 0, in.width - 1);
      const int x1 = std::clamp(static_cast<int>(left + (x + 1) * footprint), x0 + 1, in.width);
      long sum[3] = {0, 0, 0};
      for (int sy = y0; sy < y1; ++sy) {
        const uint8_t* row = &in.rgb[(static_cast<size_t>(sy) * in.width + x0) * 3];
        for (int sx = x0; sx < x1; ++sx, row += 3) {
          for (int c = 0; c < 3; ++c) sum[c] += row[c];
        }
      }
      const long count = static_cast<long>(y1 - y0) * (x1 - x0);
      for (int c = 0; c < 3; ++c) {
        out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
      }
    }
  }
  return out;
}

}  // namespace

int RunEncodeCommand(int argc, char** argv) {
  ParsedArguments args;
  std::string error;
  if (!ParseArguments(argc, argv, {"set", "size"}, &args, &error)) return Fail("encode", error, 2);
  if (args.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.positional.size() != 2) return Fail("encode", "expected PICTURE and OUTPUT (see kwj6 encode --help)", 2);
  int set = 3;
  if (args.options.count("set") && !ParseNumber(args.options["set"], 0, 3, &set)) {
    return Fail("encode", "--set must be 0, 1, 2 or 3, not '" + args.options["set"] + "'", 2);
  }
  CodedSize size = {320, 240};
  if (args.options.count("size")) {
    int w = 0, h = 0;
    const bool parsed = ParseSize(args.options["size"], &w, &h);
    const auto found = std::find_if(std::begin(kCodedSizes), std::end(kCodedSizes),
                                    [&](const CodedSize& s) { return s.width == w && s.height == h; });
    if (!parsed || found == std::end(kCodedSizes)) {
      return Fail("encode", "unsupported size '" + args.options["size"] + "': the camera codes 160x112, 320x240 or 640x480", 2);
    }
    size = *found;
  }
  const Picture picture = LoadPicture(args.positional[0], &error);
  if (picture.width == 0) return Fail("encode", error);
  std::vector<uint8_t> sample;
  if (!EncodeSample(FitPicture(picture, size.width, size.height), set, &sample, &error)) {
    return Fail("encode", error);
  }
  if (!WriteFileWhole(args.positional[1], sample, &error)) return Fail("encode", error);
  std::printf("%s: %d x %d, quantisation set %d, %zu bytes (header 172 + camera frame %zu)\n",
              args.positional[1].c_str(), size.width, size.height, set, sample.size(),
              sample.size() - kFrameHeaderSize);
  return 0;
}
