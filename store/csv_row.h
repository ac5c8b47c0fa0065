// The fields of one row of Japan Post's CSV files: separated by commas,
// each either as it stands or in double quotes. No field of theirs holds a
// comma or a quote, so a quote stands only around a whole field.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace telvorin {

// Their rows have 15 fields at most; those past the kept ones are counted
// and their quotes checked, not held.
inline constexpr size_t kKeptCsvFields = 16;

struct CsvFields {
  // Quotes taken off; the one past them holds whichever field came last
  // after them.
  std::array<std::string_view, kKeptCsvFields + 1> kept;
  size_t count = 0;     // every field of the row
  size_t badQuote = 0;  // from 0: the first field with a quote inside it
};

// Fills fields with views of the row's fields. False when a quote stands
// anywhere but around a field; count and badQuote then name the first field
// that has one, kept as it stands, and the fields before it.
bool splitCsvRow(std::string_view row, CsvFields& fields);
// The same eight bytes at a time, which splitCsvRow is where the processor
// lacks SSE2 (it takes sixteen): the tests hold the two to one answer.
bool splitCsvRowPortably(std::string_view row, CsvFields& fields);

}  // namespace telvorin
