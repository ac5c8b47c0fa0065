#include "services/utf8_form.h"

#include <cerrno>
#include <cstring>

namespace telvorin {
namespace {

enum CodeState : uint8_t { unknown, good, leadByte, notShiftJis, changed };

constexpr size_t kWindows = 256 * 256;
constexpr size_t kCodeCount = kWindows + 256;
constexpr size_t kMostCodeBytes = sizeof CodeForm{}.bytes;

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

struct Converted {
  bool whole = false;       // every byte converted
  bool incomplete = false;  // the bytes end inside a character
  size_t length = 0;
};

Converted convert(iconv_t converter, const uint8_t* bytes, size_t size, uint8_t* out) {
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes));
  char* to = reinterpret_cast<char*>(out);
  size_t inLeft = size;
  size_t outLeft = kMostCodeBytes;
  const size_t result = iconv(converter, &in, &inLeft, &to, &outLeft);
  const int error = errno;
  const bool whole = result == 0 && inLeft == 0;
  return {whole, !whole && error == EINVAL, kMostCodeBytes - outLeft};
}

// One code, as glibc converts it to UTF-8 and back. glibc's CP932 keeps no
// state from one character to the next, so a text converts as its codes do,
// one after the other, and comes back whole when each of them does.
CodeForm learn(const Utf8Form& form, const uint8_t* code, size_t size) {
  CodeForm learnt;
  learnt.size = static_cast<uint8_t>(size);
  const Converted utf8 = convert(form.toUtf8, code, size, learnt.bytes);
  if (!utf8.whole) {
    learnt.state = size == 1 && utf8.incomplete ? leadByte : notShiftJis;
    return learnt;
  }
  learnt.length = static_cast<uint8_t>(utf8.length);
  uint8_t back[kMostCodeBytes];
  const Converted shiftJis = convert(form.fromUtf8, learnt.bytes, learnt.length, back);
  if (shiftJis.whole && shiftJis.length == size && std::memcmp(back, code, size) == 0) {
    learnt.state = good;
    return learnt;
  }
  learnt.state = changed;
  learnt.length = static_cast<uint8_t>(shiftJis.length);
  std::memcpy(learnt.bytes, back, shiftJis.length);
  return learnt;
}

// Kept to plain pointers: the bytes written may alias anything, and the
// state of the loop must stay in registers.
inline const CodeForm* singleAt(const Utf8Form& form, CodeForm* codes, const uint8_t* at) {
  CodeForm* known = codes + kWindows + at[0];
  if (known->state == unknown) *known = learn(form, at, 1);
  return known;
}

// The code that the two bytes at `at` begin with: the first byte alone, or
// a lead byte and the next. One look-up a character.
inline const CodeForm* windowAt(const Utf8Form& form, CodeForm* codes, const uint8_t* at) {
  CodeForm* known = codes + (at[0] << 8 | at[1]);
  if (known->state == unknown) {
    const CodeForm* first = singleAt(form, codes, at);
    *known = first->state == leadByte ? learn(form, at, 2) : *first;
  }
  return known;
}

uint16_t codeOf(const uint8_t* bytes, size_t size) {
  uint16_t code = 0;
  for (size_t i = 0; i < size; ++i) code = static_cast<uint16_t>(code << 8 | bytes[i]);
  return code;
}

}  // namespace

std::optional<Utf8Form> openUtf8Form() {
  const iconv_t toUtf8 = iconv_open("UTF-8", "CP932");
  if (toUtf8 == kNoConverter) return std::nullopt;
  const iconv_t fromUtf8 = iconv_open("CP932", "UTF-8");
  if (fromUtf8 == kNoConverter) {
    iconv_close(toUtf8);
    return std::nullopt;
  }
  return Utf8Form{toUtf8, fromUtf8, std::vector<CodeForm>(kCodeCount)};
}

void closeUtf8Form(Utf8Form& form) {
  iconv_close(form.toUtf8);
  iconv_close(form.fromUtf8);
}

TextInUtf8 putInUtf8(Utf8Form& form, std::string_view text, uint8_t* out) {
  CodeForm* const codes = form.codes.data();
  const auto* at = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = at + text.size();
  uint8_t longest = 0;  // of the UTF-8 forms written
  int32_t column = 1;
  const CodeForm* code = nullptr;
  for (; at < end; at += code->size, ++column) {
    code = end - at > 1 ? windowAt(form, codes, at) : singleAt(form, codes, at);
    if (code->state != good) break;
    const uint8_t length = code->length;
    std::memcpy(out, code->bytes, kMostCodeBytes);
    out += length;
    longest = length > longest ? length : longest;
  }
  TextInUtf8 put{.end = out, .nonAscii = longest >= 2, .longSequence = longest >= 3};
  if (at >= end) return put;
  put.fault = code->state == changed ? CharacterFault::changedByUtf8 : CharacterFault::notShiftJis;
  put.faultColumn = column;
  put.faultCode = codeOf(at, code->size);
  if (code->state == changed) put.backAs = codeOf(code->bytes, code->length);
  return put;
}

}  // namespace telvorin
