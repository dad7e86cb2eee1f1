// RunDecoder and the two output paths of the decode entry.
#include "decoder/decode_frame.h"

#include "decoder/block_decoder.h"
#include "decoder/defect_fix.h"
#include "decoder/frame_format.h"
#include "decoder/scaling.h"

namespace {

// What the two output paths share: the frame's stream and the filter switches.
struct FrameJob {
  FrameStream stream;
  bool defectFilter;
  bool gamma;
};

enum class Refusal { none, early, failed };

// The checks before any decoding: buffers present, a frame that holds its head, and a selector
// of 0 to 3, whose set is made current.
Refusal PrepareFrame(DecoderState& state, const DecodeSettings& settings, const uint8_t* frame,
                     uint32_t frameSize, FrameJob& job) {
  if (state.workingFrame == nullptr || state.scratchA == nullptr || state.scratchB == nullptr) {
    return Refusal::early;
  }
  if (frame == nullptr || frameSize < kCameraFrameHeadSize) return Refusal::early;
  const uint8_t selector = CameraFrameSelector(frame);
  if (selector > 3) return Refusal::early;
  if (!SelectQuantSet(state, selector)) return Refusal::failed;
  job.stream.start = frame + kCameraFrameStreamOffset;
  job.stream.length = CameraFrameStreamLength(frame);
  job.stream.readable = frameSize - kCameraFrameHeadSize;
  job.defectFilter = DefectListIsActive(settings.defectList);
  job.gamma = settings.gammaLevel != 0;
  return Refusal::none;
}

// Scales `from` (the camera's size) to the output size in `to`, with `between` as the 160 x 120
// intermediate of the 128- and 176-wide chains. Returns the groups of luma rows, each ending in a
// repeated row, of the planes it made (those of its last step), or 0 when that step repeats no row
// or nothing was made.
// The intermediate is made only when the second step knows the output size: for another height
// that step writes nothing anyway, and the intermediate (in the client's buffer on the RGB24
// path) could be larger than the client's picture.
int32_t ScaleToOutput(const DecoderKernels& kernels, const uint8_t* from, uint8_t* between, uint8_t* to,
                      int32_t sourceWidth, int32_t sourceHeight, int32_t outputWidth, int32_t outputHeight) {
  if (outputWidth == 128) {
    if (outputHeight != 96) return 0;
    StretchPlanar(from, between, 160, 112, 160, 120, kernels);
    ScalePlanar(between, to, 160, 120, outputWidth, outputHeight, kernels);
    return RepeatedRowGroup(160, 120, outputWidth, outputHeight);
  }
  if (outputWidth == 176) {
    if (outputHeight != 144) return 0;
    ShrinkPlanar(from, between, 320, 240, 160, 120, kernels);
    ScalePlanar(between, to, 160, 120, outputWidth, outputHeight, kernels);
    return RepeatedRowGroup(160, 120, outputWidth, outputHeight);
  }
  ScalePlanar(from, to, sourceWidth, sourceHeight, outputWidth, outputHeight, kernels);
  return RepeatedRowGroup(sourceWidth, sourceHeight, outputWidth, outputHeight);
}

// The planar decoder run straight into `destination`, every line table entry of the current
// planar geometry moved there for the run and back after it. kHalfSize: the decode straight to
// half the camera's size (RunHalfSizeBlockDecoder), the planes of (width / 2) x (height / 2), as
// the camera-size planes shrunk by 2 both ways would be; each entry moves to a quarter of its
// offset, so that the entry of an even row is the row of half its number (the sizes are whole
// macroblocks, so every offset divides by 4).
template <bool kHalfSize = false>
bool RunPlanarDecoderInPlace(DecoderState& state, const FrameStream& stream, uint8_t* destination) {
  if (state.currentLayout != kPlanarLayout) return false;
  if (kHalfSize && (state.currentWidth % 16 != 0 || state.currentHeight % 16 != 0)) return false;
  constexpr int kShift = kHalfSize ? 2 : 0;
  SetDecoderInput(state, stream.start, stream.length, stream.readable);
  const int32_t rows = 2 * state.currentHeight;
  uint8_t* const working = state.workingFrame;
  for (int32_t r = 0; r < rows; ++r) state.lineTable[r] = destination + ((state.lineTable[r] - working) >> kShift);
  const bool decoded = kHalfSize ? RunHalfSizeBlockDecoder(state) : RunBlockDecoder(state, kPlanarDecoderKind);
  for (int32_t r = 0; r < rows; ++r) state.lineTable[r] = working + ((state.lineTable[r] - destination) << kShift);
  return decoded;
}

// Whether the planar chain's first step from the camera size to the output size is the shrink by
// 2 both ways, which keeps the first sample of every pair of samples of the first row of every
// pair of rows (ScaleToOutput): a listed shrink of periods 2 and 2, or the 176 x 144 chain from
// 320 x 240 through 160 x 120.
bool StartsByHalving(int32_t sourceWidth, int32_t sourceHeight, int32_t outputWidth, int32_t outputHeight) {
  if (outputWidth == 128) return false;
  if (outputWidth == 176) return outputHeight == 144 && sourceWidth == 320 && sourceHeight == 240;
  for (const ScalePair& pair : kScalePairs) {
    if (pair.sw == sourceWidth && pair.sh == sourceHeight && pair.dw == outputWidth && pair.dh == outputHeight) {
      return pair.operation == ScaleOperation::shrink && pair.px == 2 && pair.py == 2;
    }
  }
  return false;
}

// The planar chain of the RGB24 path when it starts by halving and has no defect repair (which
// works on the camera-size planes): the half-size planes decoded straight into scratch B and
// copied into scratch A when they are the output size, or else scaled into scratch A; then the
// gamma lift. Scratch A then holds what the chain through the camera-size planes leaves there,
// also past the planes (the copy keeps what the buffers held there where changing places would
// not), and after a failed run scratch A and the client's buffer are as they were. Returns the
// planes, or null when the stream did not decode; rowGroup as FinishPlanarChain gives it.
const uint8_t* RunHalvingChain(DecoderState& state, const FrameStream& stream, const uint8_t* gammaTable,
                               int32_t sourceWidth, int32_t sourceHeight, int32_t outputWidth, int32_t outputHeight,
                               int32_t* rowGroup) {
  if (!RunPlanarDecoderInPlace<true>(state, stream, state.scratchB)) return nullptr;
  const int32_t halfWidth = sourceWidth / 2, halfHeight = sourceHeight / 2;
  if (halfWidth == outputWidth && halfHeight == outputHeight) {
    __builtin_memcpy(state.scratchA, state.scratchB, static_cast<uint32_t>(outputWidth * outputHeight) * 3 / 2);
    *rowGroup = 0;
  } else {
    ScalePlanar(state.scratchB, state.scratchA, halfWidth, halfHeight, outputWidth, outputHeight, state.kernels);
    *rowGroup = RepeatedRowGroup(halfWidth, halfHeight, outputWidth, outputHeight);
  }
  if (gammaTable != nullptr) ApplyGammaToLuma(gammaTable, state.scratchA, outputWidth, outputHeight);
  return state.scratchA;
}

// The planar decoder run straight into scratch B, which becomes scratch A when the run succeeds
// (the two buffers change places): scratch A then holds the planes, and after a failed run it
// holds what it held before, while scratch B holds the macroblocks placed before the failure
// over whatever it held. Nothing reads scratch B before a run or a scaling step writes it.
bool DecodeIntoScratchA(DecoderState& state, const FrameStream& stream) {
  if (!RunPlanarDecoderInPlace(state, stream, state.scratchB)) return false;
  uint8_t* const planes = state.scratchB;
  state.scratchB = state.scratchA;
  state.scratchA = planes;
  return true;
}

bool SameSize(int32_t sw, int32_t sh, int32_t dw, int32_t dh) { return sw == dw && sh == dh; }

// What follows the run of the planar chain: the defect repair over chain.coded (also after a run
// that failed, over whatever it holds), and after a successful run the scaling to the output
// size and the gamma lift. Returns the planes at the output size, or null after a failed run;
// rowGroup (when not null) receives the repeated-row groups of those planes (ScaleToOutput).
const uint8_t* FinishPlanarChain(DecoderState& state, const DecodeSettings& settings, bool decoded,
                                 const PlanarChain& chain, int32_t sourceWidth, int32_t sourceHeight,
                                 int32_t outputWidth, int32_t outputHeight, int32_t* rowGroup = nullptr) {
  if (DefectListIsActive(settings.defectList)) {
    FixDefectPixels(settings.defectList, chain.coded, state.currentWidth, state.currentHeight,
                    state.debugPrint);
  }
  if (!decoded) return nullptr;
  uint8_t* planes = chain.coded;
  int32_t group = 0;
  if (!SameSize(sourceWidth, sourceHeight, outputWidth, outputHeight)) {
    group = ScaleToOutput(state.kernels, chain.coded, chain.between, chain.scaled, sourceWidth, sourceHeight,
                          outputWidth, outputHeight);
    planes = chain.scaled;
  }
  if (rowGroup != nullptr) *rowGroup = group;
  if (chain.gammaTable != nullptr) ApplyGammaToLuma(chain.gammaTable, planes, outputWidth, outputHeight);
  return planes;
}

// Whether the planar output's byte count is a positive 32-bit number (the output itself is the
// client's buffer, which holds the output size).
bool PlanarOutputSizeValid(int32_t outputWidth, int32_t outputHeight) {
  return outputWidth > 0 && outputHeight > 0 &&
         static_cast<uint64_t>(outputWidth) * static_cast<uint64_t>(outputHeight) * 3 / 2 <= INT32_MAX;
}

// Whether planes of the output size fit the scratch buffer they are converted from (and can be
// converted: both sides even).
bool ConvertedOutputFits(int32_t outputWidth, int32_t outputHeight) {
  return outputWidth > 0 && outputHeight > 0 && outputWidth % 2 == 0 && outputHeight % 2 == 0 &&
         static_cast<uint32_t>(outputWidth) * static_cast<uint32_t>(outputHeight) * 3 <= kScratchSize;
}

}  // namespace

