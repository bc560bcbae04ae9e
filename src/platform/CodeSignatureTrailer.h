#pragma once

#include <cstdint>
#include <cstring>
#include <optional>

namespace ridor {

// A signed file is its own bytes, then the signature block (a DER CMS
// SignedData, detached, over every byte before it), then this fixed trailer:
//   8 bytes   length of the signature block, unsigned, little-endian
//   16 bytes  the magic "RidorirOzorazSig"
// The trailer sits at the very end so that a reader finds the block from the
// file's size alone and can strip it again. The layout is the same on every
// platform; only the verifier behind it differs.
inline constexpr char kCodeSignatureMagic[16] = {'R', 'i', 'd', 'o', 'r', 'i', 'r', 'O',
                                                 'z', 'o', 'r', 'a', 'z', 'S', 'i', 'g'};
inline constexpr std::int64_t kCodeSignatureTrailerSize = 8 + sizeof(kCodeSignatureMagic);

// Writes the trailer for a block of blockLength bytes into out.
inline void MakeCodeSignatureTrailer(std::uint64_t blockLength, char (&out)[kCodeSignatureTrailerSize]) {
  for (int i = 0; i < 8; ++i) {
    out[i] = static_cast<char>((blockLength >> (8 * i)) & 0xFF);
  }
  std::memcpy(out + 8, kCodeSignatureMagic, sizeof(kCodeSignatureMagic));
}

// The block length a trailer announces; nullopt when the bytes are not a
// trailer (the file carries no signature block).
inline std::optional<std::uint64_t> ParseCodeSignatureTrailer(const char (&trailer)[kCodeSignatureTrailerSize]) {
  if (std::memcmp(trailer + 8, kCodeSignatureMagic, sizeof(kCodeSignatureMagic)) != 0) {
    return std::nullopt;
  }
  std::uint64_t length = 0;
  for (int i = 7; i >= 0; --i) {
    length = (length << 8) | static_cast<unsigned char>(trailer[i]);
  }
  return length;
}

}  // namespace ridor
