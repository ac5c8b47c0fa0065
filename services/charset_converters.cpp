#include "services/charset_converters.h"

#include <iconv.h>

#include <cerrno>

namespace telvorin {
namespace {

// A converter iconv_open could not open.
iconv_t noConverter() {
  return reinterpret_cast<iconv_t>(-1);
}

// The names held in the slot, not pointed to: the table needs no
// relocation when the program is loaded.
constexpr size_t kNameRoom = 10;

struct ConverterSlot {
  char to[kNameRoom];
  char from[kNameRoom];
  bool opened = false;
  // Whether the last conversion stopped short: its state is then put back
  // before the next. The sets are stateless, so one that ended whole left
  // none.
  bool stopped = false;
  iconv_t handle = nullptr;
};

// Global: a converter loads its module once, and the run may end by an
// error stop at any point, with nothing to close.
constinit ConverterSlot converters[] = {
    {"CP932", "UTF-8"},
    {"EUC-JP-MS", "CP932"},
    {"UTF-8", "EUC-JP-MS"},
};

ConverterSlot& slotFor(Conversion conversion) {
  ConverterSlot& slot = converters[static_cast<size_t>(conversion)];
  if (!slot.opened) {
    slot.handle = iconv_open(slot.to, slot.from);
    slot.opened = true;
  }
  return slot;
}

}  // namespace

bool hasConverter(Conversion conversion) {
  return slotFor(conversion).handle != noConverter();
}

Converted convertBytes(Conversion conversion, std::string_view in, char* out, size_t outSize) {
  ConverterSlot& slot = slotFor(conversion);
  if (slot.handle == noConverter()) return {};
  if (slot.stopped) iconv(slot.handle, nullptr, nullptr, nullptr, nullptr);
  char* from = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  size_t outLeft = outSize;
  const size_t result = iconv(slot.handle, &from, &inLeft, &out, &outLeft);
  const bool whole = result != static_cast<size_t>(-1) && inLeft == 0;
  slot.stopped = !whole;
  return {.read = in.size() - inLeft,
          .written = outSize - outLeft,
          .whole = whole,
          .incomplete = !whole && errno == EINVAL};
}

}  // namespace telvorin
