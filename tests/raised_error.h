// What a call raises, as a value the tests and the fuzz targets compare.
#pragma once

#include "services/run_time_error.h"

namespace telvorin {

// 0 is the number of an internal error.
inline constexpr int kNoError = -1;

// The number a call raises, or kNoError when it raises none.
template <typename Call>
int errorNumberOf(Call call) {
  try {
    call();
  } catch (const RunTimeError& error) {
    return error.number;
  }
  return kNoError;
}

// The error a call raises; number kNoError when it raises none.
template <typename Call>
RunTimeError errorOf(Call call) {
  try {
    call();
  } catch (const RunTimeError& error) {
    return error;
  }
  return {kNoError, Where::current()};
}

}  // namespace telvorin
