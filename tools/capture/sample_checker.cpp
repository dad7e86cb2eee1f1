/*
 * Judges the client's completed reads by hash. StartChecker sets up a reference decoder and empty
 * tables, and has to run first; CheckCompletedReads then takes finished reads off the front of the
 * queue, and FinishChecker turns the sums into a mean. The expected hash is worked out from the
 * scene player's own coded frame, not from what travelled through the driver, so a fault on the
 * way can't spoil the reference. The checker carries lastGood from sample to sample, which makes
 * the order of the reads matter.
 */
#include "tools/capture/sample_checker.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "decoder/frame_format.h"
#include "driver/guids.h"
#include "tools/capture/capture_output.h"
#include "tools/capture/capture_session.h"
#include "tools/capture/scene_pictures.h"
#include "tools/capture/scene_player.h"
#include "tools/capture/stream_client.h"

namespace {

// The raw frame the library assembles from a frame's packets, as the driver sees it: bytes 1 to
// P - 1 of each packet, with the stream length the driver stores.
std::vector<uint8_t> AssembledFrame(const std::vector<simcam::Packet>& packets) {
  std::vector<uint8_t> raw;
  // Each packet must hold at least one byte; a packet of just one byte adds nothing to the frame.
  for (const simcam::Packet& p : packets) raw.insert(raw.end(), p.data.begin() + 1, p.data.end());
  SetCameraFrameStreamLength(raw.data(), static_cast<uint32_t>(raw.size()));
  return raw;
}

// What the client must get for frame `frame`, made when first needed: the decode of the frame
// the camera sends with the driver's decoder and settings (no filters), or the "KWJ6" sample.
uint64_t ExpectedSample(SampleChecker& checker, ScenePlayer& player, int frame) {
  // The scene repeats, so with 160 positions frame 165 shares the entry of frame 5 and is decoded
  // once for both.
  const size_t position = static_cast<size_t>(frame % player.positions);
  // A separate flag marks the entry as made, because 0 is also a possible hash.
  if (checker.made[position]) return checker.expected[position];
  const CaptureOptions& options = *checker.options;
  const std::vector<uint8_t> raw =
      AssembledFrame(simcam::FramePackets(CameraFrame(player, frame, checker.packetSize).cameraFrame, checker.packetSize));
  // Starting from zeros gives any byte the decoder leaves unwritten a fixed value in the hash.
  std::vector<uint8_t> sample(checker.sampleSize, 0);
  if (checker.fourcc == kFourCcKwj6) {
    BuildFrameHeader(sample.data(), 0, 0);
    std::memcpy(sample.data(), "KWJ6", 4);
    // Cutting back to the header puts the raw frame directly behind it, so the hashed length is
    // header plus frame, not sampleSize.
    sample.resize(kFrameHeaderSize);
    sample.insert(sample.end(), raw.begin(), raw.end());
  } else {
    uint32_t written = 0;
    const DecodeSettings noFilters{};
    DecodeFrame(*checker.reference, noFilters, raw.data(), static_cast<uint32_t>(raw.size()), sample.data(), &written,
                player.cameraWidth, player.cameraHeight, options.width, options.height, checker.fourcc);
  }
  checker.expected[position] = SampleHash(sample.data(), sample.size());
  checker.made[position] = true;
  return checker.expected[position];
}

// The sample as a picture, where it is wanted: for the output folder or the measure.
Picture SamplePicture(SampleChecker& checker, const Read& r, bool isNew, bool writing, const ScenePlayer& player) {
  const CaptureOptions& options = *checker.options;
  Picture picture;
  if (checker.fourcc == kFourCcRgb24) {
    if (options.measurePsnr || writing) picture = FromRgb24(r.buffer.data(), options.width, options.height);
  } else if (checker.fourcc == kFourCcI420) {
    if (options.measurePsnr || writing) picture = FromI420(r.buffer.data(), options.width, options.height);
  } else if (isNew && options.measurePsnr) {
    std::vector<uint8_t> rgb(static_cast<size_t>(options.width) * options.height * 3);
    uint32_t written = 0;
    const DecodeSettings noFilters{};
    if (DecodeFrame(*checker.reference, noFilters, r.buffer.data() + kFrameHeaderSize, r.header.DataUsed - kFrameHeaderSize,
                    rgb.data(), &written, player.cameraWidth, player.cameraHeight, options.width, options.height, 0)) {
      picture = FromRgb24(rgb.data(), options.width, options.height);
    }
  }
  return picture;
}

void CheckSample(SampleChecker& checker, ScenePlayer& player, CaptureOutput& output, Read& r, CaptureReport* report) {
  // A read that didn't succeed is counted and left unchecked; it touches neither lastGood nor the
  // delivered count.
  if (r.srb.Status != STATUS_SUCCESS) {
    report->cancelledReads += 1;
    return;
  }
  const CaptureOptions& options = *checker.options;
  const bool kwj6 = checker.fourcc == kFourCcKwj6;
  report->framesDelivered += 1;
  const uint64_t expected = ExpectedSample(checker, player, r.frame);
  // A KWJ6 sample can be shorter than its buffer, so its hash stops at DataUsed; the other formats
  // are hashed over the whole buffer, and `whole` asks that they fill it.
  const uint64_t h = SampleHash(r.buffer.data(), kwj6 ? r.header.DataUsed : r.buffer.size());
  const bool whole = kwj6 || r.header.DataUsed == r.buffer.size();
  bool isNew = false;
  if (whole && h == expected && !r.spoiled) {
    isNew = true;
    report->newFrames += 1;
    // Moves on a match alone, so several spoiled frames in a row are all compared with the same
    // earlier picture.
    checker.lastGood = h;
  } else if (whole && r.spoiled &&
             (kwj6 ? r.header.DataUsed == r.buffer.size() &&
                         std::memcmp(r.buffer.data(), kEmptyFrameMarker, kEmptyFrameMarkerSize) == 0
                   : h == checker.lastGood)) {
    // A spoiled frame counts as replaced when the old picture came again or, for KWJ6, when a full
    // buffer starts with the marker.
    report->badFramesReplaced += 1;
  } else {
    // Also takes a spoiled frame whose own decode was delivered, even if its hash equals the
    // expected one.
    report->wrongSamples += 1;
  }
  const bool pictureFiles = Writing(output) && output.video == VideoFile::none;
  Picture picture = SamplePicture(checker, r, isNew, pictureFiles, player);
  // The width is 0 when SamplePicture made no picture, for instance because the decode failed.
  if (isNew && options.measurePsnr && picture.width > 0) {
    const Picture expectedPicture = Average(ScenePicture(player, r.frame), options.width, options.height);
    const double psnr = Psnr(picture.rgb.data(), expectedPicture.rgb.data(), picture.rgb.size());
    checker.psnrSum += psnr;
    report->psnrMin = std::min(report->psnrMin, psnr);
    report->goodFrames += 1;
  }
  if (Writing(output)) {
    if (kwj6) {
      WriteFrameSample(output, r.frame, r.buffer.data(), r.header.DataUsed);
    } else if (output.video != VideoFile::none) {
      WriteVideoFrame(output, r.buffer.data(), r.buffer.size());
    } else {
      // The picture is moved away here, so the PSNR measurement has to come before.
      WriteFramePicture(output, r.frame, std::move(picture));
    }
  }
}

}  // namespace

