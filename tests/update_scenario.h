// A store of a few hundred entries, text files to update it from in either
// way, and what may be left in the directory when an update is cut short.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "store/new_store.h"
#include "tests/update_test_support.h"

namespace telvorin {
namespace {

enum class Way { fullText, prefixFiles };

inline void PrintTo(Way way, std::ostream* out) {
  *out << (way == Way::fullText ? "full text" : "prefix files");
}

// How the update was cut short: a run-time error (and the error stop's
// undo), an end signal (its handler's undo) or SIGKILL (nothing at all).
enum class Ending { runTimeError, signal, kill };

// A few hundred entries over many blocks, in the text line form.
inline std::vector<std::string> scenarioStoreLines() {
  std::vector<std::string> lines;
  for (int prefix = 1; prefix <= 999; prefix += 4) {
    char code[16];
    std::snprintf(code, sizeof code, "%03d-%04d,", prefix, prefix % 10000);
    lines.push_back(code + std::string(prefix % 7 * 60, static_cast<char>('a' + prefix % 26)));
    std::snprintf(code, sizeof code, "%03d     ,", prefix);
    lines.push_back(code);
  }
  return lines;
}

inline bool endsWith(const std::string& name, std::string_view suffix) {
  return name.size() >= suffix.size() &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

class UpdateScenarioTest : public UpdateTest {
 protected:
  // Makes the old store, the text files of the way, and the end state of a
  // complete update; the directory is left as at the start.
  void prepare(Way way) {
    moveToMemoryDirectory();
    makeStore(scenarioStoreLines());
    oldStore = directoryFiles();
    start = oldStore;
    // Left by earlier updates, with a gap: a complete update moves the
    // generations below it up one and none goes.
    for (const int generation : {1, 2, 3, 5}) {
      start[generationName(generation)] = "older store " + std::to_string(generation);
    }
    if (way == Way::fullText) {
      std::vector<std::string> edited = scenarioStoreLines();
      edited.erase(edited.begin() + 10, edited.begin() + 20);
      edited.push_back("999-0001,added");
      start[kFullTextFileName] = textOfLines(edited);
    } else {
      start["TELVORIN.002"] = textOfLines({"002-0002,new"});
      start["TELVORIN.565"] = textOfLines({"565-0871,new", "565     ,"});
    }
    userTextFiles = withoutGenerations(withoutStore(start));
    putDirectory(start);
    scanDirectory(names);
    clearFaultPlan();  // counts the calls of the update alone
    ASSERT_EQ(updateStore(store, progress, names).outcome, UpdateOutcome::done);
    callCounts.clear();
    for (int call = 0; call < static_cast<int>(SystemCall::count); ++call) {
      callCounts.push_back(systemCallCount(static_cast<SystemCall>(call)));
    }
    endState = directoryFiles();
    // The store replaced stays one step back.
    EXPECT_EQ(endState.at(kOldBlockFileName), oldStore.at(kBlockFileName));
    for (const int generation : {1, 2, 3}) {
      EXPECT_EQ(endState.at(generationName(generation + 1)), start.at(generationName(generation)));
    }
    EXPECT_EQ(endState.at(generationName(5)), start.at(generationName(5)));
    newStore = endState;
    for (const auto& [name, bytes] : userTextFiles) newStore.erase(name);
    putDirectory(start);
    names = NameTable{};
    scanDirectory(names);
  }

  // The old store whole and every text file of the user as it was, or the
  // new store whole with the user's text files kept or removed. A store
  // without index is whole: the next start rebuilds it from the blocks. What
  // only a crash leaves besides: the backup, the old index set aside, files
  // being written, prefix text files exported from the backup, complete,
  // and beside the new store a text file read into it, set aside for removal.
  // TELVORIN.OLD is the earlier one, or gone, or beside the new store the old
  // block file.
  void expectSafeState(Ending ending, const std::string& trace) {
    const DirectoryFiles now = directoryFiles();
    SCOPED_TRACE(trace + "\n" + summaryOf(now));
    ASSERT_TRUE(now.count(kBlockFileName));
    const bool old = now.at(kBlockFileName) == oldStore.at(kBlockFileName);
    ASSERT_TRUE(old || now.at(kBlockFileName) == newStore.at(kBlockFileName));
    const DirectoryFiles& stored = old ? oldStore : newStore;
    expectEveryGenerationKept(now, old);
    if (ending == Ending::runTimeError && old) {
      EXPECT_TRUE(withoutGenerations(now) == withoutGenerations(start));
      return;
    }
    if (ending == Ending::signal && old) {
      EXPECT_TRUE(now.count(kIndexFileName) || now.count(kSetAsideIndexFileName));
    }
    for (const std::string& name : {std::string(kFullTextFileName), std::string("TELVORIN.002"),
                                    std::string("TELVORIN.565")}) {
      if (old && userTextFiles.count(name)) {
        EXPECT_TRUE(now.count(name)) << name << " is missing";
      }
    }
    const bool crashed = ending != Ending::runTimeError;
    for (const auto& [name, bytes] : now) {
      bool allowed = false;
      if (name == kBlockFileName) {
        allowed = true;
      } else if (name == kIndexFileName) {
        allowed = bytes == stored.at(kIndexFileName);
      } else if (userTextFiles.count(name)) {
        allowed = bytes == userTextFiles.at(name);
      } else if (isGeneration(name)) {
        // Checked above: every generation is under one of the names.
        allowed = true;
      } else if (name == kBackupFileName) {
        // Until it takes the name TELVORIN.OLD: what a kill leaves, and
        // beside the new store what a failure leaves.
        allowed = (ending == Ending::kill || !old) && bytes == oldStore.at(kBlockFileName);
      } else if (name == kSetAsideIndexFileName) {
        allowed = crashed && bytes == oldStore.at(kIndexFileName);
      } else if (endsWith(name, kPendingSuffix)) {
        allowed = ending == Ending::kill;
      } else if (endsWith(name, kRemovedSuffix)) {
        const std::string read = name.substr(0, name.size() - kRemovedSuffix.size());
        allowed = ending == Ending::kill && !old && userTextFiles.count(read) &&
                  bytes == userTextFiles.at(read);
      } else {
        allowed = ending == Ending::kill && bytes == oldExportOf(name);
      }
      EXPECT_TRUE(allowed) << name;
    }
  }

  static bool isGeneration(const std::string& name) {
    for (int generation = 1; generation <= kGenerations; ++generation) {
      if (name == generationName(generation)) return true;
    }
    return false;
  }

  static DirectoryFiles withoutGenerations(DirectoryFiles files) {
    std::erase_if(files, [](const auto& file) { return isGeneration(file.first); });
    return files;
  }

  // Each earlier generation under one of the generations' names, moved up
  // one or not; beside the new store, the old one under its backup's name or
  // as TELVORIN.OLD; and nothing else under those names.
  void expectEveryGenerationKept(const DirectoryFiles& now, bool old) {
    std::multiset<std::string> kept;
    for (const auto& [name, bytes] : now) {
      if (isGeneration(name)) kept.insert(bytes);
    }
    std::multiset<std::string> expected;
    for (const auto& [name, bytes] : start) {
      if (isGeneration(name)) expected.insert(bytes);
    }
    if (!old && !now.count(kBackupFileName)) expected.insert(oldStore.at(kBlockFileName));
    EXPECT_EQ(kept, expected);
  }

  // What the export of the old store writes into the prefix text file `name`.
  static std::string oldExportOf(const std::string& name) {
    std::string lines;
    for (const std::string& line : scenarioStoreLines()) {
      if (name == "TELVORIN." + line.substr(0, 3)) lines += line + "\r\n";
    }
    return lines;
  }

  DirectoryFiles oldStore;
  DirectoryFiles start;
  DirectoryFiles userTextFiles;
  DirectoryFiles endState;
  DirectoryFiles newStore;
  std::vector<int> callCounts;
};

}  // namespace
}  // namespace telvorin
