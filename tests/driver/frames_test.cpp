// From packets to pictures: frame boundaries, sequence numbers, bad frames and the three output
// encodings.
#include "driver/guids.h"
#include "scene_frames.h"
#include "stream_harness.h"

namespace driver_test {
namespace {

// RGB24 bottom-up BGR to top-down RGB.
std::vector<uint8_t> TopDownRgb(const uint8_t* bgr, int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = bgr + static_cast<size_t>(height - 1 - y) * width * 3;
    for (int x = 0; x < width; ++x) {
      uint8_t* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      out[0] = row[x * 3 + 2];
      out[1] = row[x * 3 + 1];
      out[2] = row[x * 3 + 0];
    }
  }
  return rgb;
}

TEST_F(StreamSession, SequenceNumbersWrapAndKwj6SamplesCarryTheWholeFrame) {
  Run(EntryOf(kFourCcKwj6, 320, 240));
  ASSERT_EQ(PacketSize(), 1023);
  // A read waits for the frame that is open when it is queued; the next marker closes it.
  auto big = PatternFrame(112);  // 113 packets: all the raw frame holds (115 599 bytes)
  auto hundred = PatternFrame(99);
  Deliver(big);
  Read& first = QueueRead();
  Deliver(hundred);
  Read& second = QueueRead();
  Deliver(PatternFrame(1));
  ASSERT_TRUE(Completed(first));
  ASSERT_TRUE(Completed(second));
  EXPECT_EQ(first.header.DataUsed, 172u + 113u * 1022u);
  EXPECT_EQ(second.header.DataUsed, 172u + 102200u);
  // The sample as the decoder reads it: its header accepted and the camera frame's stored
  // length the frame's raw length.
  AcceptedFrame accepted{};
  ASSERT_EQ(AcceptDeliveredFrame(second.buffer.data(), second.header.DataUsed, &accepted), kFrameAccepted);
  EXPECT_EQ(accepted.streamLength, 102200u);
  EXPECT_EQ(accepted.selector, 3);
  // The camera frame after the header: bytes 1 to 1022 of each packet, in order.
  EXPECT_EQ(second.buffer[172], 0x01);
  EXPECT_EQ(std::memcmp(&second.buffer[172 + 15], hundred[0].data.data() + 16, 1007), 0);
  EXPECT_EQ(std::memcmp(&second.buffer[172 + 1022 * 99], hundred[99].data.data() + 1, 1022), 0);
  EXPECT_EQ(second.buffer[172 + 102200], 0xEE);

  // A frame one packet longer than the raw frame: what does not fit is cut, never overrun.
  Deliver(PatternFrame(113));
  Read& cut = QueueRead();
  Deliver(PatternFrame(1));
  ASSERT_TRUE(Completed(cut));
  EXPECT_EQ(cut.header.DataUsed, 172u + 115599u);
}

TEST_F(StreamSession, SequenceNumbersWrapFrom254ToZero) {
  camera.refusedSettings = {2, 3, 4, 5};  // packets of 128 bytes: 908 to a raw frame
  Run(EntryOf(kFourCcKwj6, 320, 240));
  ASSERT_EQ(PacketSize(), 128);
  auto wrap = PatternFrame(600);
  ASSERT_EQ(wrap[255].data[0], 254);
  ASSERT_EQ(wrap[256].data[0], 0);
  ASSERT_EQ(wrap[511].data[0], 0);
  Deliver(wrap);
  Read& longFrame = QueueRead();
  Deliver(PatternFrame(1));
  ASSERT_TRUE(Completed(longFrame));
  EXPECT_EQ(longFrame.header.DataUsed, 172u + 601u * 127u);
  EXPECT_EQ(std::memcmp(longFrame.buffer.data(), "KWJ6", 4), 0);
}

TEST_F(StreamSession, BadPacketsMarkTheirFrameBad) {
  Run(EntryOf(kFourCcKwj6, 320, 240));
  struct Case {
    const char* name;
    std::function<void(std::vector<simcam::Packet>&)> fault;
    bool bad;
    ULONG packets;  // of a good frame
  };
  const Case cases[] = {
      {"repeated sequence number", [](auto& p) { p[5].data[0] = 3; }, true, 0},
      {"skipped sequence number", [](auto& p) { p.erase(p.begin() + 5); }, true, 0},
      {"errored packet", [](auto& p) { p[3].status = static_cast<int32_t>(0xC0000011); }, true, 0},
      {"short packet", [](auto& p) { p[3].data.resize(500); }, true, 0},
      {"0xFF data packet is ignored", [](auto& p) {
         simcam::Packet filler = p[2];
         filler.data[0] = 0xFF;
         filler.data[1] = 0x02;
         p.insert(p.begin() + 2, filler);
       }, false, 11},
      {"empty packet is skipped", [](auto& p) { p.insert(p.begin() + 4, simcam::Packet{}); }, false, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto packets = PatternFrame(10);
    c.fault(packets);
    Deliver(packets);
    Read& r = QueueRead();
    Deliver(PatternFrame(2));  // closes the frame and starts a good one
    ASSERT_TRUE(Completed(r));
    if (c.bad) {
      EXPECT_EQ(std::memcmp(r.buffer.data(), kEmptyFrameMarker, 7), 0);
      EXPECT_EQ(r.header.DataUsed, r.buffer.size());
    } else {
      EXPECT_EQ(std::memcmp(r.buffer.data(), "KWJ6", 4), 0);
      EXPECT_EQ(r.header.DataUsed, 172u + c.packets * 1022u);
    }
    // The frame that follows is good again.
    Read& next = QueueRead();
    Deliver(PatternFrame(1));  // left open: the next case's first marker drops it
    ASSERT_TRUE(Completed(next));
    EXPECT_EQ(next.header.DataUsed, 172u + 3u * 1022u);
  }
}

TEST_F(StreamSession, BadFramesStayBadPastFrameNumber65535) {
  Run(EntryOf(kFourCcKwj6, 320, 240));
  // A long stream: the frame numbers no longer fit the lower half of the frame context.
  for (uint32_t number : {0xFFFFu, 0x10000u, 0x10001u, 0x55AB0000u}) {
    SCOPED_TRACE(number);
    Context()->stream.frameNumber = number - 1;
    auto broken = PatternFrame(10);
    broken[5].data[0] = 3;  // a repeated sequence number
    Deliver(broken);
    Read& r = QueueRead();
    Deliver(PatternFrame(1));
    ASSERT_TRUE(Completed(r));
    EXPECT_EQ(std::memcmp(r.buffer.data(), kEmptyFrameMarker, 7), 0);
    EXPECT_EQ(r.header.DataUsed, r.buffer.size());
  }
}

TEST_F(StreamSession, Kwj6FrameLargerThanTheClientBufferBecomesTheEmptyFrame) {
  Run(EntryOf(kFourCcKwj6, 160, 120));  // a 38 400-byte client buffer
  Read& r = QueueRead();
  Deliver(PatternFrame(60));  // 172 + 62 342 bytes
  Deliver(PatternFrame(1));
  ASSERT_TRUE(Completed(r));
  EXPECT_EQ(std::memcmp(r.buffer.data(), kEmptyFrameMarker, 7), 0);
  EXPECT_EQ(r.header.DataUsed, 38400u);
  EXPECT_EQ(r.buffer[7], 0xEE);
}

struct DecodeCase {
  uint32_t fourcc;
  LONG width, height;
  int cameraWidth, cameraHeight;
  double minPsnr;
};

class DecodedStream : public StreamSession, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(DecodedStream, PicturesMatchTheScene) {
  const DecodeCase& c = GetParam();
  Run(EntryOf(c.fourcc, c.width, c.height));
  EncodedFrame frame = SceneFrame(c.cameraWidth, c.cameraHeight);
  Read& r = QueueRead();
  Deliver(simcam::FramePackets(frame.cameraFrame, PacketSize()));
  Deliver(PatternFrame(1, 7));  // a frame the decoder refuses (quantisation set 7)
  ASSERT_TRUE(Completed(r));
  ASSERT_EQ(r.header.DataUsed, r.buffer.size());
  Picture scene = MakeScene(c.width, c.height);
  if (c.fourcc == kFourCcRgb24) {
    auto rgb = TopDownRgb(r.buffer.data(), c.width, c.height);
    EXPECT_GT(Psnr(rgb.data(), scene.rgb.data(), rgb.size()), c.minPsnr);
  } else {
    // The Y plane against the scene's luma.
    std::vector<uint8_t> luma(static_cast<size_t>(c.width) * c.height);
    for (size_t i = 0; i < luma.size(); ++i) {
      const uint8_t* p = &scene.rgb[i * 3];
      luma[i] = static_cast<uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
    }
    EXPECT_GT(Psnr(r.buffer.data(), luma.data(), luma.size()), c.minPsnr);
  }
  // The picture is kept as the last good one: the refused frame repeats it.
  Read& refused = QueueRead();
  Deliver(PatternFrame(1, 7));
  ASSERT_TRUE(Completed(refused));
  EXPECT_TRUE(refused.buffer == r.buffer);
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodedStream,
                         ::testing::Values(DecodeCase{kFourCcRgb24, 320, 240, 320, 240, 28},
                                           DecodeCase{kFourCcRgb24, 640, 480, 640, 480, 28},
                                           DecodeCase{kFourCcI420, 320, 240, 320, 240, 28},
                                           DecodeCase{kFourCcI420, 160, 120, 320, 240, 22}),
                         [](const auto& info) {
                           return std::string(info.param.fourcc == kFourCcRgb24 ? "rgb" : "i420") +
                                  std::to_string(info.param.width);
                         });

// A gamma level asked for (stored, or set through the picture control) lifts the pictures
// decoded from then on, each whole: the frame routine loads it into the decoder before it
// decodes.
TEST_F(StreamSession, GammaAskedForLiftsThePicturesDecodedFromThenOn) {
  kernel_testing::SetRegistryDword(kKey, "Gamma", 5);  // applied at the stream start
  Run(EntryOf(kFourCcRgb24, 320, 240));
  EncodedFrame frame = SceneFrame(320, 240);
  auto packets = simcam::FramePackets(frame.cameraFrame, PacketSize());
  ReferenceDecoder reference;
  auto decodeAt = [&](int level) {
    return reference.Decode(RawFrame(packets), 320, 240, 320, 240, kFourCcRgb24, 320 * 240 * 3, level);
  };
  const std::vector<uint8_t> atFive = decodeAt(5), atTwo = decodeAt(2), plain = decodeAt(0);
  ASSERT_NE(atFive, plain);
  // A frame is decoded when the next marker closes it, with the level asked for by then.
  Read& first = QueueRead();
  Deliver(packets);
  Read& second = QueueRead();
  Deliver(packets);
  ASSERT_EQ(ProcAmp(true, KSPROPERTY_VIDEOPROCAMP_GAMMA, 2), STATUS_SUCCESS);  // while the second frame arrives
  Read& third = QueueRead();
  Deliver(packets);
  ASSERT_EQ(ProcAmp(true, KSPROPERTY_VIDEOPROCAMP_GAMMA, 0), STATUS_SUCCESS);
  Deliver(PatternFrame(1));
  ASSERT_TRUE(Completed(first) && Completed(second) && Completed(third));
  EXPECT_TRUE(first.buffer == atFive);
  EXPECT_TRUE(second.buffer == atTwo);
  EXPECT_TRUE(third.buffer == plain);
}

TEST_F(StreamSession, BadFramesRepeatTheLastGoodPictureAndTheFirstIsBlack) {
  Run(EntryOf(kFourCcRgb24, 320, 240));
  EncodedFrame frame = SceneFrame(320, 240);
  auto good = simcam::FramePackets(frame.cameraFrame, PacketSize());
  // The stream starts in the middle of a frame: data packets out of sequence before the first
  // marker make frame 1 bad.
  std::vector<simcam::Packet> partial(good.begin() + 3, good.begin() + 6);
  Read& first = QueueRead();
  Read& second = QueueRead();
  Read& third = QueueRead();
  Deliver(partial);
  Deliver(good);
  auto broken = good;
  broken[4].data[0] = 9;
  Deliver(broken);
  Deliver(PatternFrame(1));
  ASSERT_TRUE(Completed(first) && Completed(second) && Completed(third));
  EXPECT_TRUE(std::all_of(first.buffer.begin(), first.buffer.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_FALSE(std::all_of(second.buffer.begin(), second.buffer.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(third.buffer, second.buffer);
  // A frame the decoder refuses (selector 7) also repeats the last picture.
  auto refused = good;
  refused[0].data[8] = 7;
  Deliver(refused);
  Read& fourth = QueueRead();
  Deliver(PatternFrame(1));
  ASSERT_TRUE(Completed(fourth));
  EXPECT_EQ(fourth.buffer, second.buffer);
}

// The last picture starts black: a first frame the decoder refuses (quantisation set 7) repeats it.
TEST_F(StreamSession, AFirstFrameTheDecoderRefusesIsBlack) {
  Run(EntryOf(kFourCcRgb24, 320, 240));
  Read& r = QueueRead();
  Deliver(PatternFrame(5, 7));
  Deliver(PatternFrame(1, 7));
  ASSERT_TRUE(Completed(r));
  EXPECT_EQ(r.header.DataUsed, r.buffer.size());
  EXPECT_TRUE(std::all_of(r.buffer.begin(), r.buffer.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(StreamSession, ShortClientBufferGetsTheLastPictureNotAnOverrun) {
  Run(EntryOf(kFourCcRgb24, 320, 240));
  EncodedFrame frame = SceneFrame(320, 240);
  Read& r = QueueRead(1000);
  Deliver(simcam::FramePackets(frame.cameraFrame, PacketSize()));
  Deliver(PatternFrame(1));
  ASSERT_TRUE(Completed(r));
  EXPECT_EQ(r.header.DataUsed, 1000u);
  EXPECT_TRUE(std::all_of(r.buffer.begin(), r.buffer.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(StreamSession, UnplugInTheMiddleOfAFrame) {
  Run(EntryOf(kFourCcRgb24, 320, 240));
  EncodedFrame frame = SceneFrame(320, 240);
  auto packets = simcam::FramePackets(frame.cameraFrame, PacketSize());
  Read& r = QueueRead();
  Deliver(std::vector<simcam::Packet>(packets.begin(), packets.begin() + packets.size() / 2));
  camera.faults.unplugged = true;
  ASSERT_EQ(SendDevice(SRB_SURPRISE_REMOVAL), STATUS_SUCCESS);
  int64_t before = kernel_testing::Now();
  ASSERT_EQ(SetStreamState(KSSTATE_STOP), STATUS_SUCCESS);
  // The stop does not wait on a camera that is gone (VR_STOP fails at once); only the firmware
  // save's fixed 33 ms pause remains.
  EXPECT_LE(kernel_testing::Now() - before, 40 * 10000);
  EXPECT_EQ(r.srb.Status, STATUS_CANCELLED);
  EXPECT_EQ(r.header.DataUsed, 0u);
  simcam::ClearLog(camera);
  ASSERT_EQ(CloseStream(), STATUS_SUCCESS);
  EXPECT_TRUE(simcam::Requests(camera).empty());
  EXPECT_EQ(Reg("DriverStatus"), 8u);
}

}  // namespace
}  // namespace driver_test
