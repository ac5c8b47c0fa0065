#include "services/utf8_form.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "services/charset_converters.h"
#include "services/shift_jis.h"

namespace telvorin {
namespace {

// A code's UTF-8 is learnt when it is first met; whether it comes back from
// UTF-8 as itself, only when an export first asks. The states with a
// UTF-8 form come last.
enum CodeState : uint8_t { unknown, leadByte, notShiftJis, inUtf8, good, changed };

constexpr size_t kMostCodeBytes = 4;

// What one code of CP932 (a single byte, or a lead byte and the next)
// gives.
struct CodeForm {
  uint8_t state = unknown;  // CodeState
  uint8_t size = 0;         // of the code: 1 or 2 bytes
  uint8_t length = 0;       // of its UTF-8
  uint8_t bytes[kMostCodeBytes] = {};
  uint16_t backAs = 0;  // for a changed code: the code UTF-8 gives back
};

constexpr size_t kWindows = 256 * 256;
constexpr size_t kCodeCount = kWindows + 256;

// The code that each two bytes begin with, the first byte high; then the
// single bytes, for the last byte of a text. Global, as the converters are:
// learnt once in the process; zero, that is unknown, until then.
CodeForm codeForms[kCodeCount];

// The UTF-8 of each code of two bytes that takes three and comes back as
// itself, as most of a Japanese text does, in the first three bytes of a
// word; 0 for every other, and before it is learnt. Indexed by the two
// bytes, the first one low: the export's loop reads them as one.
uint32_t threeBytePairs[kWindows];

inline size_t pairIndex(const uint8_t* at) {
  return at[0] | at[1] << 8;
}

uint16_t codeOf(const uint8_t* bytes, size_t size) {
  uint16_t code = 0;
  for (size_t i = 0; i < size; ++i) code = static_cast<uint16_t>(code << 8 | bytes[i]);
  return code;
}

std::string_view viewOf(const uint8_t* bytes, size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

// One code, as glibc converts it to UTF-8. glibc's CP932 keeps no state
// from one character to the next, so a text converts as its codes do, one
// after the other.
CodeForm learnUtf8(const uint8_t* code, size_t size) {
  CodeForm learnt;
  learnt.size = static_cast<uint8_t>(size);
  const Converted utf8 = convertBytes(Conversion::cp932ToUtf8, viewOf(code, size),
                                      reinterpret_cast<char*>(learnt.bytes), kMostCodeBytes);
  if (!utf8.whole) {
    learnt.state = size == 1 && utf8.incomplete ? leadByte : notShiftJis;
    return learnt;
  }
  learnt.length = static_cast<uint8_t>(utf8.written);
  learnt.state = inUtf8;
  return learnt;
}

// Whether the code of a form in UTF-8 comes back as itself; a text comes
// back whole when each of its codes does.
void learnWayBack(CodeForm& form, const uint8_t* code) {
  uint8_t back[kMostCodeBytes];
  const Converted shiftJis = convertBytes(Conversion::utf8ToCp932, viewOf(form.bytes, form.length),
                                          reinterpret_cast<char*>(back), kMostCodeBytes);
  const bool same =
      shiftJis.whole && shiftJis.written == form.size && std::memcmp(back, code, form.size) == 0;
  form.state = same ? good : changed;
  form.backAs = same ? 0 : codeOf(back, shiftJis.written);
  if (same && form.size == 2 && form.length == 3) {
    std::memcpy(&threeBytePairs[pairIndex(code)], form.bytes, sizeof(uint32_t));
  }
}

// Writes the UTF-8 of the codes from at on while they are pairs of
// threeBytePairs, two at a time, and gives how many it wrote.
inline size_t putThreeBytePairs(const uint8_t*& at, const uint8_t* end, uint8_t*& out) {
  const uint32_t* const pairs = threeBytePairs;
  const uint8_t* const from = at;
  for (; end - at >= 4; at += 4, out += 6) {
    const uint32_t first = pairs[pairIndex(at)];
    if (first == 0) break;
    const uint32_t second = pairs[pairIndex(at + 2)];
    std::memcpy(out, &first, sizeof first);
    if (second == 0) {
      at += 2;
      out += 3;
      return static_cast<size_t>(at - from) / 2;
    }
    std::memcpy(out + 3, &second, sizeof second);
  }
  if (end - at >= 2) {
    if (const uint32_t form = pairs[pairIndex(at)]; form != 0) {
      std::memcpy(out, &form, sizeof form);
      at += 2;
      out += 3;
    }
  }
  return static_cast<size_t>(at - from) / 2;
}

// Kept to plain pointers: the bytes written may alias anything, and the
// state of the loop must stay in registers.
inline CodeForm* singleAt(const uint8_t* at) {
  CodeForm* known = codeForms + kWindows + at[0];
  if (known->state == unknown) *known = learnUtf8(at, 1);
  return known;
}

// The code that the two bytes at `at` begin with: the first byte alone, or
// a lead byte and the next. One look-up a character.
inline CodeForm* windowAt(const uint8_t* at) {
  CodeForm* known = codeForms + (at[0] << 8 | at[1]);
  if (known->state == unknown) {
    const CodeForm* first = singleAt(at);
    *known = first->state == leadByte ? learnUtf8(at, 2) : *first;
  }
  return known;
}

inline CodeForm* formAt(const uint8_t* at, const uint8_t* end) {
  return end - at > 1 ? windowAt(at) : singleAt(at);
}
// The entry formAt gives, learnt or not yet.
inline const CodeForm* entryAt(const uint8_t* at, const uint8_t* end) {
  return end - at > 1 ? codeForms + (at[0] << 8 | at[1]) : codeForms + kWindows + at[0];
}

// The entry of the code at `at` by the Shift-JIS rule, which is glibc's:
// a pair's, or a single byte's.
inline CodeForm* entryOf(const uint8_t* at, bool pair) {
  return pair ? codeForms + (at[0] << 8 | at[1]) : codeForms + kWindows + at[0];
}
inline bool isNewAt(const uint8_t* at, const uint8_t* end) {
  return entryOf(at, end - at > 1 && isShiftJisLeadByte(at[0]))->state == unknown;
}

// Shows the bytes from `at` on, up to a run's length, by one conversion,
// and learns their codes from it: glibc's CP932 gives one character for
// each code, so the UTF-8 splits at its own lead bytes. A text shown is
// mostly codes met before, or mostly new ones, as the first lines of a run
// are. The bytes shown; 0 at a code that is no character.
size_t showNewCodes(const uint8_t* at, const uint8_t* end, char*& out) {
  constexpr ptrdiff_t kRunBytes = 256;
  const size_t size = end - at > kRunBytes ? kRunBytes : end - at;
  const Converted run =
      convertBytes(Conversion::cp932ToUtf8, viewOf(at, size), out, size * kMostUtf8BytesPerByte);
  const uint8_t* const converted = at + run.read;
  const auto* utf8 = reinterpret_cast<const uint8_t*>(out);
  const uint8_t* const utf8End = utf8 + run.written;
  // What converted holds whole codes: a lead byte there has its trail.
  for (; at < converted;) {
    const bool pair = isShiftJisLeadByte(at[0]);
    const size_t length = utf8LengthOfLead(*utf8);
    if (length == 0 || utf8 + length > utf8End) break;
    CodeForm* const known = entryOf(at, pair);
    if (known->state == unknown) {
      known->state = inUtf8;
      known->size = pair ? 2 : 1;
      known->length = static_cast<uint8_t>(length);
      // Whole words: the bytes past the form are never shown, and the
      // text's room holds them.
      std::memcpy(known->bytes, utf8, kMostCodeBytes);
    }
    at += pair ? 2 : 1;
    utf8 += length;
  }
  out += run.written;
  return run.read;
}

// Out of the loop of putInUtf8: a code met before only where it was shown.
[[gnu::noinline]] bool comesBackOnceTried(CodeForm& form, const uint8_t* code) {
  if (form.state == inUtf8) learnWayBack(form, code);
  return form.state == good;
}

}  // namespace

bool canPutInUtf8() {
  return hasConverter(Conversion::cp932ToUtf8) && hasConverter(Conversion::utf8ToCp932);
}

TextInUtf8 putInUtf8(std::string_view text, uint8_t* out) {
  const auto* at = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = at + text.size();
  uint8_t longest = 0;  // of the UTF-8 forms written
  int32_t column = 1;
  CodeForm* code = nullptr;
  for (;;) {
    if (const size_t pairs = putThreeBytePairs(at, end, out); pairs != 0) {
      column += static_cast<int32_t>(pairs);
      longest = 3;
    }
    if (at >= end) break;
    code = formAt(at, end);
    if (code->state != good && !comesBackOnceTried(*code, at)) break;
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

uint8_t* putKnownPairs(std::string_view text, uint8_t* out) {
  const auto* at = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = at + text.size();
  if (text.size() % 2 != 0) return nullptr;
  // Two codes a turn, after the first where their count is odd.
  if (text.size() % 4 != 0) {
    const uint32_t form = threeBytePairs[pairIndex(at)];
    if (form == 0) return nullptr;
    std::memcpy(out, &form, sizeof form);
    at += 2;
    out += 3;
  }
  // Every form has the high bit of its first byte, the lead byte of three.
  constexpr uint32_t kLeadBit = std::bit_cast<uint32_t>(std::array<uint8_t, 4>{0x80, 0, 0, 0});
  for (; at != end; at += 4, out += 6) {
    const uint32_t first = threeBytePairs[pairIndex(at)];
    const uint32_t second = threeBytePairs[pairIndex(at + 2)];
    if ((first & second & kLeadBit) == 0) return nullptr;
    std::memcpy(out, &first, sizeof first);
    std::memcpy(out + 3, &second, sizeof second);
  }
  return out;
}

std::string showInUtf8(std::string_view text) {
  // \xNN takes as many bytes for one as UTF-8 may; room for the last form's
  // whole bytes.
  std::string shown(text.size() * kMostUtf8BytesPerByte + kMostCodeBytes, '\0');
  char* out = shown.data();
  const auto* const start = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = start + text.size();
  for (const uint8_t* at = start; at < end;) {
    const CodeForm* code = entryAt(at, end);
    if (code->state == unknown) {
      const size_t shownNew = isNewAt(at, end) ? showNewCodes(at, end, out) : 0;
      at += shownNew;
      if (shownNew != 0) continue;
      code = formAt(at, end);
    }
    if (code->state >= inUtf8) {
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
  if (form->state < inUtf8 || form->size != code.size()) return {};
  return viewOf(form->bytes, form->length);
}

char32_t characterOfCp932(std::string_view code) {
  const std::string_view utf8 = utf8OfCode(code);
  if (utf8.empty()) return kNoCharacter;
  const std::u32string characters = charactersOfUtf8(utf8);
  return characters.size() == 1 ? characters.front() : kNoCharacter;
}

}  // namespace telvorin
