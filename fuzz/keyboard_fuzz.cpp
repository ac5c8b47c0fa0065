// The key decoder on arbitrary byte streams: every key takes at least one
// byte and never more than it was given, needMore comes only while more
// bytes may follow, and a stream delivered in pieces (at any single cut, and
// one byte at a time) gives the same keys as the stream delivered whole.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard.h"
#include "fuzz/fuzz_support.h"

namespace telvorin {
namespace {

constexpr size_t kLongestStreamCutEverywhere = 256;

struct DecodedKey {
  Key key;
  size_t used;
  bool operator==(const DecodedKey& other) const {
    return key.character == other.key.character && key.scan == other.key.scan &&
           key.shift == other.key.shift && key.rejectedOnly == other.key.rejectedOnly &&
           used == other.used;
  }
};

Decoded checkedDecode(std::string_view bytes, bool inputEnded) {
  const Decoded decoded = decodeKey(bytes, inputEnded);
  switch (decoded.status) {
    case DecodeStatus::key:
      require(decoded.used >= 1 && decoded.used <= bytes.size());
      break;
    case DecodeStatus::needMore:
      require(!inputEnded && !bytes.empty());
      break;
    case DecodeStatus::empty:
      require(bytes.empty());
      break;
  }
  return decoded;
}

// The keys of a stream that arrives as the given pieces and then ends, as a
// reader keeps the bytes it has not used yet.
std::vector<DecodedKey> keysOf(const std::vector<std::string_view>& pieces) {
  std::vector<DecodedKey> keys;
  std::string pending;
  for (const std::string_view piece : pieces) {
    pending += piece;
    for (Decoded d; (d = checkedDecode(pending, false)).status == DecodeStatus::key;) {
      keys.push_back({d.key, d.used});
      pending.erase(0, d.used);
    }
  }
  while (!pending.empty()) {
    const Decoded d = checkedDecode(pending, true);
    require(d.status == DecodeStatus::key);
    keys.push_back({d.key, d.used});
    pending.erase(0, d.used);
  }
  return keys;
}

}  // namespace
}  // namespace telvorin

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace telvorin;
  const std::string_view stream(reinterpret_cast<const char*>(data), size);
  const std::vector<DecodedKey> whole = keysOf({stream});

  std::vector<std::string_view> bytes;
  for (size_t at = 0; at < size; ++at) bytes.push_back(stream.substr(at, 1));
  require(keysOf(bytes) == whole);

  if (size <= kLongestStreamCutEverywhere) {
    for (size_t cut = 1; cut < size; ++cut) {
      require(keysOf({stream.substr(0, cut), stream.substr(cut)}) == whole);
    }
  }
  return 0;
}