bool RunDecoder(DecoderState& state, const uint8_t* stream, uint32_t length, uint32_t readable,
                uint8_t* destination, int32_t kind) {
  if (kind != kRgbDecoderKind && kind != kPlanarDecoderKind) return false;
  SetDecoderInput(state, stream, length, readable);
  if (!RunBlockDecoder(state, kind)) return false;
  const uint32_t pixels = static_cast<uint32_t>(state.currentWidth) * static_cast<uint32_t>(state.currentHeight);
  const uint32_t bytes = kind == kRgbDecoderKind ? pixels * 3 : pixels * 3 / 2;
  __builtin_memcpy(destination, state.workingFrame, bytes);
  return true;
}

const uint8_t* RunPlanarChain(DecoderState& state, const DecodeSettings& settings,
                              const FrameStream& stream, const PlanarChain& chain,
                              int32_t sourceWidth, int32_t sourceHeight, int32_t outputWidth,
                              int32_t outputHeight, int32_t* rowGroup) {
  const bool decoded = chain.codedIsScratch
                           ? RunPlanarDecoderInPlace(state, stream, chain.coded)
                           : RunDecoder(state, stream.start, stream.length, stream.readable, chain.coded,
                                        kPlanarDecoderKind);
  return FinishPlanarChain(state, settings, decoded, chain, sourceWidth, sourceHeight, outputWidth, outputHeight,
                           rowGroup);
}

