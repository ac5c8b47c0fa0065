// The fields of a KEN_ALL row that make its record, and the rows read at
// once: a full file's hundred thousand rows are nearly all of one shape,
//
//   01101,"064  ","0640941","ﾎｯｶｲﾄﾞｳ","ｻｯﾎﾟﾛｼ","ｱｻﾋｶﾞｵｶ","北海道","札幌市","旭ケ丘",0,0,1,0,0,0
//
// a head and a tail of fixed places, checked a chunk of sixteen bytes at a
// time, and between them six quoted texts, whose commas and quotes are
// found as bits, one a byte; the last three texts are characters of two
// bytes, checked a chunk at a time. Every other row, and every row where
// the processor lacks SSE2, takes the reader's path field by field
// (store/csv_row, store/postal_record), which finds the same fields or the
// fault.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace telvorin {

// A KEN_ALL row's fields, counted from 0.
inline constexpr size_t kAreaFields = 15;
inline constexpr size_t kAreaCode = 2;
inline constexpr size_t kAreaPrefecture = 6;
inline constexpr size_t kAreaTown = 8;
inline constexpr size_t kAreaMark = 13;

// The longest row read at once, and whether rows are read at once here at
// all: only where the processor has SSE2.
inline constexpr size_t kMaxPlainAreaRow = 151;
#if defined(__SSE2__)
inline constexpr bool kReadsPlainAreaRows = true;
#else
inline constexpr bool kReadsPlainAreaRows = false;
#endif

struct AreaRow {
  std::string_view codeField;                  // the digits, quotes taken off
  std::array<std::string_view, 3> texts = {};  // prefecture, city, town, in CP932
  std::string_view mark;
  bool opens = false;   // the town holds a full-width opening parenthesis
  bool closes = false;  // and a closing one
};

// Fills area from a row of that shape: false for any other, area then
// partly filled.
bool readPlainAreaRow(std::string_view row, AreaRow& area);

}  // namespace telvorin
