/*
 * Builds delivered frames, a 172-byte header followed by a camera frame, and reads them back under
 * the acceptance rules. The delivery tests look at the bytes DeliverCompressedFrame writes and at
 * the marker a client gets when a frame does not fit. The acceptance tests start from Sample,
 * which delivers a good frame and then overwrites its magic and version, so both halves of the
 * format are checked against each other. Client buffers are prefilled with a known byte wherever
 * untouched bytes matter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "decoder/byte_order.h"
#include "decoder/frame_format.h"

namespace {

// The step of 7 shares no factor with 256, so the pattern repeats only after 256 bytes and a copy
// shifted by a few bytes cannot compare equal. The selector is written without a bounds check, so
// the length must exceed its offset.
std::vector<uint8_t> CameraFrameOf(uint32_t length) {
  std::vector<uint8_t> frame(length);
  for (uint32_t i = 0; i < length; ++i) frame[i] = static_cast<uint8_t>(i * 7 + 3);
  frame[kCameraFrameSelectorOffset] = 2;
  return frame;
}

TEST(FrameHeader, HoldsMagicVersionGammaAndContrast) {
  uint8_t header[kFrameHeaderSize];
  // With 0xAA underneath, a byte that BuildFrameHeader merely skips shows up as non-zero in the
  // loop below.
  std::memset(header, 0xAA, sizeof header);
  BuildFrameHeader(header, 3, 0x1234);
  EXPECT_EQ(0, std::memcmp(header, "KWJ6", 4));
  EXPECT_EQ(header[4], 0x00);
  EXPECT_EQ(header[5], 0x01);  // version 256
  EXPECT_EQ(header[9], 0x03);
  EXPECT_EQ(header[10], 0x34);
  EXPECT_EQ(header[11], 0x12);
  for (uint32_t i = 0; i < kFrameHeaderSize; ++i) {
    if (i < 6 || (i >= 9 && i <= 11)) continue;
    EXPECT_EQ(header[i], 0) << "offset " << i;
  }
  // The contrast field holds 16 bits: of 0x9ABCD only the low half, 0xABCD, is stored.
  BuildFrameHeader(header, 0, 0x9ABCD);
  EXPECT_EQ(ReadLe16(header + kFrameHeaderContrastOffset), 0xABCD);
}

TEST(FrameDelivery, CopiesHeaderAndFrameAndStoresTheLength) {
  std::vector<uint8_t> frame = CameraFrameOf(600);
  std::vector<uint8_t> client(1000, 0xEE);
  const uint32_t delivered = DeliverCompressedFrame(frame.data(), 600, 5, 0x0102, client.data(),
                                                    static_cast<uint32_t>(client.size()));
  // 172 header bytes plus 600 of camera frame.
  EXPECT_EQ(delivered, 772u);
  EXPECT_EQ(0, std::memcmp(client.data(), "KWJ6", 4));
  EXPECT_EQ(ReadLe16(client.data() + 4), 256);
  EXPECT_EQ(client[9], 5);
  EXPECT_EQ(ReadLe16(client.data() + 10), 0x0102);
  for (uint32_t i = 12; i < 172; ++i) ASSERT_EQ(client[i], 0) << i;
  // The length field lies 11 bytes into the camera frame, so at 172 + 11 = 183 in the client's
  // buffer; 600 is 0x258, low byte first.
  EXPECT_EQ(client[183], 0x58);
  EXPECT_EQ(client[184], 0x02);
  EXPECT_EQ(client[185], 0x00);
  EXPECT_EQ(client[186], 0x00);
  EXPECT_EQ(CameraFrameStreamLength(frame.data()), 600u);  // stored into the camera frame too
  // The two match in the length field as well only because delivery wrote it into the source
  // frame.
  EXPECT_EQ(0, std::memcmp(client.data() + 172, frame.data(), 600));
  EXPECT_EQ(client[772], 0xEE);  // nothing after the frame
}

TEST(FrameDelivery, FrameThatDoesNotFitBecomesAnEmptyFrame) {
  struct Case {
    uint32_t length;
    uint32_t clientSize;
    bool fits;
  };
  // A frame of 600 needs exactly 772 bytes, so 771 is refused. 15 is the camera frame's head with
  // no stream; 14 is less than the head and is refused however large the client is. 0xFFFFFFF0 +
  // 172 wraps to 156 in 32 bits, which would seem to fit into 1000, so the size test must not rest
  // on that sum.
  const Case cases[] = {
      {600, 772, true},  {600, 771, false}, {15, 187, true},  {14, 1000, false},
      {600, 100, false}, {600, 7, false},   {600, 3, false},  {0xFFFFFFF0u, 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << c.length << " client " << c.clientSize);
    // The huge length is only claimed, not allocated: a refused frame must be turned down before
    // its bytes are read.
    std::vector<uint8_t> frame = CameraFrameOf(c.length < 2000 ? c.length : 2000);
    // Exactly the client's size, so that a write past it is caught by the sanitizer, and a
    // guard copy to catch it in the plain build.
    std::vector<uint8_t> client(c.clientSize, 0xEE);
    const uint32_t delivered = DeliverCompressedFrame(frame.data(), c.length, 1, 2, client.data(), c.clientSize);
    if (c.fits) {
      EXPECT_EQ(delivered, 172 + c.length);
      EXPECT_EQ(0, std::memcmp(client.data(), "KWJ6", 4));
    } else {
      // A refused frame reports the client's whole size, not the seven bytes of the marker.
      EXPECT_EQ(delivered, c.clientSize);
      // The marker is cut to a smaller client: with 3 bytes only its first three are written.
      const uint32_t marker = c.clientSize < 7 ? c.clientSize : 7;
      EXPECT_EQ(0, std::memcmp(client.data(), kEmptyFrameMarker, marker));
      for (uint32_t i = marker; i < c.clientSize; ++i) ASSERT_EQ(client[i], 0xEE) << i;
    }
  }
}

TEST(FrameDelivery, EmptyFrameWritesTheMarkerAndReportsTheWholeBuffer) {
  std::vector<uint8_t> client(5000, 0x77);
  EXPECT_EQ(DeliverEmptyFrame(client.data(), 5000), 5000u);
  const uint8_t expected[] = {0, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(0, std::memcmp(client.data(), expected, 7));
  EXPECT_EQ(client[7], 0x77);
}

// A delivered frame with the given header fields and a 40-byte camera frame.
std::vector<uint8_t> Sample(const char* magic, uint16_t version, uint8_t selector) {
  std::vector<uint8_t> frame = CameraFrameOf(40);
  frame[kCameraFrameSelectorOffset] = selector;
  std::vector<uint8_t> sample(172 + 40);
  DeliverCompressedFrame(frame.data(), 40, 4, 0, sample.data(), static_cast<uint32_t>(sample.size()));
  // Delivery writes a valid magic and version itself, so the requested ones have to go in after
  // it.
  std::memcpy(sample.data(), magic, 4);
  WriteLe16(sample.data() + 4, version);
  return sample;
}

// The order the cases pin down is empty marker, version, magic, selector. A sample that breaks two
// rules gets the result of the earlier one: "XXXX" with version 255 is a bad version, "MJPG" with
// selector 4 a bad magic.
TEST(FrameAcceptance, RulesApplyInOrder) {
  struct Case {
    const char* name;
    std::vector<uint8_t> sample;
    FrameAcceptance expected;
  };
  std::vector<uint8_t> marked = Sample("KWJ6", 255, 9);
  // The seven marker bytes replace the magic and the version too: bytes 4 and 5 now read as
  // version 0x0504. The magic and selector 9 would still refuse the sample if the marker were not
  // looked for first.
  std::memcpy(marked.data(), kEmptyFrameMarker, 7);
  const Case cases[] = {
      {"good", Sample("KWJ6", 256, 3), kFrameAccepted},
      {"later version", Sample("KWJ6", 0x0300, 0), kFrameAccepted},
      {"empty marker before everything", marked, kFrameEmpty},
      {"bad magic", Sample("KWJ5", 256, 0), kFrameBadMagic},
      {"bad magic before bad selector", Sample("MJPG", 256, 4), kFrameBadMagic},
      {"old version", Sample("KWJ6", 255, 0), kFrameBadVersion},
      {"old version with any magic", Sample("XXXX", 0x00FF, 0), kFrameBadVersion},
      {"old version before bad selector", Sample("KWJ6", 1, 200), kFrameBadVersion},
      {"selector 4", Sample("KWJ6", 256, 4), kFrameBadSelector},
      {"selector 255", Sample("KWJ6", 256, 255), kFrameBadSelector},
  };
  for (const Case& c : cases) {
    AcceptedFrame accepted{};
    EXPECT_EQ(AcceptDeliveredFrame(c.sample.data(), static_cast<uint32_t>(c.sample.size()), &accepted), c.expected)
        << c.name;
  }
}

TEST(FrameAcceptance, AcceptedFrameCarriesGammaStreamAndBounds) {
  std::vector<uint8_t> sample = Sample("KWJ6", 256, 2);
  sample[9] = 12;
  AcceptedFrame accepted{};
  ASSERT_EQ(AcceptDeliveredFrame(sample.data(), static_cast<uint32_t>(sample.size()), &accepted), kFrameAccepted);
  EXPECT_EQ(accepted.settings.gammaLevel, 12);
  EXPECT_EQ(accepted.selector, 2);
  EXPECT_EQ(accepted.stream, sample.data() + 187);
  // The stored length counts the camera frame from its start, head included, while readable counts
  // what the buffer holds from the stream on: 212 - 187 = 25. A reader bounded by streamLength
  // alone would run past the sample.
  EXPECT_EQ(accepted.streamLength, 40u);
  EXPECT_EQ(accepted.readable, sample.size() - 187);
}

TEST(FrameAcceptance, SampleTooShortForHeaderIsRefused) {
  std::vector<uint8_t> sample = Sample("KWJ6", 256, 0);
  AcceptedFrame accepted{};
  // Exactly-sized copies so that any read past the end is caught by the sanitizer.
  for (uint32_t size : {0u, 6u, 100u, 186u}) {
    std::vector<uint8_t> cut(sample.begin(), sample.begin() + size);
    EXPECT_EQ(AcceptDeliveredFrame(cut.data(), size, &accepted), kFrameTooShort) << size;
  }
  // Seven bytes are enough for the marker, so it is looked for before the sample is measured
  // against the 187 bytes of both heads.
  std::vector<uint8_t> marker(kEmptyFrameMarker, kEmptyFrameMarker + 7);
  EXPECT_EQ(AcceptDeliveredFrame(marker.data(), 7, &accepted), kFrameEmpty);
  // 187 bytes is the smallest sample accepted, with nothing left to read although the stored
  // length still says 40.
  std::vector<uint8_t> headOnly(sample.begin(), sample.begin() + 187);
  EXPECT_EQ(AcceptDeliveredFrame(headOnly.data(), 187, &accepted), kFrameAccepted);
  EXPECT_EQ(accepted.readable, 0u);
}

TEST(FrameAcceptance, DefectListIsTakenOnlyWhenComplete) {
  struct Case {
    uint16_t size;
    uint16_t flags;
    bool taken;
  };
  // The low five bits of the flags and the three above them are two entry counts whose sum must
  // stay below 30: 22 + 7 = 29 is taken, 23 + 7 = 30 is not. The size must be at least 130; a
  // larger one is taken too, and 130 bytes are compared. Bit 15 is set in every case.
  const Case cases[] = {
      {130, 0x8000 | 3 | (2 << 5), true},
      {200, 0x8000 | 29, true},
      {130, 0x8000 | 31 | (7 << 5), false},  // 38 entries
      {130, 0x8000 | 23 | (7 << 5), false},  // exactly 30 entries
      {130, 0x8000 | 22 | (7 << 5), true},   // 29 entries
      {129, 0x8000 | 1, false},
      {0, 0x8000 | 1, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> sample = Sample("KWJ6", 256, 0);
    uint8_t* list = sample.data() + kFrameHeaderDefectListOffset;
    WriteLe16(list, c.size);
    WriteLe16(list + 2, c.flags);
    WriteLe16(list + 4, 320);
    WriteLe16(list + 6, 240);
    for (int i = 10; i < 130; ++i) list[i] = static_cast<uint8_t>(i);
    AcceptedFrame accepted{};
    // An unusable list does not refuse the frame; only the list is replaced.
    ASSERT_EQ(AcceptDeliveredFrame(sample.data(), static_cast<uint32_t>(sample.size()), &accepted), kFrameAccepted);
    if (c.taken) {
      EXPECT_EQ(0, std::memcmp(accepted.settings.defectList, list, 130)) << c.size << " " << c.flags;
    } else {
      // The first byte is 130 and the rest are zero: a list of the right size with no flags set.
      uint8_t inactive[130] = {130};
      EXPECT_EQ(0, std::memcmp(accepted.settings.defectList, inactive, 130)) << c.size << " " << c.flags;
    }
  }
}

}  // namespace
