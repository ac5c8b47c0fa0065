// The hash of arbitrary bytes, cut into arbitrary pieces, by every form the
// machine has: each is the portable form's hash of the bytes whole. The byte
// at the start of each piece says how long the piece is, from one byte to
// two blocks, so that the fuzzer chooses the cuts as it chooses the bytes.
#include <algorithm>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "services/byte_hash.h"

namespace telvorin {
namespace {

size_t pieceStartingWith(uint8_t byte) {
  return byte < 0x80 ? 1u + byte : 1u + (byte - 0x80u) * 32;
}

uint64_t hashInPiecesBy(HashForm form, const uint8_t* bytes, size_t size) {
  ByteHash hash;
  for (size_t at = 0; at < size;) {
    const size_t piece = std::min(size - at, pieceStartingWith(bytes[at]));
    hashBytesBy(form, hash, bytes + at, piece);
    at += piece;
  }
  return finishHash(hash);
}

}  // namespace
}  // namespace telvorin

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using telvorin::HashForm;
  telvorin::ByteHash whole;
  if (size != 0) telvorin::hashBytesBy(HashForm::portable, whole, data, size);
  const uint64_t expected = telvorin::finishHash(whole);
  for (const HashForm form : {HashForm::portable, HashForm::sse2, HashForm::avx2}) {
    if (!telvorin::hasHashForm(form)) continue;
    telvorin::require(telvorin::hashInPiecesBy(form, data, size) == expected);
  }
  return 0;
}
