// The input of the packet-stream fuzz target:
//   byte 0    the stream's format (an entry of the offered table, modulo its length)
//   byte 1    the data pipe's maximum packet size P (kPacketSizes, modulo its length)
//   byte 2    session bits (kSession*)
//   byte 3    pool allocation that fails: 0 none, n the n-th from driver entry on
//   then ops until the input ends, each an op byte (kOp*, modulo kOpCount) and its bytes:
//     kOpData      byte 0 of the packet, then up to P - 1 bytes (the packet is P bytes, padded
//                  with zeros)
//     kOpMarker    0xFF 0x01, then up to P - 2 bytes
//     kOpNextData  the next sequence number the driver expects, then up to P - 1 bytes
//     kOpOdd       16-bit length (modulo P + 2), a status choice, then up to that many bytes
//     kOpRead      a client buffer size choice; queues a data request
//     kOpWorker    one pass of the poll worker (and a snapshot asked for first, by kSession*)
//     kOpFill      a 16-bit count n, at most kMaxFill: n numbered data packets of a fixed
//                  pattern (long stills)
//     kOpRestart   a packet size choice; the stream stopped, the camera's data pipe given
//                  that packet size (as another alternate setting would) and the stream run again
#pragma once

#include <cstdint>

namespace fuzz_packets {

inline constexpr uint16_t kPacketSizes[] = {1023, 128, 256, 512, 768, 16, 17, 15, 2, 1, 64, 1022, 0, 1024, 31, 300};

inline constexpr uint16_t kMaxFill = 4096;

inline constexpr uint8_t kSessionSnapshot = 0x01;    // "SnapShoot" set before each worker pass
inline constexpr uint8_t kSessionStillShoot = 0x02;  // "StillShoot" set before each worker pass
inline constexpr uint8_t kSessionNoFolder = 0x04;    // the snapshot folder does not exist
inline constexpr uint8_t kSessionButton = 0x08;      // the still button pressed before each pass

enum Op : uint8_t {
  kOpData,
  kOpMarker,
  kOpNextData,
  kOpOdd,
  kOpRead,
  kOpWorker,
  kOpFill,
  kOpRestart,
  kOpCount
};

}  // namespace fuzz_packets