bool DecodeFrameI420(DecoderState& state, const DecodeSettings& settings, const uint8_t* frame,
                     uint32_t frameSize, uint8_t* output, uint32_t* bytesWritten,
                     int32_t sourceWidth, int32_t sourceHeight, int32_t outputWidth,
                     int32_t outputHeight) {
  FrameJob job;
  const Refusal refusal = PrepareFrame(state, settings, frame, frameSize, job);
  if (refusal == Refusal::early) return false;
  bool ok = false;
  if (refusal == Refusal::none && PlanarOutputSizeValid(outputWidth, outputHeight) &&
      SetDecodeGeometry(state, sourceWidth, sourceHeight, kPlanarLayout)) {
    const uint8_t* const gammaTable = job.gamma ? state.gamma.appliedTable : nullptr;
    if (SameSize(sourceWidth, sourceHeight, outputWidth, outputHeight)) {
      // At the camera size the planes go to the client's buffer, which keeps what it held when
      // the run fails.
      const PlanarChain chain = {output, state.scratchB, output, gammaTable, false};
      ok = RunPlanarChain(state, settings, job.stream, chain, sourceWidth, sourceHeight, outputWidth,
                          outputHeight) != nullptr;
    } else {
      // The planes end in scratch A and are scaled from there into the client's buffer; scratch B
      // (no longer the planes) holds the 160 x 120 intermediate of the two-step chains.
      const bool decoded = DecodeIntoScratchA(state, job.stream);
      const PlanarChain chain = {state.scratchA, state.scratchB, output, gammaTable, false};
      ok = FinishPlanarChain(state, settings, decoded, chain, sourceWidth, sourceHeight, outputWidth,
                             outputHeight) != nullptr;
    }
  }
  *bytesWritten = ok ? static_cast<uint32_t>(static_cast<int64_t>(outputWidth) * outputHeight * 3 / 2) : 0;
  return ok;
}

