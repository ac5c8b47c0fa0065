#include "store/csv_row.h"

namespace telvorin {

bool splitCsvRow(std::string_view row, std::vector<std::string_view>& fields) {
  fields.clear();
  for (;;) {
    const size_t comma = row.find(',');
    std::string_view field = row.substr(0, comma);
    fields.push_back(field);
    if (field.starts_with('"')) {
      if (field.size() < 2 || !field.ends_with('"')) return false;
      field = field.substr(1, field.size() - 2);
      fields.back() = field;
    }
    if (field.find('"') != std::string_view::npos) return false;
    if (comma == std::string_view::npos) return true;
    row.remove_prefix(comma + 1);
  }
}

}  // namespace telvorin
