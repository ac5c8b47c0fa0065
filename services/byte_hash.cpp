#include "services/byte_hash.h"

#include <algorithm>
#include <cstring>

#include "services/byte_hash_stripes.h"

namespace telvorin {

namespace {

constexpr size_t kWord = sizeof(uint64_t);

uint64_t loadWord(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, kWord);
  return word;
}

// A multiply carries each bit only upward; the high bits folded down first
// reach the low ones too. Each step is one to one.
uint64_t scrambled(uint64_t lane, uint64_t key) {
  return (lane ^ (lane >> 47) ^ key) * kScrambleFactor;
}

void takeStripesBy(HashForm form, HashLanes& lanes, const uint8_t* bytes, size_t place,
                   size_t stripes) {
#if defined(__SSE2__)
  if (form == HashForm::avx2) return takeStripesByAvx2(lanes, bytes, place, stripes);
  if (form == HashForm::sse2) return takeStripesBySse2(lanes, bytes, place, stripes);
#endif
  takeStripesPortably(lanes, bytes, place, stripes);
}

// Up to the end of a block at a time, where the lanes are scrambled.
void takeWholeStripes(HashForm form, ByteHash& hash, const uint8_t* bytes, size_t stripes) {
  while (stripes != 0) {
    const size_t place = hash.stripes % kHashStripesPerBlock;
    const size_t run = std::min(stripes, kHashStripesPerBlock - place);
    takeStripesBy(form, hash.lanes, bytes, place, run);
    hash.stripes += run;
    bytes += run * kHashStripeBytes;
    stripes -= run;
  }
}

void appendToTail(ByteHash& hash, const uint8_t* bytes, size_t size) {
  std::memcpy(hash.tail + hash.tailBytes, bytes, size);
  hash.tailBytes += static_cast<unsigned>(size);
}

}  // namespace

// A zero half of a keyed word makes its product zero whatever the other
// half is; the word itself, added to the lane beside, still counts.
void takeStripesPortably(HashLanes& lanes, const uint8_t* bytes, size_t place, size_t stripes) {
  const uint64_t* keys = kStripeKeys.data() + place * kHashLanes;
  for (size_t stripe = 0; stripe < stripes; ++stripe) {
    for (size_t i = 0; i < kHashLanes; ++i) {
      const uint64_t word = loadWord(bytes + i * kWord);
      const uint64_t keyed = word ^ keys[i];
      lanes[i] += (keyed & 0xFFFFFFFF) * (keyed >> 32);
      lanes[i ^ 1] += word;
    }
    bytes += kHashStripeBytes;
    keys += kHashLanes;
  }
  if (place + stripes < kHashStripesPerBlock) return;
  for (size_t i = 0; i < kHashLanes; ++i) lanes[i] = scrambled(lanes[i], kScrambleKeys[i]);
}

bool hasHashForm(HashForm form) {
  if (form == HashForm::portable) return true;
#if defined(__SSE2__)
  return form == HashForm::sse2 || __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// The processor is asked once: its answer stands for the process.
HashForm fastestHashForm() {
  static const HashForm fastest = hasHashForm(HashForm::avx2)   ? HashForm::avx2
                                  : hasHashForm(HashForm::sse2) ? HashForm::sse2
                                                                : HashForm::portable;
  return fastest;
}

void hashBytesBy(HashForm form, ByteHash& hash, const uint8_t* bytes, size_t size) {
  if (hash.tailBytes != 0) {
    const size_t taken = std::min(size, kHashStripeBytes - hash.tailBytes);
    appendToTail(hash, bytes, taken);
    if (hash.tailBytes < kHashStripeBytes) return;
    takeWholeStripes(form, hash, hash.tail, 1);
    hash.tailBytes = 0;
    bytes += taken;
    size -= taken;
  }
  const size_t whole = size / kHashStripeBytes;
  takeWholeStripes(form, hash, bytes, whole);
  appendToTail(hash, bytes + whole * kHashStripeBytes, size % kHashStripeBytes);
}

// The tail is taken with zeros after it, and the length, which tells those
// zeros from bytes, starts the fold. Each lane joins it through a spread
// that is one to one, so that a change in one lane alone always shows.
uint64_t finishHash(const ByteHash& hash) {
  HashLanes lanes = hash.lanes;
  if (hash.tailBytes != 0) {
    uint8_t last[kHashStripeBytes] = {};
    std::memcpy(last, hash.tail, hash.tailBytes);
    takeStripesPortably(lanes, last, hash.stripes % kHashStripesPerBlock, 1);
  }
  uint64_t folded = spreadBits(hash.stripes * kHashStripeBytes + hash.tailBytes);
  for (const uint64_t lane : lanes) folded = spreadBits(folded ^ lane);
  return folded;
}

}  // namespace telvorin
