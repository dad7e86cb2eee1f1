// The even samples of two blocks (InverseDctEvenPairToRowsKernel, what the decode to half size
// keeps of each block): every form the build has and the processor runs against the definition
// (tests/decoder/reference_idct.h), samples (2i, 2j) of each block of the pair. The blocks of a
// pair take every combination of the shapes the forms treat apart, with random and extreme values
// and with the multipliers of every quantisation table; and every pair of real frames' blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "decoder/bit_reader.h"
#include "decoder/cpu_features.h"
#include "decoder/entropy_decoder.h"
#include "decoder/frame_format.h"
#include "decoder/inverse_dct.h"
#include "decoder/kernels.h"
#include "decoder/quant_tables.h"
#include "decoder/simd/simd_forms.h"
#include "tests/decoder/decode_fixture.h"
#include "tests/decoder/reference_idct.h"
#include "tools/framesource/camera_frame_source.h"

namespace {

struct EvenForm {
  const char* name;
  InverseDctEvenPairToRowsKernel run;
};

std::vector<EvenForm> EvenForms() {
  std::vector<EvenForm> forms = {{"scalar", InverseDctEvenPairToRowsScalar},
                                 {"chosen", ChooseDecoderKernels().inverseDctEvenPairToRows}};
#if defined(ZR_HAVE_SSE2_FORMS)
  forms.push_back({"SSE2", InverseDctEvenPairToRowsSse2});
#endif
#if defined(ZR_HAVE_SSE41_FORMS)
  if (CpuHasSse41()) forms.push_back({"SSE4.1", InverseDctEvenPairToRowsSse41});
#endif
  return forms;
}

constexpr uint8_t kUntouched = 0xA5;

// Both blocks' rows in one plane of kStride bytes a row, in an order of their own, the kept
// columns at kColumn of the first and kColumn + 4 of the second (side by side, as Y0 and Y1 are);
// the odd rows' entries point into the same plane, where nothing may be written.
void ExpectPairExact(const EvenForm& form, const int16_t* first, const int16_t* second, const int16_t* multipliers,
                     const std::string& what) {
  uint8_t reference[2][64];
  ReferenceInverseDct(first, multipliers, reference[0]);
  ReferenceInverseDct(second, multipliers, reference[1]);
  constexpr int kStride = 23, kColumn = 3, kRows = 16;
  uint8_t plane[kRows * kStride];
  std::memset(plane, kUntouched, sizeof plane);
  uint8_t* firstRows[8];
  uint8_t* secondRows[8];
  for (int r = 0; r < 8; ++r) {
    firstRows[r] = plane + kStride * (r % 2 == 0 ? 6 - r / 2 : 8 + r / 2);
    secondRows[r] = plane + kStride * (r % 2 == 0 ? r / 2 : 12 + r / 2);
  }
  form.run(first, second, multipliers, firstRows, kColumn, secondRows, kColumn + 4);
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kStride; ++x) {
      int expected = kUntouched;
      for (int b = 0; b < 2; ++b) {
        uint8_t* const* rows = b == 0 ? firstRows : secondRows;
        const int column = kColumn + 4 * b;
        for (int i = 0; i < 4; ++i) {
          if (rows[2 * i] == plane + kStride * y && x >= column && x < column + 4) {
            expected = reference[b][16 * i + 2 * (x - column)];
          }
        }
      }
      ASSERT_EQ(plane[kStride * y + x], expected) << form.name << " plane row " << y << " byte " << x << " " << what;
    }
  }
}

enum Shape { kDcOnly, kFirstRow, kFirstColumn, kLowQuarter, kUpperRows, kRightColumns, kSparse, kFull, kShapes };

const char* const kShapeNames[kShapes] = {"DC only",   "first row", "first column", "top-left 4x4",
                                          "rows 4-7",  "columns 4-7", "sparse",     "full"};

