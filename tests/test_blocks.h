// Test helpers for the store: block files built in the test, in a scratch
// directory that each test runs in.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "console/screen.h"
#include "driver/progress_view.h"
#include "driver/store_jobs.h"
#include "services/files.h"
#include "services/run_time_error.h"
#include "services/undo.h"
#include "store/block_format.h"
#include "store/block_store.h"
#include "store/own_files.h"
#include "tests/file_test_support.h"
#include "tests/screen_text.h"
#include "tests/test_support.h"

namespace telvorin {
namespace {

struct TestEntry {
  int16_t prefix;
  uint16_t suffixWord;
  std::string text;
};

// The suffix word that stores a 4-digit suffix.
inline uint16_t suffixWordOf(int suffix) {
  return static_cast<uint16_t>(~suffix);
}

inline std::string packEntries(const std::vector<TestEntry>& entries) {
  std::string bytes;
  for (const TestEntry& entry : entries) {
    const size_t at = bytes.size();
    bytes.resize(at + kEntryHeaderSize + entry.text.size());
    encodeEntry(bytes.data() + at, {entry.prefix, entry.suffixWord}, entry.text);
  }
  return bytes;
}

// Entries from byte 1, the 0x00 terminator, blanks to the block end. Without
// the terminator the last entry's text runs into the blanks.
inline std::string packBlock(const std::vector<TestEntry>& entries, bool terminated = true) {
  std::string block = packEntries(entries);
  if (terminated) block += '\0';
  EXPECT_LE(block.size(), static_cast<size_t>(kBlockSize));
  block.resize(kBlockSize, ' ');
  return block;
}

// Every file in the directory with its bytes.
inline std::map<std::string, std::string> directoryFiles() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    files[name] = readFileBytes(name);
  }
  return files;
}

class StoreTest : public ScratchDirectoryTest {
 protected:
  // Writes the block file and opens it with an empty name table, so that
  // the index is rebuilt from the blocks.
  void openStore(const std::vector<std::string>& blocks, const std::string& trailing = "") {
    std::string bytes;
    for (const std::string& block : blocks) bytes += block;
    writeFileBytes(kBlockFileName, bytes + trailing);
    openBlockStore(store, screen, OwnFiles{});
  }

  Screen screen;
  Progress progress = progressOn(screen);
  BlockStore store;
};

}  // namespace
}  // namespace telvorin
