#include "services/utf8_form.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "services/charset_converters.h"
#include "services/cp932_forms.h"
#include "services/shift_jis.h"

namespace telvorin {
namespace {

uint16_t codeOf(const uint8_t* bytes, size_t size) {
  uint16_t code = 0;
  for (size_t i = 0; i < size; ++i) code = static_cast<uint16_t>(code << 8 | bytes[i]);
  return code;
}

std::string_view viewOf(const uint8_t* bytes, size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

// Writes the UTF-8 of the codes from at on while they are pairs of
// threeBytePairs, two at a time, and gives how many it wrote.
inline size_t putThreeBytePairs(const uint8_t*& at, const uint8_t* end, uint8_t*& out) {
  const uint32_t* const pairs = kCp932ThreeBytePairs;
  const uint8_t* const from = at;
  for (; end - at >= 4; at += 4, out += 6) {
    const uint32_t first = pairs[threeBytePairIndex(at)];
    if (first == 0) break;
    const uint32_t second = pairs[threeBytePairIndex(at + 2)];
    std::memcpy(out, &first, sizeof first);
    if (second == 0) {
      at += 2;
      out += 3;
      return static_cast<size_t>(at - from) / 2;
    }
    std::memcpy(out + 3, &second, sizeof second);
  }
  if (end - at >= 2) {
    if (const uint32_t form = pairs[threeBytePairIndex(at)]; form != 0) {
      std::memcpy(out, &form, sizeof form);
      at += 2;
      out += 3;
    }
  }
  return static_cast<size_t>(at - from) / 2;
}

// Every form of kCp932ThreeBytePairs has the high bit of its first byte, the
// lead byte of three; a code that has none is 0 there.
constexpr uint32_t kLeadBit = std::bit_cast<uint32_t>(std::array<uint8_t, 4>{0x80, 0, 0, 0});

// Writes the forms of the four codes at `at`, each the 4 bytes of its
// entry of which the next form covers the last; gives them anded.
inline uint32_t putFourPairs(const uint8_t* at, uint8_t* out) {
  const uint32_t* const pairs = kCp932ThreeBytePairs;
  const uint32_t forms[] = {pairs[threeBytePairIndex(at)], pairs[threeBytePairIndex(at + 2)],
                            pairs[threeBytePairIndex(at + 4)], pairs[threeBytePairIndex(at + 6)]};
  for (size_t i = 0; i < 4; ++i) std::memcpy(out + 3 * i, &forms[i], sizeof(uint32_t));
  return forms[0] & forms[1] & forms[2] & forms[3];
}

// Writes the form of the code at `at` as putFourPairs does; gives it.
inline uint32_t putPair(const uint8_t* at, uint8_t* out) {
  const uint32_t form = kCp932ThreeBytePairs[threeBytePairIndex(at)];
  std::memcpy(out, &form, sizeof form);
  return form;
}

// The most bytes of codes that putFewPairs takes.
constexpr size_t kFewPairBytes = 16;

// Writes the forms of the codes of the last `size` bytes of a text that ends
// at inEnd, up to kFewPairBytes, at their places before outEnd, in order as
// putPair does and with no turn of a loop; gives them anded, or 0 for an odd
// size or a greater one.
inline uint32_t putFewPairs(const uint8_t* inEnd, uint8_t* outEnd, size_t size) {
  uint32_t formsAnded = kLeadBit;
  const auto put = [&](ptrdiff_t k) { formsAnded &= putPair(inEnd - 2 * k, outEnd - 3 * k); };
  switch (size) {
    case 16:
      put(8);
      [[fallthrough]];
    case 14:
      put(7);
      [[fallthrough]];
    case 12:
      put(6);
      [[fallthrough]];
    case 10:
      put(5);
      [[fallthrough]];
    case 8:
      put(4);
      [[fallthrough]];
    case 6:
      put(3);
      [[fallthrough]];
    case 4:
      put(2);
      [[fallthrough]];
    case 2:
      put(1);
      [[fallthrough]];
    case 0:
      return formsAnded;
    default:
      return 0;
  }
}

static_assert(kMostShortKnownPairBytes == 2 * kFewPairBytes);

// putFewPairs of up to kMostShortKnownPairBytes: one jump into the puts for
// most sizes, two for the few sizes of kFewPairBytes and below.
inline uint32_t putLastPairs(const uint8_t* inEnd, uint8_t* outEnd, size_t size) {
  uint32_t formsAnded = kLeadBit;
  const auto put = [&](ptrdiff_t k) { formsAnded &= putPair(inEnd - 2 * k, outEnd - 3 * k); };
  switch (size) {
    case 32:
      put(16);
      [[fallthrough]];
    case 30:
      put(15);
      [[fallthrough]];
    case 28:
      put(14);
      [[fallthrough]];
    case 26:
      put(13);
      [[fallthrough]];
    case 24:
      put(12);
      [[fallthrough]];
    case 22:
      put(11);
      [[fallthrough]];
    case 20:
      put(10);
      [[fallthrough]];
    case 18:
      put(9);
      return formsAnded & putFewPairs(inEnd, outEnd, kFewPairBytes);
    default:
      return putFewPairs(inEnd, outEnd, size);
  }
}

// The code that the bytes at `at` begin with: the first byte alone, or a
// lead byte and the next. A lead byte at the end stands alone.
inline const CodeForm* formAt(const uint8_t* at, const uint8_t* end) {
  const CodeForm* single = kCp932Singles + at[0];
  if (single->state != leadByte || end - at < 2) return single;
  return kCp932Pairs + kCp932Rows[at[0]] * kByteValues + at[1];
}

}  // namespace

bool canPutInUtf8() {
  return hasConverter(Conversion::utf8ToCp932);
}

TextInUtf8 putInUtf8(std::string_view text, uint8_t* out) {
  const auto* at = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = at + text.size();
  uint8_t longest = 0;  // of the UTF-8 forms written
  int32_t column = 1;
  const CodeForm* code = nullptr;
  for (;;) {
    if (const size_t pairs = putThreeBytePairs(at, end, out); pairs != 0) {
      column += static_cast<int32_t>(pairs);
      longest = 3;
    }
    if (at >= end) break;
    code = formAt(at, end);
    if (code->state != good) break;
    const uint8_t length = code->length;
    std::memcpy(out, code->bytes, kMostCodeBytes);
    out += length;
    longest = length > longest ? length : longest;
    at += code->size;
    ++column;
  }
  TextInUtf8 put{.end = out, .nonAscii = longest >= 2, .longSequence = longest >= 3};
  if (at >= end) return put;
  put.fault = code->state == changed ? CharacterFault::changedByUtf8 : CharacterFault::notShiftJis;
  put.faultColumn = column;
  put.faultCode = codeOf(at, code->size);
  put.backAs = code->backAs;
  return put;
}

uint8_t* putShortKnownPairs(std::string_view text, uint8_t* out) {
  const uint8_t* const inEnd = reinterpret_cast<const uint8_t*>(text.data()) + text.size();
  // Every code takes three bytes; for an odd size, end is never given.
  uint8_t* const end = out + text.size() * 3 / 2;
  return (putLastPairs(inEnd, end, text.size()) & kLeadBit) != 0 ? end : nullptr;
}

uint8_t* putKnownPairs(std::string_view text, uint8_t* out) {
  // Turns of four codes until the rest is short; each form is checked once,
  // at the end.
  uint32_t formsAnded = kLeadBit;
  constexpr size_t kFourCodes = 8;
  for (; text.size() > kMostShortKnownPairBytes; text.remove_prefix(kFourCodes), out += 12)
    formsAnded &= putFourPairs(reinterpret_cast<const uint8_t*>(text.data()), out);
  uint8_t* const end = putShortKnownPairs(text, out);
  return (formsAnded & kLeadBit) != 0 ? end : nullptr;
}

std::string showInUtf8(std::string_view text) {
  // \xNN takes as many bytes for one as UTF-8 may; room for the last form's
  // whole bytes.
  std::string shown(text.size() * kMostUtf8BytesPerByte + kMostCodeBytes, '\0');
  char* out = shown.data();
  const auto* const start = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = start + text.size();
  for (const uint8_t* at = start; at < end;) {
    const CodeForm* code = formAt(at, end);
    if (code->state >= good) {
      std::memcpy(out, code->bytes, kMostCodeBytes);
      out += code->length;
      at += code->size;
      continue;
    }
    const size_t bytes = shiftJisPairLength(text, static_cast<size_t>(at - start));
    for (size_t i = 0; i < bytes; ++i) out = putByteShown(out, *at++);
  }
  shown.resize(static_cast<size_t>(out - shown.data()));
  return shown;
}

std::string_view utf8OfCode(std::string_view code) {
  if (code.empty() || code.size() > 2) return {};
  const auto* at = reinterpret_cast<const uint8_t*>(code.data());
  const CodeForm* form = formAt(at, at + code.size());
  if (form->state < good || form->size != code.size()) return {};
  return viewOf(form->bytes, form->length);
}

char32_t characterOfCp932(std::string_view code) {
  const std::string_view utf8 = utf8OfCode(code);
  if (utf8.empty()) return kNoCharacter;
  const std::u32string characters = charactersOfUtf8(utf8);
  return characters.size() == 1 ? characters.front() : kNoCharacter;
}

}  // namespace telvorin