// A block of the shape: random values within `range`, or values at the limits.
void MakeBlock(Shape shape, bool extreme, int range, std::mt19937& random, int16_t coefficients[64]) {
  const int16_t extremes[] = {-32768, -32767, -1024, -1023, -1, 1, 1023, 1024, 32767};
  std::uniform_int_distribution<int> pick(0, 8), value(-range, range);
  for (int j = 0; j < 64; ++j) {
    const int row = j / 8, column = j % 8;
    bool coded = false;
    switch (shape) {
      case kDcOnly: coded = j == 0; break;
      case kFirstRow: coded = row == 0 && (column == 0 || random() % 2 == 0); break;
      case kFirstColumn: coded = column == 0 && (row == 0 || random() % 2 == 0); break;
      case kLowQuarter: coded = row < 4 && column < 4 && random() % 2 == 0; break;
      case kUpperRows: coded = j == 0 || (row >= 4 && random() % 3 == 0) || (row < 4 && random() % 5 == 0); break;
      case kRightColumns: coded = j == 0 || (row < 4 && column >= 4 && random() % 3 == 0); break;
      case kSparse: coded = random() % 8 == 0; break;
      case kFull: coded = true; break;
      case kShapes: break;
    }
    coefficients[j] = !coded ? 0 : static_cast<int16_t>(extreme ? extremes[pick(random)] : value(random));
  }
}

// Every pair of shapes, with random multipliers (of the whole 16-bit range: every sum wraps), the
// driver's multipliers of every quantisation table, and values in a range or at the limits
// (+-1023 times the multipliers is the largest a frame codes).
TEST(InverseDctEven, EveryFormGivesTheEvenSamplesOfEveryPairOfShapes) {
  const std::vector<EvenForm> forms = EvenForms();
  std::mt19937 random(23);
  for (int trial = 0; trial < 12000; ++trial) {
    const Shape a = static_cast<Shape>(trial % kShapes), b = static_cast<Shape>(trial / kShapes % kShapes);
    const int variant = trial / (kShapes * kShapes) % 4;  // 0, 1: real multipliers; 2: random; 3: random, small
    int16_t multipliers[64];
    if (variant < 2) {
      BuildDriverMultipliers(kQuantBaseTables.table[trial % 8], multipliers);
    } else {
      for (int16_t& m : multipliers) {
        m = static_cast<int16_t>(variant == 2 ? random() : 1 + random() % 245);
      }
    }
    const bool extreme = variant == 1 || trial % 5 == 0;
    const int range = variant == 2 ? 32767 : 1023;
    int16_t first[64], second[64];
    MakeBlock(a, extreme, range, random, first);
    MakeBlock(b, extreme, range, random, second);
    for (const EvenForm& form : forms) {
      ExpectPairExact(form, first, second, multipliers,
                      std::string("trial ") + std::to_string(trial) + ": " + kShapeNames[a] + " with " + kShapeNames[b]);
      if (HasFatalFailure()) return;
    }
  }
}

// Every pair a macroblock places together (Y0 Y1, Y2 Y3, Cb Cr) of real frames of pictures of
// different character, at every quantisation set.
TEST(InverseDctEven, EveryFormGivesTheEvenSamplesOfRealFramesPairs) {
  const std::vector<EvenForm> forms = EvenForms();
  for (const char* picture : {"scene", "gradient", "edges", "noise"}) {
    for (int set = 0; set < 4; ++set) {
      EncodedFrame frame;
      std::string error;
      ASSERT_TRUE(EncodeCameraFrame(MakeNamedPicture(picture, 320, 240), set, &frame, &error)) << error;
      TestDecoder d;
      ASSERT_TRUE(LoadQuantSetMultipliers(*d.state, set));
      const uint8_t* f = frame.cameraFrame.data();
      SetDecoderInput(*d.state, f + kCameraFrameStreamOffset, CameraFrameStreamLength(f),
                      static_cast<uint32_t>(frame.cameraFrame.size()) - kCameraFrameStreamOffset);
      PrimeBitReader(*d.state);
      for (int macroblock = 0; macroblock < 20 * 15; ++macroblock) {
        ASSERT_TRUE(DecodeMacroblockCoefficients(*d.state)) << picture << " set " << set << " macroblock " << macroblock;
        for (int b = 0; b < kBlocksPerMacroblock; b += 2) {
          const int16_t* multipliers = b < 4 ? d.state->lumaMultipliers : d.state->chromaMultipliers;
          for (const EvenForm& form : forms) {
            ExpectPairExact(form, d.state->coefficients[b], d.state->coefficients[b + 1], multipliers,
                            std::string(picture) + " set " + std::to_string(set) + " macroblock " +
                                std::to_string(macroblock) + " blocks " + std::to_string(b) + ", " +
                                std::to_string(b + 1));
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

}  // namespace
