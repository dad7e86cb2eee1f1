// The client's check of every sample it gets against the frames the camera sent: the decode of
// the frame just sent with the driver's decoder and settings (for "KWJ6", that frame behind its
// header), or, for a frame that lost data on the way, the last good picture (the empty-frame
// marker for "KWJ6"); anything else is a wrong sample. Good frames are measured against the
// scene, and every sample goes to the output folder.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "decoder/decode_frame.h"
#include "decoder/decoder_state.h"

struct CaptureOptions;
struct CaptureOutput;
struct CaptureReport;
struct Read;
struct ScenePlayer;
struct StreamClient;

struct SampleChecker {
  const CaptureOptions* options = nullptr;
  uint32_t fourcc = 0;
  uint32_t sampleSize = 0;
  uint16_t packetSize = 0;
  std::unique_ptr<DecoderState, void (*)(DecoderState*)> reference{nullptr, DestroyDecoderState};
  std::vector<uint64_t> expected;  // per position of the scene: the sample's hash, 0 until made
  std::vector<bool> made;
  uint64_t lastGood = 0;           // the hash of the last good picture (zeros before the first)
  double psnrSum = 0;
};

void StartChecker(SampleChecker& checker, const CaptureOptions& options, uint32_t fourcc, const ScenePlayer& player,
                  const StreamClient& client, CaptureReport* report);

// Checks the reads that have completed, in order, and lets them go.
void CheckCompletedReads(SampleChecker& checker, ScenePlayer& player, StreamClient& client, CaptureOutput& output,
                         CaptureReport* report);

// The mean PSNR of the good frames, when all are in.
void FinishChecker(const SampleChecker& checker, CaptureReport* report);
