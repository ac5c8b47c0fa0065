// What a refused update or UTF-8 export tells the user, from one table with
// a row for each reason: row 12 names the file and the reason, row 13 says
// that nothing was changed (or written) and what to do now, and a plain
// English line on standard error says the same. A new reason is a new row.
#pragma once

#include <string>
#include <string_view>

#include "store/text_line.h"
#include "store/update_refusal.h"
#include "store/utf8_export.h"

namespace telvorin {

struct RefusalTexts {
  std::string reason;       // row 12, Shift-JIS
  std::string advice;       // row 13, Shift-JIS
  std::string plainReason;  // the plain line after its head: what was refused, what to do
  std::string plainLine;    // the whole line, ending in a line feed
};

RefusalTexts refusalTextsOf(const UpdateRefusal& refusal);
RefusalTexts refusalTextsOf(const ExportRefusal& refusal);

// The words row 12 gives a refused line after its file and line number.
std::string_view refusalScreenText(LineFault fault);

}  // namespace telvorin
