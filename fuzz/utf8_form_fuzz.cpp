// The UTF-8 form of any bytes, code by code, against glibc converting the
// whole text both ways: the same UTF-8 where the text comes back as it was,
// a fault where it does not, and the fault at the first character that
// does not come back; shown, the same UTF-8 as glibc's wherever it converts;
// and the export's puts of known kanji, where they take the text, as the rest.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "services/utf8_form.h"
#include "tests/iconv_support.h"

namespace telvorin {
namespace {

std::string putOf(std::string_view text, TextInUtf8& said) {
  std::string out(text.size() * kMostUtf8BytesPerByte, '\0');
  auto* start = reinterpret_cast<uint8_t*>(out.data());
  said = putInUtf8(text, start);
  out.resize(said.end - start);
  return out;
}

bool comesBack(std::string_view text) {
  const std::optional<std::string> utf8 = convertWhole(text, "UTF-8", "CP932");
  return utf8 && convertWhole(*utf8, "CP932", "UTF-8") == text;
}

}  // namespace
}  // namespace telvorin

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace telvorin;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TextInUtf8 said;
  const std::optional<std::string> shown = convertWhole(text, "UTF-8", "CP932");
  if (shown) require(showInUtf8(text) == *shown);
  const std::string written = putOf(text, said);
  // A text that putKnownPairs takes comes out as putInUtf8 writes it; so
  // does one that putShortKnownPairs takes, which are those up to its most.
  std::string pairs(text.size() * kMostUtf8BytesPerByte, '\0');
  auto* const pairsStart = reinterpret_cast<uint8_t*>(pairs.data());
  const uint8_t* const end = putKnownPairs(text, pairsStart);
  if (end != nullptr) {
    require(said.fault == CharacterFault::none);
    require(pairs.substr(0, end - pairsStart) == written);
  }
  std::string shortPairs(text.size() * kMostUtf8BytesPerByte, '\0');
  auto* const shortStart = reinterpret_cast<uint8_t*>(shortPairs.data());
  const uint8_t* const shortEnd = putShortKnownPairs(text, shortStart);
  require((shortEnd != nullptr) == (end != nullptr && text.size() <= kMostShortKnownPairBytes));
  if (shortEnd != nullptr) require(shortPairs.substr(0, shortEnd - shortStart) == written);
  if (comesBack(text)) {
    require(said.fault == CharacterFault::none);
    require(written == convertWhole(text, "UTF-8", "CP932"));
    return 0;
  }
  require(said.fault != CharacterFault::none);
  // What comes before the fault comes back whole, and the fault's own
  // character does not.
  size_t before = 0;
  for (int32_t column = 1; column < said.faultColumn; ++column) {
    const bool lead =
        static_cast<unsigned char>(text[before]) >= 0x80 && !comesBack(text.substr(before, 1));
    before += lead ? 2 : 1;
  }
  require(comesBack(text.substr(0, before)));
  require(written == convertWhole(text.substr(0, before), "UTF-8", "CP932"));
  const size_t faultSize = said.faultCode > 0xFF ? 2 : 1;
  require(!comesBack(text.substr(before, faultSize)));
  return 0;
}
