// The vector forms of the hash's inner loop: SSE2, which every x86-64 has,
// and AVX2, built for that instruction set alone and run only where the
// processor has it. Both keep a lane's words in a sum of their own, added to
// the lane beside once a run: the same sum as the portable form's, by fewer
// instructions, and none of them moves words between lanes in the loop.
#include "services/byte_hash_stripes.h"

#if defined(__SSE2__)
#include <immintrin.h>

namespace telvorin {

namespace {

constexpr int kNeighbours = 0x4E;  // each pair of 32-bit halves for the other

// The keys of the stripes from a place on, as bytes, so that the stripes and
// their keys move on by one offset.
const uint8_t* keysAt(size_t place) {
  return reinterpret_cast<const uint8_t*>(kStripeKeys.data() + place * kHashLanes);
}

__m128i loadSse2(const void* at) {
  return _mm_loadu_si128(static_cast<const __m128i*>(at));
}

// The keys are aligned, so that the xor takes them straight from memory.
__m128i keyedProductsBySse2(__m128i words, const uint8_t* keys) {
  const __m128i keyed =
      _mm_xor_si128(words, _mm_load_si128(reinterpret_cast<const __m128i*>(keys)));
  return _mm_mul_epu32(keyed, _mm_srli_epi64(keyed, 32));
}

// The multiply by a factor of 32 bits as two of the halves.
__m128i scrambledBySse2(__m128i lanes, const uint64_t* keys) {
  const __m128i mixed = _mm_xor_si128(_mm_xor_si128(lanes, _mm_srli_epi64(lanes, 47)),
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(keys)));
  const __m128i factor = _mm_set1_epi64x(kScrambleFactor);
  const __m128i high = _mm_mul_epu32(_mm_srli_epi64(mixed, 32), factor);
  return _mm_add_epi64(_mm_mul_epu32(mixed, factor), _mm_slli_epi64(high, 32));
}

}  // namespace

void takeStripesBySse2(HashLanes& lanes, const uint8_t* bytes, size_t place, size_t stripes) {
  constexpr size_t kParts = kHashStripeBytes / sizeof(__m128i);
  constexpr size_t kPartLanes = kHashLanes / kParts;
  __m128i laneSums[kParts];
  __m128i wordSums[kParts];
  for (size_t part = 0; part < kParts; ++part) {
    laneSums[part] = loadSse2(lanes.data() + part * kPartLanes);
    wordSums[part] = _mm_setzero_si128();
  }
  const uint8_t* keys = keysAt(place);
  for (size_t at = 0; at < stripes * kHashStripeBytes; at += kHashStripeBytes) {
    for (size_t part = 0; part < kParts; ++part) {
      const size_t partAt = at + part * sizeof(__m128i);
      const __m128i words = loadSse2(bytes + partAt);
      laneSums[part] = _mm_add_epi64(laneSums[part], keyedProductsBySse2(words, keys + partAt));
      wordSums[part] = _mm_add_epi64(wordSums[part], words);
    }
  }
  const bool endsBlock = place + stripes == kHashStripesPerBlock;
  for (size_t part = 0; part < kParts; ++part) {
    __m128i sum = _mm_add_epi64(laneSums[part], _mm_shuffle_epi32(wordSums[part], kNeighbours));
    if (endsBlock) sum = scrambledBySse2(sum, kScrambleKeys.data() + part * kPartLanes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes.data() + part * kPartLanes), sum);
  }
}

namespace {

__attribute__((target("avx2"))) __m256i loadAvx2(const void* at) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(at));
}

__attribute__((target("avx2"))) __m256i keyedProductsByAvx2(__m256i words, const uint8_t* keys) {
  const __m256i keyed = _mm256_xor_si256(words, loadAvx2(keys));
  return _mm256_mul_epu32(keyed, _mm256_srli_epi64(keyed, 32));
}

__attribute__((target("avx2"))) __m256i scrambledByAvx2(__m256i lanes, const uint64_t* keys) {
  const __m256i mixed =
      _mm256_xor_si256(_mm256_xor_si256(lanes, _mm256_srli_epi64(lanes, 47)), loadAvx2(keys));
  const __m256i factor = _mm256_set1_epi64x(kScrambleFactor);
  const __m256i high = _mm256_mul_epu32(_mm256_srli_epi64(mixed, 32), factor);
  return _mm256_add_epi64(_mm256_mul_epu32(mixed, factor), _mm256_slli_epi64(high, 32));
}

}  // namespace

__attribute__((target("avx2"))) void takeStripesByAvx2(HashLanes& lanes, const uint8_t* bytes,
                                                       size_t place, size_t stripes) {
  constexpr size_t kParts = kHashStripeBytes / sizeof(__m256i);
  constexpr size_t kPartLanes = kHashLanes / kParts;
  __m256i laneSums[kParts];
  __m256i wordSums[kParts];
  for (size_t part = 0; part < kParts; ++part) {
    laneSums[part] = loadAvx2(lanes.data() + part * kPartLanes);
    wordSums[part] = _mm256_setzero_si256();
  }
  const uint8_t* keys = keysAt(place);
  for (size_t at = 0; at < stripes * kHashStripeBytes; at += kHashStripeBytes) {
    for (size_t part = 0; part < kParts; ++part) {
      const size_t partAt = at + part * sizeof(__m256i);
      const __m256i words = loadAvx2(bytes + partAt);
      laneSums[part] = _mm256_add_epi64(laneSums[part], keyedProductsByAvx2(words, keys + partAt));
      wordSums[part] = _mm256_add_epi64(wordSums[part], words);
    }
  }
  const bool endsBlock = place + stripes == kHashStripesPerBlock;
  for (size_t part = 0; part < kParts; ++part) {
    __m256i sum =
        _mm256_add_epi64(laneSums[part], _mm256_shuffle_epi32(wordSums[part], kNeighbours));
    if (endsBlock) sum = scrambledByAvx2(sum, kScrambleKeys.data() + part * kPartLanes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes.data() + part * kPartLanes), sum);
  }
}

}  // namespace telvorin

#endif
