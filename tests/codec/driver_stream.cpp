#include "tests/codec/driver_stream.h"

#include "driver/guids.h"
#include "tests/driver/stream_harness.h"

namespace {

// One streaming session of the driver on the simulated camera, run inside the calling test.
class Kwj6Capture : public driver_test::StreamSession {
 public:
  DriverKwj6Sample Capture(int width, int height, const std::vector<uint8_t>& cameraFrame) {
    DriverKwj6Sample sample;
    const int entry = driver_test::EntryOf(kFourCcKwj6, width, height);
    EXPECT_GE(entry, 0) << width << "x" << height;
    if (entry < 0) return sample;
    const auto& format = kFormatRanges[entry].VideoInfoHeader.bmiHeader;
    sample.bitCount = format.biBitCount;
    sample.compression = format.biCompression;
    sample.formatImageSize = format.biSizeImage;
    SetUp();
    Run(entry);
    // A read takes the frame that is open when it is queued; the next marker closes it.
    Deliver(simcam::FramePackets(cameraFrame, PacketSize()));
    Read& read = QueueRead();
    Deliver(PatternFrame(1));
    if (Completed(read)) {
      sample.clientBuffer = read.buffer;
      sample.dataUsed = read.header.DataUsed;
    }
    TearDown();
    return sample;
  }

 private:
  void TestBody() override {}
};

}  // namespace

DriverKwj6Sample CaptureKwj6Sample(int width, int height, const std::vector<uint8_t>& cameraFrame) {
  Kwj6Capture session;
  return session.Capture(width, height, cameraFrame);
}
