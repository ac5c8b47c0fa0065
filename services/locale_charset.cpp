#include "services/locale_charset.h"

#include <langinfo.h>

#include <clocale>
#include <string_view>

namespace telvorin {

bool localeCharsetIsUtf8() {
  // Only the character type: numbers and messages keep the C locale.
  std::setlocale(LC_CTYPE, "");
  const std::string_view charset = nl_langinfo(CODESET);
  return charset == "UTF-8" || charset == "utf8";
}

}  // namespace telvorin
