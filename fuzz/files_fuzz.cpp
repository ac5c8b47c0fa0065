// Reading lines and list items from arbitrary file contents. The input is
// written as a file in a scratch directory of this process and read through
// the numbered files, line by line by the rule of the program's own files
// and by that of edited text files, and item by item; each is
// compared with a reading of the bytes in memory that follows the rules
// directly. Only the errors of reading may come out.
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "services/conversions.h"
#include "services/files.h"

namespace telvorin {
namespace {

constexpr int kTextFile = 2;
constexpr char kFileName[] = "TELVORIN.TXT";
constexpr char kNul = 0x00;
constexpr char kLineFeed = 0x0A;
constexpr char kCarriageReturn = 0x0D;
constexpr char kEndOfData = 0x1A;

// The data end at the first Ctrl-Z.
std::string_view dataOf(std::string_view bytes) {
  return bytes.substr(0, bytes.find(kEndOfData));
}

// Lines as the rules cut them, with no length limit; a line longer than a
// text is where the program's own choice begins. In an edited text file a
// lone LF ends a line too, and a NUL is kept.
std::vector<std::string> referenceLines(std::string_view data, bool edited) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < data.size()) {
    std::string line;
    bool endedByLineFeed = false;
    while (at < data.size() && data[at] != kCarriageReturn) {
      const char byte = data[at++];
      if (byte == kNul && !edited) continue;
      if (byte == kLineFeed && edited) {
        endedByLineFeed = true;
        break;
      }
      line += byte;
      if (byte == kLineFeed && at < data.size() && data[at] == kCarriageReturn) line += data[at++];
    }
    if (at < data.size() && !endedByLineFeed) {
      ++at;
      if (at < data.size() && data[at] == kLineFeed) ++at;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

bool fitsInText(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line.size() >= kMaxTextLength) return false;
  }
  return true;
}

void checkLines(std::string_view bytes, bool edited) {
  if (edited) {
    openEditedTextFile(kFileName, kTextFile);
  } else {
    openFile(kFileName, FileMode::input, kTextFile);
  }
  std::vector<std::string> lines;
  size_t delivered = 0;
  Text line;
  while (!atEndOfFile(kTextFile)) {
    readLineInto(kTextFile, line);
    require(line.size() <= kMaxTextLength);
    require((edited || line.find(kNul) == Text::npos) && line.find(kEndOfData) == Text::npos);
    delivered += line.size();
    lines.push_back(line);
    require(delivered <= bytes.size() && lines.size() <= bytes.size());
  }
  require(errorNumberOf([&] { readLineInto(kTextFile, line); }) == kErrorInputPastEnd);
  closeFiles({kTextFile});
  const std::vector<std::string> expected = referenceLines(dataOf(bytes), edited);
  if (fitsInText(expected)) require(lines == expected);
}

struct ListReading {
  std::vector<int16_t> values;
  int error = kNoError;
};

// Items as the rules cut them, each converted as a list item is.
ListReading referenceList(std::string_view data) {
  ListReading reading;
  size_t at = 0;
  auto is = [&](char byte) { return at < data.size() && data[at] == byte; };
  auto skipBlanks = [&] {
    while (is(' ')) ++at;
  };
  for (;;) {
    skipBlanks();
    if (at == data.size()) {
      reading.error = kErrorInputPastEnd;
      return reading;
    }
    std::string item;
    while (at < data.size() && !is(',') && !is(' ') && !is(kCarriageReturn)) {
      const char byte = data[at++];
      if (byte != kNul) item += byte;
      if (byte == kLineFeed && is(kCarriageReturn)) ++at;
    }
    if (is(' ')) skipBlanks();
    if (is(',')) {
      ++at;
    } else if (is(kCarriageReturn)) {
      ++at;
      if (is(kLineFeed)) ++at;
    }
    int16_t value = 0;
    reading.error = errorNumberOf([&] {
      if (!item.empty()) value = roundToInt16(textToNumber(item));
    });
    if (reading.error != kNoError) return reading;
    reading.values.push_back(value);
  }
}

void checkList(std::string_view bytes) {
  openFile(kFileName, FileMode::input, kTextFile);
  ListReading reading;
  while (reading.error == kNoError) {
    int16_t value = 0;
    reading.error = errorNumberOf([&] { value = readListInteger(kTextFile); });
    if (reading.error == kNoError) reading.values.push_back(value);
    require(reading.values.size() <= bytes.size());
  }
  require(reading.error == kErrorOverflow || reading.error == kErrorTypeMismatch ||
          reading.error == kErrorInputPastEnd);
  if (reading.error == kErrorInputPastEnd) require(atEndOfFile(kTextFile));
  closeFiles({kTextFile});
  const ListReading expected = referenceList(dataOf(bytes));
  require(reading.values == expected.values && reading.error == expected.error);
}

}  // namespace
}  // namespace telvorin

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace telvorin;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ScratchVisit visit;
  std::ofstream(kFileName, std::ios::binary | std::ios::trunc) << bytes;
  checkLines(bytes, false);
  checkLines(bytes, true);
  checkList(bytes);
  return 0;
}
