// Writes the constant tables of services/cp932_forms.h as a C++ source, each
// code converted by the system's iconv both ways, as the program would at
// run time. A build tool, not part of the program: run as
// `cp932_table_maker OUT.cpp`.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "services/cp932_forms.h"

namespace telvorin {
namespace {

struct Converter {
  iconv_t handle;
};

// written counts the bytes put out even when the conversion stops early, so whole must be checked
// before they are taken as a full answer.
struct Result {
  size_t written = 0;
  bool whole = false;
  bool incomplete = false;  // the bytes end inside a character
};

// Converts size bytes of in as one text of its own; out must have room for kMostCodeBytes.
Result convert(Converter& converter, const uint8_t* in, size_t size, uint8_t* out) {
  // Puts the descriptor back in its initial state, so that nothing an earlier code left behind, a
  // failed one included, can change what this one gives.
  iconv(converter.handle, nullptr, nullptr, nullptr, nullptr);
  char* from = reinterpret_cast<char*>(const_cast<uint8_t*>(in));
  char* to = reinterpret_cast<char*>(out);
  size_t inLeft = size;
  size_t outLeft = kMostCodeBytes;
  const size_t result = iconv(converter.handle, &from, &inLeft, &to, &outLeft);
  const bool whole = result != static_cast<size_t>(-1) && inLeft == 0;
  // iconv sets EINVAL when the input ends inside a character, as a lead byte alone does; bytes
  // that are invalid outright give EILSEQ instead.
  return {kMostCodeBytes - outLeft, whole, !whole && errno == EINVAL};
}

// First byte highest: EE E0 gives 0xEEE0, and no bytes at all give 0.
uint16_t codeOf(const uint8_t* bytes, size_t size) {
  uint16_t code = 0;
  for (size_t i = 0; i < size; ++i) code = static_cast<uint16_t>(code << 8 | bytes[i]);
  return code;
}

// One code's form: its UTF-8, and whether that comes back as the code.
CodeForm formOf(Converter& toUtf8, Converter& back, const uint8_t* code, size_t size) {
  CodeForm form;
  form.size = static_cast<uint8_t>(size);
  const Result utf8 = convert(toUtf8, code, size, form.bytes);
  if (!utf8.whole) {
    // Only a single byte can be a lead byte; a pair that does not convert whole is notShiftJis,
    // and its length stays 0.
    form.state = size == 1 && utf8.incomplete ? leadByte : notShiftJis;
    return form;
  }
  form.length = static_cast<uint8_t>(utf8.written);
  uint8_t again[kMostCodeBytes] = {};
  const Result shiftJis = convert(back, form.bytes, form.length, again);
  const bool same =
      shiftJis.whole && shiftJis.written == size && std::memcmp(again, code, size) == 0;
  form.state = same ? good : changed;
  // When nothing is converted back, backAs is 0 as it is for a good code, so the state has to tell
  // the two apart.
  form.backAs = same ? 0 : codeOf(again, shiftJis.written);
  return form;
}

void writeForms(std::FILE* out, const char* name, const std::vector<CodeForm>& forms) {
  std::fprintf(out, "constinit const CodeForm %s[] = {\n", name);
  for (const CodeForm& f : forms)
    std::fprintf(out, "{%u,%u,%u,{%u,%u,%u,%u},%u},\n", f.state, f.size, f.length, f.bytes[0],
                 f.bytes[1], f.bytes[2], f.bytes[3], f.backAs);
  std::fprintf(out, "};\n");
}

// Words are held as uint32_t whatever the type written; a value too large for that type would be a
// narrowing error when the table is compiled.
void writeWords(std::FILE* out, const char* type, const char* name,
                const std::vector<uint32_t>& words) {
  std::fprintf(out, "constinit const %s %s[] = {\n", type, name);
  for (size_t i = 0; i < words.size(); ++i)
    std::fprintf(out, "%#x,%s", words[i], i % 16 == 15 ? "\n" : "");
  std::fprintf(out, "};\n");
}

struct Tables {
  std::vector<CodeForm> singles;
  // 0 for a byte that leads nothing, which is also the first lead byte's row: the state in singles
  // must be looked at first.
  std::vector<uint32_t> rows = std::vector<uint32_t>(kByteValues);
  std::vector<CodeForm> pairs;
  std::vector<uint32_t> threeBytePairs = std::vector<uint32_t>(kByteValues * kByteValues);
};

void addRow(Tables& tables, Converter& toUtf8, Converter& back, uint8_t lead) {
  // Taken before the row is added: with two rows in place pairs holds 512 forms, and 512 / 256
  // gives row 2.
  tables.rows[lead] = static_cast<uint32_t>(tables.pairs.size() / kByteValues);
  for (size_t trail = 0; trail < kByteValues; ++trail) {
    const uint8_t code[] = {lead, static_cast<uint8_t>(trail)};
    const CodeForm form = formOf(toUtf8, back, code, 2);
    tables.pairs.push_back(form);
    // The copy takes four bytes, the three of the UTF-8 and the zero after them. Index and word
    // both follow the byte order of the machine that runs this tool.
    if (form.state == good && form.length == 3)
      std::memcpy(&tables.threeBytePairs[threeBytePairIndex(code)], form.bytes, sizeof(uint32_t));
  }
}

Tables makeTables(Converter& toUtf8, Converter& back) {
  Tables tables;
  for (size_t byte = 0; byte < kByteValues; ++byte) {
    const uint8_t code[] = {static_cast<uint8_t>(byte)};
    tables.singles.push_back(formOf(toUtf8, back, code, 1));
  }
  // Needs singles filled in, since their states say which bytes get a row.
  for (size_t lead = 0; lead < kByteValues; ++lead)
    if (tables.singles[lead].state == leadByte) addRow(tables, toUtf8, back, lead);
  return tables;
}

}  // namespace
}  // namespace telvorin

int main(int argc, char** argv) {
  using namespace telvorin;
  Converter toUtf8{iconv_open("UTF-8", "CP932")};
  Converter back{iconv_open("CP932", "UTF-8")};
  const iconv_t none = reinterpret_cast<iconv_t>(-1);
  if (argc != 2 || toUtf8.handle == none || back.handle == none) {
    std::fprintf(stderr, "cp932_table_maker OUT.cpp: needs iconv's CP932 both ways\n");
    return 1;
  }
  // Made before the output is opened, so a missing converter or a wrong call leaves an existing
  // file as it was.
  const Tables tables = makeTables(toUtf8, back);
  iconv_close(toUtf8.handle);
  iconv_close(back.handle);
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  std::fprintf(out,
               "// Made by services/cp932_table_maker.\n#include \"services/cp932_forms.h\"\n");
  std::fprintf(out, "namespace telvorin {\n");
  writeForms(out, "kCp932Singles", tables.singles);
  writeWords(out, "uint8_t", "kCp932Rows", tables.rows);
  writeForms(out, "kCp932Pairs", tables.pairs);
  writeWords(out, "uint32_t", "kCp932ThreeBytePairs", tables.threeBytePairs);
  std::fprintf(out, "}  // namespace telvorin\n");
  // Closing writes out what is still buffered, so a full disk may show only here, and the status
  // then tells the build.
  return std::fclose(out) == 0 ? 0 : 1;
}