bool DecodeFrameRgb24(DecoderState& state, const DecodeSettings& settings, const uint8_t* frame,
                      uint32_t frameSize, uint8_t* output, uint32_t* bytesWritten,
                      int32_t sourceWidth, int32_t sourceHeight, int32_t outputWidth,
                      int32_t outputHeight) {
  FrameJob job;
  const Refusal refusal = PrepareFrame(state, settings, frame, frameSize, job);
  if (refusal == Refusal::early) return false;
  const bool sameSize = SameSize(sourceWidth, sourceHeight, outputWidth, outputHeight);
  bool ok = false;
  if (refusal != Refusal::none) {
    ok = false;
  } else if (sameSize && !job.gamma && !job.defectFilter) {
    // The direct case: the RGB decoder converts colour itself.
    ok = SetDecodeGeometry(state, sourceWidth, sourceHeight, kRgbLayout) &&
         RunDecoder(state, job.stream.start, job.stream.length, job.stream.readable, output,
                    kRgbDecoderKind);
  } else if (ConvertedOutputFits(outputWidth, outputHeight) &&
             SetDecodeGeometry(state, sourceWidth, sourceHeight, kPlanarLayout)) {
    // The planes end in scratch A, and scratch A keeps what it held when a run fails (an output
    // size the scaler does not know converts it as it stands). At the camera size the run fills
    // scratch B, which then becomes scratch A. When the planes are scaled, the camera-size planes
    // stay in scratch B, which the decoder writes directly (it is read only after a run has filled
    // it), and the client's buffer holds the 160 x 120 intermediate until the conversion
    // overwrites it. Without the defect repair, a chain that starts by halving decodes straight
    // to half size instead.
    const uint8_t* const gammaTable = job.gamma ? state.gamma.appliedTable : nullptr;
    int32_t rowGroup = 0;
    const uint8_t* planes = nullptr;
    if (!sameSize && !job.defectFilter && state.kernels.inverseDctEvenPairToRows != nullptr &&
        StartsByHalving(sourceWidth, sourceHeight, outputWidth, outputHeight)) {
      planes = RunHalvingChain(state, job.stream, gammaTable, sourceWidth, sourceHeight, outputWidth, outputHeight,
                               &rowGroup);
    } else {
      const bool decoded = sameSize ? DecodeIntoScratchA(state, job.stream)
                                    : RunPlanarDecoderInPlace(state, job.stream, state.scratchB);
      const PlanarChain chain = {sameSize ? state.scratchA : state.scratchB, output, state.scratchA, gammaTable,
                                 !sameSize};
      planes = FinishPlanarChain(state, settings, decoded, chain, sourceWidth, sourceHeight, outputWidth,
                                 outputHeight, &rowGroup);
    }
    if (planes != nullptr) {
      ConvertStretchedPlanarToRgb24(state.planarToRgb, planes, output, outputWidth, outputHeight, rowGroup);
    }
    ok = planes != nullptr;
  }
  *bytesWritten = ok ? static_cast<uint32_t>(outputWidth * outputHeight * 3) : 0;
  return ok;
}

bool DecodeFrame(DecoderState& state, const DecodeSettings& settings, const uint8_t* frame,
                 uint32_t frameSize, uint8_t* output, uint32_t* bytesWritten, int32_t sourceWidth,
                 int32_t sourceHeight, int32_t outputWidth, int32_t outputHeight, uint32_t fourCc) {
  if (fourCc == kFourCcRgb24) {
    return DecodeFrameRgb24(state, settings, frame, frameSize, output, bytesWritten, sourceWidth,
                            sourceHeight, outputWidth, outputHeight);
  }
  if (fourCc == kFourCcI420 || fourCc == kFourCcIyuv) {
    return DecodeFrameI420(state, settings, frame, frameSize, output, bytesWritten, sourceWidth,
                           sourceHeight, outputWidth, outputHeight);
  }
  return true;
}