uint64_t SampleHash(const uint8_t* data, size_t size) {
  uint64_t h = 0xcbf29ce484222325ull;  // 64-bit FNV-1a
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
  return h;
}

void StartChecker(SampleChecker& checker, const CaptureOptions& options, uint32_t fourcc, const ScenePlayer& player,
                  const StreamClient& client, CaptureReport* report) {
  checker.options = &options;
  checker.fourcc = fourcc;
  checker.sampleSize = client.sampleSize;
  checker.packetSize = client.packetSize;
  // The tables are sized by the scene's positions, so LoadScene must have set them already.
  checker.expected.assign(static_cast<size_t>(player.positions), 0);
  checker.made.assign(static_cast<size_t>(player.positions), false);
  DecoderAllocator heap = {[](void*, size_t n) { return std::malloc(n); }, [](void*, void* p) { std::free(p); }, nullptr};
  checker.reference.reset(CreateDecoderState(kDriverVariant, heap));
  AllocDecoderBuffers(*checker.reference);
  const std::vector<uint8_t> zeros(client.sampleSize, 0);
  // Until a first match, a spoiled frame is expected to give an all-zero sample of full size.
  checker.lastGood = SampleHash(zeros.data(), zeros.size());
  report->psnrMin = INFINITY;
}

void CheckCompletedReads(SampleChecker& checker, ScenePlayer& player, StreamClient& client, CaptureOutput& output,
                         CaptureReport* report) {
  // Stops at the first read still waiting, even if later ones are complete, which keeps lastGood
  // in frame order.
  while (!client.reads.empty() && client.reads.front().Completed()) {
    CheckSample(checker, player, output, client.reads.front(), report);
    client.reads.pop_front();
  }
}

void FinishChecker(const SampleChecker& checker, CaptureReport* report) {
  report->psnrMean = report->goodFrames ? checker.psnrSum / report->goodFrames : 0;
  // Without a measured frame the minimum is still the INFINITY set at the start, so it is reported
  // as 0.
  if (report->goodFrames == 0) report->psnrMin = 0;
}
