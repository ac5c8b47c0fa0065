// The fields of one row of Japan Post's CSV files: separated by commas,
// each either as it stands or in double quotes. No field of theirs holds a
// comma or a quote, so a quote stands only around a whole field.
#pragma once

#include <string_view>
#include <vector>

namespace telvorin {

// Fills fields with views of the row's fields, quotes taken off. False when
// a quote stands anywhere else; fields then holds those before it, the
// field that has it last, as it stands.
bool splitCsvRow(std::string_view row, std::vector<std::string_view>& fields);

}  // namespace telvorin
