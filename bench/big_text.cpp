/*
 * Streams the national text once, gathering the lines of one prefix and writing their copies out
 * when the prefix changes. Only one prefix's lines are held at a time, so the input must keep them
 * together. The returned code was written under prefix 565, or is empty when the input has none.
 */
#include "bench/big_text.h"

#include <cstdio>
#include <fstream>
#include <vector>

namespace bench {

namespace {

constexpr size_t kCodeLength = 8;  // "565-0871"
constexpr size_t kPrefixLength = 3;

// Writes the copies of one prefix's lines (each from the comma on, with its
// line end); returns the code of the middle line.
std::string writeCopies(std::ofstream& out, const std::string& prefix,
                        const std::vector<std::string>& tails) {
  const size_t total = tails.size() * kBigCopies;
  std::string middle;
  for (size_t i = 0; i < total; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "%s-%04zu", prefix.c_str(), i * 10000 / total);
    out << code << tails[i % tails.size()];
    // total is a multiple of the even kBigCopies, so this suffix is 5000: one line gives 26
    // copies, and 13 * 10000 / 26 = 5000.
    if (i == total / 2) middle = code;
  }
  return middle;
}

}  // namespace

std::string writeBigText(const std::filesystem::path& national, const std::filesystem::path& big) {
  std::ifstream in(national, std::ios::binary);
  std::ofstream out(big, std::ios::binary);
  std::string line;
  std::string prefix;
  std::vector<std::string> tails;
  std::string lookedUp;
  auto flush = [&] {
    const std::string middle = writeCopies(out, prefix, tails);
    if (prefix == "565") lookedUp = middle;
    tails.clear();
  };
  while (std::getline(in, line)) {
    if (line.size() <= kCodeLength) continue;
    const std::string linePrefix = line.substr(0, kPrefixLength);
    // flush reads prefix by reference, so it must run before the new one is stored.
    if (linePrefix != prefix && !tails.empty()) flush();
    prefix = linePrefix;
    tails.push_back(line.substr(kCodeLength) + "\n");
  }
  if (!tails.empty()) flush();
  return lookedUp;
}

}  // namespace bench
