#include "store/update.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "driver/run_end.h"
#include "driver/texts.h"
#include "store/encoding_marks.h"
#include "store/export.h"
#include "store/text_line.h"
#include "tests/update_test_support.h"

namespace telvorin {
namespace {

const std::string kLongText(3000, 'L');

// Entries without suffix, with suffix 0000, empty texts, Shift-JIS texts and
// texts long enough to fill several blocks.
const std::vector<std::string> kSmallStoreLines = {
    "001-0000,\x96\x6B\x8A\x43\x93\xB9",
    "001     ,",
    "002-0001," + kLongText,
    "002-0002," + kLongText,
    "002     ," + kLongText,
    "565     ,no suffix",
    "565-0000,",
    "565-0871,T",
    "999-9999," + std::string(kMaxEntryTextSize, 'M'),
};

TEST_F(UpdateTest, FullTextFileMakesTheWholeNewStore) {
  openStore({packBlock({{1, suffixWordOf(1), "old"}}), packBlock({{5, 0, "old"}})});
  const std::string oldBlocks = readFileBytes(kBlockFileName);
  writeFileBytes(kFullTextFileName,
                 textOfLines({"002-0001,x", "003     ,y", "", " \t", "565-0871,T"}));
  ASSERT_EQ(runUpdate(), UpdateOutcome::done);
  EXPECT_EQ(
      directoryFiles(),
      (DirectoryFiles{
          {kBlockFileName,
           packBlock({{2, suffixWordOf(1), "x"}, {3, 0, "y"}, {565, suffixWordOf(871), "T"}})},
          {kIndexFileName, "1,2\r\n"},
          {kOldBlockFileName, oldBlocks}}));
  EXPECT_EQ(rowText(screen, 15, 12, 10), " 1   2/999");
  EXPECT_EQ(cellAt(screen, 15, 12).attribute, 3);
}

TEST_F(UpdateTest, PrefixWayTakesEveryOtherPrefixFromTheBackup) {
  openStore({packBlock({{1, suffixWordOf(1), "one"}, {565, suffixWordOf(1), "old"}}),
             packBlock({{565, suffixWordOf(2), "old"}, {999, 0, "last"}})});
  const std::string oldBlocks = readFileBytes(kBlockFileName);
  writeFileBytes("TELVORIN.565", textOfLines({"565-0871,new"}));
  ASSERT_EQ(runUpdate(), UpdateOutcome::done);
  EXPECT_EQ(directoryFiles(),
            (DirectoryFiles{{kBlockFileName, packBlock({{1, suffixWordOf(1), "one"},
                                                        {565, suffixWordOf(871), "new"},
                                                        {999, 0, "last"}})},
                            {kIndexFileName, "1,1\r\n"},
                            {kOldBlockFileName, oldBlocks}}));
  EXPECT_EQ(rowText(screen, 15, 1, 4), " 999");
}

// A backup block that has lost its terminator stops the carry-over with 5
// where the export of the prefix would, whether the entry cut by the block
// end is alone or ends a run of its prefix; the old store stays.
TEST_F(UpdateTest, BackupBlockWithoutTerminatorStopsThePrefixWayWithNothingChanged) {
  const std::vector<TestEntry> cases[] = {
      {{5, suffixWordOf(1), "a"}, {6, 0, "b"}},
      {{5, suffixWordOf(1), "a"}, {5, suffixWordOf(2), "b"}},
  };
  for (const std::vector<TestEntry>& entries : cases) {
    openStore({packBlock({{1, 0, "one"}}), packBlock(entries, false)});
    const DirectoryFiles before = directoryFiles();
    EXPECT_EQ(failedUpdate(), 5);
    EXPECT_EQ(directoryFiles(), before);
  }
}

TEST_F(UpdateTest, ExportThenUpdateRebuildsTheSameStore) {
  makeStore(kSmallStoreLines);
  DirectoryFiles store = directoryFiles();
  ASSERT_EQ(store.size(), 2u);
  EXPECT_EQ(readFileBytes(kIndexFileName), "1,1\r\n2,2\r\n3,2\r\n4,999\r\n");
  // Each update below replaces the store by the same one, kept as the old.
  store[kOldBlockFileName] = store.at(kBlockFileName);

  exportAll(this->store, progress);
  closeFiles();
  commitPendingFiles();
  EXPECT_EQ(readFileBytes(kFullTextFileName), textOfLines(kSmallStoreLines));
  startProgram();
  ASSERT_EQ(runUpdate(), UpdateOutcome::done);
  EXPECT_EQ(summaryOf(directoryFiles()), summaryOf(store));

  startProgram();
  exportList(this->store, progress, "2,565");
  commitPendingFiles();
  startProgram();
  ASSERT_EQ(runUpdate(), UpdateOutcome::done);
  // The one before moved up a generation.
  store["TELVORIN.OLD.2"] = store.at(kBlockFileName);
  EXPECT_EQ(summaryOf(directoryFiles()), summaryOf(store));
}

TEST_F(UpdateTest, NationalDataSurvivesExportAndUpdateInBothWays) {
  const std::string national = [] {
    std::ifstream file(TELVORIN_SOURCE_DIR "/data/national.sjis.txt", std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(file), {}};
  }();
  ASSERT_EQ(national.size(), 3880609u);
  writeFileBytes(kBlockFileName, "");
  writeFileBytes(kFullTextFileName, national);
  startProgram();
  ASSERT_EQ(runUpdate(), UpdateOutcome::done);
  DirectoryFiles store = directoryFiles();
  EXPECT_EQ(store.at(kBlockFileName).size(), 774u * kBlockSize);
  // Each update below replaces the store by the same one, kept as the old.
  store[kOldBlockFileName] = store.at(kBlockFileName);

  startProgram();
  exportAll(this->store, progress);
  closeFiles();
  commitPendingFiles();
  EXPECT_TRUE(readFileBytes(kFullTextFileName) == national);
  startProgram();
  ASSERT_EQ(runUpdate(), UpdateOutcome::done);
  EXPECT_EQ(summaryOf(directoryFiles()), summaryOf(store));

  startProgram();
  ASSERT_EQ(runUpdate(), UpdateOutcome::done);
  store["TELVORIN.OLD.2"] = store.at(kBlockFileName);
  EXPECT_EQ(summaryOf(directoryFiles()), summaryOf(store));
}

// A random store: entries of a few prefixes, mostly ascending, a few out of
// order or out of range; suffix words of four digits, none, or any; texts
// now and then with a CR or a Ctrl-Z, which their text lines do not give
// back, and prefixes whose words hold those bytes. No LF: the user's text
// files end lines there, the program's own not. In the form a user's file
// takes: no prefix out of place, no suffix word the code field cannot show,
// and every lead byte with a byte after it that ends its character.
std::vector<std::string> randomBlocks(std::mt19937& random, bool inUsersForm) {
  const int16_t prefixes[] = {1, 2, 3, 13, 26, 500, 998, 999};
  const char bytes[] = {'a', ' ', '\t', ',', '0', '9', '-', '\x81', '\xfe', '\x01', '\x7f'};
  const auto below = [&](int n) { return static_cast<int>(random() % n); };
  std::vector<TestEntry> entries;
  size_t place = 0;
  for (int n = below(120); n > 0; --n) {
    if (below(8) == 0) place = std::min<size_t>(place + 1, std::size(prefixes) - 1);
    int16_t prefix = prefixes[place];
    if (below(40) == 0 && !inUsersForm) {
      prefix = static_cast<int16_t>(below(3) == 0 ? 0 : 1 + below(1000));
    }
    int kind = below(5);
    if (inUsersForm && kind == 1) kind = 2;
    const uint16_t suffixWord = kind == 0   ? 0
                                : kind == 1 ? static_cast<uint16_t>(random())
                                            : suffixWordOf(below(10000));
    std::string text(below(below(30) == 0 ? 900 : 30), 'x');
    for (char& c : text) c = bytes[below(std::size(bytes))];
    if (!text.empty() && below(30) == 0) text[below(text.size())] = below(2) == 0 ? '\r' : '\x1a';
    for (size_t i = 0; inUsersForm && i < text.size(); ++i) {
      if (text[i] != '\x81') continue;
      if (++i == text.size()) text += 'a';
      text[i] = 'a';
    }
    entries.push_back({prefix, suffixWord, text});
  }
  std::vector<std::string> blocks;
  std::vector<TestEntry> block;
  for (const TestEntry& entry : entries) {
    const size_t size = packEntries(block).size() + kEntryHeaderSize + entry.text.size();
    if (!block.empty() && (size >= static_cast<size_t>(kBlockSize) || below(20) == 0)) {
      blocks.push_back(packBlock(block));
      block.clear();
    }
    block.push_back(entry);
  }
  if (!block.empty()) blocks.push_back(packBlock(block));
  return blocks;
}

// Whether every line of the exported prefix text files would be taken from
// a user's file: the form of an entry, no mark of another encoding, and the
// prefix of its file.
bool takesAsUsersLines(const DirectoryFiles& files) {
  for (const auto& [name, bytes] : files) {
    if (name.size() != 12 || !name.starts_with("TELVORIN.") || name == kBlockFileName) continue;
    if (name.substr(9) == "OLD" || name.substr(9) == "CTR") continue;
    for (size_t at = 0; at < bytes.size();) {
      size_t end = bytes.find("\r\n", at);
      if (end == std::string::npos) end = bytes.size();
      const std::string_view line = std::string_view(bytes).substr(at, end - at);
      if (readUserLine(line).fault != LineFault::none) return false;
      if (findNulOrUtf16(line, at == 0) != LineFault::none) return false;
      if (findShiftJisMark(entryTextOf(line)) != LineFault::none) return false;
      if (!carriesNoEntry(line) && line.substr(0, 3) != name.substr(9)) return false;
      at = end + 2;
    }
  }
  return true;
}

// Stored entries carry over as they are where their text lines give them
// back unchanged, and through those lines elsewhere: on random stores the
// update packs the block file and index, byte for byte, that the lines
// themselves give, exported as the user's text files and read back. Stored
// entries keep the rules of their lines before those files were checked by
// form, so only stores whose lines pass that check are compared.
TEST_F(UpdateTest, StoredEntriesCarryOverAsTheirTextLinesWould) {
  moveToMemoryDirectory();
  std::string everyPrefix;
  for (int k = kLowestPrefix; k <= kHighestPrefix; ++k) everyPrefix += std::to_string(k) + ",";
  std::mt19937 random(11);
  int skipped = 0;
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    const std::vector<std::string> blocks = randomBlocks(random, trial % 2 == 0);
    putDirectory({});
    openStore(blocks);
    exportList(store, progress, everyPrefix);
    commitPendingFiles();
    startProgram();
    if (!takesAsUsersLines(directoryFiles())) {
      ++skipped;
      abandonFiles();
      continue;
    }
    const UpdateOutcome throughLines = runUpdate();
    const DirectoryFiles expected = directoryFiles();

    putDirectory({});
    openStore(blocks);
    startProgram();
    EXPECT_EQ(runUpdate(), throughLines);
    if (throughLines == UpdateOutcome::done) {
      EXPECT_EQ(directoryFiles(), expected);
    } else {
      EXPECT_EQ(directoryFiles().at(kBlockFileName), expected.at(kBlockFileName));
    }
  }
  EXPECT_LT(skipped, 40) << "no store to compare";
}

// Editors on Linux save LF line ends, and some CR alone: the same lines pack
// the same store in either way, whatever ends them.
TEST_F(UpdateTest, LinesEndedByCrLfLfCrOrAMixPackTheSameStore) {
  const std::vector<std::string> lines = {"002-0001,a",
                                          "002     ,",
                                          "",
                                          "002-0002," + kLongText,
                                          "002-0003,b c",
                                          "002-0004," + kLongText,
                                          "002-0005,"};
  const auto joined = [&](const std::vector<std::string>& lineEnds) {
    std::string bytes;
    for (size_t i = 0; i < lines.size(); ++i) bytes += lines[i] + lineEnds[i % lineEnds.size()];
    return bytes;
  };
  const std::string forms[] = {joined({"\r\n"}), joined({"\n"}), joined({"\r"}),
                               joined({"\n", "\r\n", "\r", "\n", "\n", "\r", ""})};
  makeStore(kSmallStoreLines);
  const DirectoryFiles oldStore = directoryFiles();
  for (const std::string& name : {std::string(kFullTextFileName), std::string("TELVORIN.002")}) {
    DirectoryFiles packedFromCrLf;
    for (const std::string& bytes : forms) {
      SCOPED_TRACE(name + " " + testing::PrintToString(bytes.substr(0, 24)));
      DirectoryFiles start = oldStore;
      start[name] = bytes;
      putDirectory(start);
      startProgram();
      ASSERT_EQ(runUpdate(), UpdateOutcome::done);
      if (packedFromCrLf.empty()) packedFromCrLf = directoryFiles();
      EXPECT_TRUE(directoryFiles() == packedFromCrLf) << summaryOf(directoryFiles());
    }
    if (name == kFullTextFileName) {
      EXPECT_EQ(packedFromCrLf.at(kIndexFileName), "1,2\r\n2,2\r\n");
    }
  }
}

TEST_F(UpdateTest, LeftoverBackupStopsTheUpdateWithNothingChanged) {
  makeStore(kSmallStoreLines);
  writeFileBytes(kBackupFileName, "left by a crash");
  writeFileBytes(kFullTextFileName, textOfLines({"001-0001,x"}));
  const DirectoryFiles before = directoryFiles();
  EXPECT_EQ(failedUpdate(), 58);
  EXPECT_EQ(summaryOf(directoryFiles()), summaryOf(before));
}

// A backup that appears after the start is not this run's either: the update
// stops at it and leaves it alone.
TEST_F(UpdateTest, BackupMadeAfterTheStartIsLeftAlone) {
  makeStore(kSmallStoreLines);
  writeFileBytes(kFullTextFileName, textOfLines({"001-0001,x"}));
  startProgram();
  writeFileBytes(kBackupFileName, "made by someone else");
  const DirectoryFiles before = directoryFiles();
  EXPECT_EQ(errorNumberOf([&] { updateStore(store, progress, names); }), 58);
  abandonRun();
  EXPECT_EQ(summaryOf(directoryFiles()), summaryOf(before));
}

// The removals after the commit fail as a run-time error, the store stays
// the new one, and the error stop says so and names the text files left.
TEST_F(UpdateTest, ErrorAfterTheCommitSaysTheStoreWasUpdatedAndWhichFilesAreLeft) {
  struct Case {
    std::vector<std::string> textFiles;
    // 1: the removal of the last text file
    int unlinkFromTheEnd;
    std::string line;
  };
  const std::string updated = "telvorin: TELVORIN.DAT was updated, then error 57 stopped the run (";
  const std::string kept =
      "; the store before it is in TELVORIN.BAK (mv TELVORIN.BAK TELVORIN.OLD keeps it as a "
      "generation)";
  const std::string left = "; these text files, read into it, are still there:";
  const std::string deletable =
      "; once the cause is mended, telvorin update reads them in again and removes them.\n";
  const Case cases[] = {
      {{"TELVORIN.TXT"},
       1,
       updated + "TELVORIN.TXT: Input/output error)" + kept + left + " TELVORIN.TXT" + deletable},
      {{"TELVORIN.002", "TELVORIN.565"},
       2,
       updated + "TELVORIN.002: Input/output error)" + kept + left + " TELVORIN.002 TELVORIN.565" +
           deletable},
      {{"TELVORIN.002", "TELVORIN.565"},
       1,
       updated + "TELVORIN.565: Input/output error)" + kept + left + " TELVORIN.565" + deletable},
      {{"TELVORIN.002", "TELVORIN.565"},
       3,
       updated + "TELVORIN.CTR.old: Input/output error)" + kept + left +
           " TELVORIN.002 TELVORIN.565" + deletable},
  };
  makeStore(kSmallStoreLines);
  const DirectoryFiles old = directoryFiles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    putDirectory(old);
    for (const std::string& name : c.textFiles)
      writeFileBytes(name, (name == kFullTextFileName ? "001" : name.substr(9)) + "-0001,x\r\n");
    const DirectoryFiles start = directoryFiles();
    startProgram();
    clearFaultPlan();
    ASSERT_EQ(runUpdate(), UpdateOutcome::done);
    const int unlinks = systemCallCount(SystemCall::unlink);
    DirectoryFiles expected = directoryFiles();
    putDirectory(start);
    startProgram();
    clearFaultPlan();
    setFaultPlan({SystemCall::unlink, unlinks - c.unlinkFromTheEnd + 1, EIO});
    RunTimeError error{kInternalError, Where::current()};
    try {
      runUpdate();
    } catch (const RunTimeError& caught) {
      error = caught;
    }
    clearFaultPlan();
    abandonRun();
    for (const std::string& name : c.textFiles)
      if (c.line.find(" " + name) != std::string::npos) expected[name] = start.at(name);
    // The old store stays as the backup: no failure after the commit removes it.
    expected[kBackupFileName] = expected.at(kOldBlockFileName);
    expected.erase(kOldBlockFileName);
    EXPECT_EQ(summaryOf(directoryFiles()), summaryOf(expected));
    EXPECT_EQ(error.number, 57);
    EXPECT_EQ(errorStopPlainLine(runState(), error), c.line);
  }
}

// A file under the name a text file is set aside to, be it left by a killed
// run or the user's own, is never replaced: the update stops before it
// changes anything and names it.
TEST_F(UpdateTest, AFileUnderTheAsideNameIsNeverReplaced) {
  makeStore(kSmallStoreLines);
  const std::string aside = "TELVORIN.565" + std::string(kRemovedSuffix);
  writeFileBytes(aside, "565-0871,left by a killed run\r\n");
  writeFileBytes("TELVORIN.565", "565-0871,new\r\n");
  startProgram();
  const DirectoryFiles before = directoryFiles();
  const RunTimeError error = errorOf([&] { runUpdate(); });
  abandonRun();
  EXPECT_EQ(directoryFiles(), before);
  EXPECT_EQ(error.number, 58);
  EXPECT_EQ(errorStopPlainLine(runState(), error),
            "telvorin: " + aside +
                " was left by an update that did not finish: a text file it read, set aside to "
                "be deleted; nothing was changed: move it out of the way (it may hold edits the "
                "store lacks) and run again.\n");
}

TEST_F(UpdateTest, NoLineAtAllStopsWithIllegalFunctionCallAndNothingChanged) {
  makeStore(kSmallStoreLines);
  for (const std::string& text : {std::string(), textOfLines({"", "   ", "\t"})}) {
    writeFileBytes(kFullTextFileName, text);
    const DirectoryFiles before = directoryFiles();
    EXPECT_EQ(failedUpdate(), 5);
    EXPECT_EQ(summaryOf(directoryFiles()), summaryOf(before));
  }
}

// Shift-JIS of the messages; the tests name them by their readable text.
constexpr char kOutOfRange[] =  // の 3 行目: 郵便番号の前半が 1〜999 の範囲外です。
    " \x82\xCC 3 \x8D\x73\x96\xDA: \x97\x58\x95\xD6\x94\xD4\x8D\x86\x82\xCC\x91\x4F\x94\xBC\x82\xAA"
    " 1\x81\x60"
    "999 \x82\xCC\x94\xCD\x88\xCD\x8A\x4F\x82\xC5\x82\xB7\x81\x42";
constexpr char kOutOfOrder[] =  // の 2 行目: 郵便番号の順序が逆になっています。
    " \x82\xCC 2 \x8D\x73\x96\xDA: \x97\x58\x95\xD6\x94\xD4\x8D\x86\x82\xCC\x8F\x87\x8F\x98\x82\xAA"
    "\x8B\x74\x82\xC9\x82\xC8\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81\x42";
constexpr char kTooLong[] =  // の 2 行目: 行が長すぎます (4090 バイトまで)。
    " \x82\xCC 2 \x8D\x73\x96\xDA: \x8D\x73\x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82\xDC\x82\xB7 (4090 "
    "\x83\x6F\x83\x43\x83\x67\x82\xDC\x82\xC5)\x81\x42";
constexpr char kBadForm[] =  // の 3 行目: 郵便番号欄の形が違います。
    " \x82\xCC 3 \x8D\x73\x96\xDA: \x97\x58\x95\xD6\x94\xD4\x8D\x86\x97\x93\x82\xCC\x8C\x60\x82\xAA"
    "\x88\xE1\x82\xA2\x82\xDC\x82\xB7\x81\x42";
constexpr char kCutCharacter[] =  // の 2 行目: 文字が途中で切れています。
    " \x82\xCC 2 \x8D\x73\x96\xDA: \x95\xB6\x8E\x9A\x82\xAA\x93\x72\x92\x86\x82\xC5\x90\xD8\x82\xEA"
    "\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81\x42";
constexpr char kOtherPrefix[] =  // の 1 行目: 別の郵便番号の前半の行です。
    " \x82\xCC 1 \x8D\x73\x96\xDA: \x95\xCA\x82\xCC\x97\x58\x95\xD6\x94\xD4\x8D\x86\x82\xCC\x91\x4F"
    "\x94\xBC\x82\xCC\x8D\x73\x82\xC5\x82\xB7\x81\x42";
constexpr char
    kNothingChanged[] =  // データは何も変更していません。行を直してから、もう一度実行して下さい。
    "\x83\x66\x81\x5B\x83\x5E\x82\xCD\x89\xBD\x82\xE0\x95\xCF\x8D\x58\x82\xB5\x82\xC4\x82\xA2"
    "\x82\xDC\x82\xB9\x82\xF1\x81\x42\x8D\x73\x82\xF0\x92\xBC\x82\xB5\x82\xC4\x82\xA9\x82\xE7"
    "\x81\x41\x82\xE0\x82\xA4\x88\xEA\x93\x78\x8E\xC0\x8D\x73\x82\xB5\x82\xC4\x89\xBA\x82\xB3"
    "\x82\xA2\x81\x42";

TEST_F(UpdateTest, LinesThatWouldCorruptTheStoreAreRefusedWithNothingChanged) {
  const struct {
    DirectoryFiles textFiles;
    std::string message;
  } cases[] = {
      {{{kFullTextFileName, textOfLines({"001-0001,a", "", "000-0001,b"})}},
       std::string(kFullTextFileName) + kOutOfRange},
      {{{kFullTextFileName, textOfLines({"001-0001,a", "", "   -0001,b"})}},
       std::string(kFullTextFileName) + kBadForm},
      {{{kFullTextFileName, textOfLines({"001-0001,a", "002-0001,\x82"})}},
       std::string(kFullTextFileName) + kCutCharacter},
      {{{kFullTextFileName, textOfLines({"003-0001,a", "002-0001,b"})}},
       std::string(kFullTextFileName) + kOutOfOrder},
      {{{kFullTextFileName, textOfLines({"001-0001,a", "565-0001," + std::string(4091, 'x')})}},
       std::string(kFullTextFileName) + kTooLong},
      {{{"TELVORIN.002", textOfLines({"005-0001,a"})},
        {"TELVORIN.003", textOfLines({"003-0001,b"})}},
       std::string("TELVORIN.002") + kOtherPrefix},
  };
  makeStore(kSmallStoreLines);
  const DirectoryFiles store = directoryFiles();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    DirectoryFiles before = store;
    before.insert(c.textFiles.begin(), c.textFiles.end());
    putDirectory(before);
    screen = Screen{};
    EXPECT_EQ(runUpdate(), UpdateOutcome::refused);
    EXPECT_EQ(summaryOf(directoryFiles()), summaryOf(before));
    EXPECT_EQ(rowText(screen, 12, 1, c.message.size()), c.message);
    EXPECT_EQ(rowText(screen, 13, 1, sizeof kNothingChanged - 1), kNothingChanged);
    EXPECT_EQ(cellAt(screen, 12, 1).attribute, 0x0C);
    EXPECT_EQ(cellAt(screen, 13, 1).attribute, 0x0C);
  }
}

// The bytes past the last whole block would be lost to the new store.
TEST_F(UpdateTest, ABlockFileEndingWithAPartBlockIsRefusedWithNothingChanged) {
  makeStore(kSmallStoreLines);
  closeFiles();
  writeFileBytes(kBlockFileName, readFileBytes(kBlockFileName) + "abc");
  writeFileBytes(kFullTextFileName, textOfLines({"001-0001,a"}));
  const DirectoryFiles before = directoryFiles();
  startProgram();
  screen = Screen{};
  EXPECT_EQ(runUpdate(), UpdateOutcome::refused);
  EXPECT_EQ(summaryOf(directoryFiles()), summaryOf(before));
  // TELVORIN.DAT: 末尾の 3 バイトがブロックの半端です。
  const std::string reason =
      "TELVORIN.DAT: \x96\x96\x94\xF6\x82\xCC 3 \x83o\x83"
      "C\x83g\x82\xAA\x83u\x83\x8D\x83"
      "b\x83N\x82\xCC\x94\xBC\x92[\x82\xC5\x82\xB7\x81"
      "B";
  // データは何も変更していません。正しい TELVORIN.DAT を戻して下さい。
  const std::string advice =
      "\x83"
      "f\x81[\x83^"
      "\x82\xCD\x89\xBD\x82\xE0\x95\xCF\x8DX\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81"
      "B\x90\xB3\x82\xB5\x82\xA2 TELVORIN.DAT "
      "\x82\xF0\x96\xDF\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2\x81"
      "B";
  EXPECT_EQ(rowText(screen, 12, 1, reason.size()), reason);
  EXPECT_EQ(rowText(screen, 13, 1, advice.size()), advice);
  EXPECT_EQ(cellAt(screen, 12, 1).attribute, 0x0C);
}

// " と ", " が一緒にあります。", " ほか ", " 個が一緒にあります。" and
// 編集のない方を消して、もう一度実行して下さい。
constexpr char kAnd[] = " \x82\xC6 ";
constexpr char kBothHere[] =
    " \x82\xAA\x88\xEA\x8F\x8F\x82\xC9\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81\x42";
constexpr char kAndOthers[] = " \x82\xD9\x82\xA9 ";
constexpr char kOthersHere[] =
    " \x8C\xC2\x82\xAA\x88\xEA\x8F\x8F\x82\xC9\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81\x42";
constexpr char kRemoveUnedited[] =
    "\x95\xD2\x8F\x57\x82\xCC\x82\xC8\x82\xA2\x95\xFB\x82\xF0\x8F\xC1\x82\xB5\x82\xC4"
    "\x81\x41\x82\xE0\x82\xA4\x88\xEA\x93\x78\x8E\xC0\x8D\x73\x82\xB5\x82\xC4\x89\xBA"
    "\x82\xB3\x82\xA2\x81\x42";

// Whichever kind the update read, the other would later put old lines back
// over the edits: with both present it reads neither.
TEST_F(UpdateTest, FullTextFileBesidePrefixTextFilesIsRefusedWithNothingChanged) {
  const struct {
    std::vector<std::string> prefixFiles;
    std::string message;
  } cases[] = {
      {{"TELVORIN.565"}, std::string("TELVORIN.TXT") + kAnd + "TELVORIN.565" + kBothHere},
      {{"TELVORIN.002", "TELVORIN.565", "TELVORIN.999"},
       std::string("TELVORIN.TXT") + kAnd + "TELVORIN.002" + kAndOthers + "2" + kOthersHere},
  };
  makeStore(kSmallStoreLines);
  const DirectoryFiles store = directoryFiles();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    DirectoryFiles before = store;
    before[kFullTextFileName] = textOfLines({"001-0001,edited"});
    for (const std::string& name : c.prefixFiles)
      before[name] = textOfLines({name.substr(9) + "-0001,old"});
    putDirectory(before);
    screen = Screen{};
    names = NameTable{};
    scanDirectory(names);
    const UpdateResult result = updateStore(this->store, progress, names);
    ASSERT_EQ(result.outcome, UpdateOutcome::refused);
    EXPECT_EQ(result.refusal.reason, RefusalReason::bothKinds);
    EXPECT_EQ(result.refusal.prefixFiles, c.prefixFiles);
    showRefusal(screen, result.refusal);
    EXPECT_EQ(summaryOf(directoryFiles()), summaryOf(before));
    EXPECT_EQ(rowText(screen, 12, 1, c.message.size()), c.message);
    const std::string advice = std::string(kNothingChangedText) + kRemoveUnedited;
    EXPECT_EQ(rowText(screen, 13, 1, advice.size()), advice);
  }
  // A backup left by an earlier run still stops the update first.
  DirectoryFiles withBackup = store;
  withBackup[kFullTextFileName] = textOfLines({"001-0001,edited"});
  withBackup["TELVORIN.565"] = textOfLines({"565-0001,old"});
  withBackup[kBackupFileName] = "left by a crash";
  putDirectory(withBackup);
  EXPECT_EQ(failedUpdate(), 58);
  EXPECT_EQ(summaryOf(directoryFiles()), summaryOf(withBackup));
}

// The new block file is on disk before the rename that gives it its name:
// after a power loss the name never stands for a part written file. The
// syncs made before that rename: the new block file, the new index as it
// closes, and the directory once the old index has left its name.
TEST_F(UpdateTest, TheNewBlockFileIsOnDiskBeforeItTakesItsName) {
  makeStore(kSmallStoreLines);
  writeFileBytes(kFullTextFileName, textOfLines(kSmallStoreLines));
  startProgram();
  const std::string old = readFileBytes(kBlockFileName);
  clearFaultPlan();
  // No generation to move: the first rename is the commit's.
  setFaultPlan({SystemCall::rename, 1, EIO});
  EXPECT_EQ(errorNumberOf([&] { runUpdate(); }), 57);
  EXPECT_EQ(systemCallCount(SystemCall::sync), 3);
  clearFaultPlan();
  abandonRun();
  EXPECT_TRUE(readFileBytes(kBlockFileName) == old);
}

// A full disk as the new index takes its name: the new store stands without
// index, which the next start builds, and the old one stays as the backup.
TEST_F(UpdateTest, AFullDiskAsTheIndexTakesItsNameKeepsTheOldStore) {
  makeStore(kSmallStoreLines);
  const std::string old = readFileBytes(kBlockFileName);
  writeFileBytes(kFullTextFileName, "001-0001,new\r\n");
  startProgram();
  clearFaultPlan();
  // No generation to move: the commit's rename, then the index's.
  setFaultPlan({SystemCall::rename, 2, ENOSPC});
  const RunTimeError error = errorOf([&] { runUpdate(); });
  clearFaultPlan();
  abandonRun();
  EXPECT_EQ(error.number, 61);
  EXPECT_TRUE(readFileBytes(kBackupFileName) == old);
  EXPECT_FALSE(std::filesystem::exists(kIndexFileName));
  EXPECT_EQ(errorStopPlainLine(runState(), error),
            "telvorin: TELVORIN.DAT was updated, then error 61 stopped the run (TELVORIN.CTR: No "
            "space left on device); the store before it is in TELVORIN.BAK (mv TELVORIN.BAK "
            "TELVORIN.OLD keeps it as a generation); the next run builds TELVORIN.CTR from the "
            "blocks; these text files, read into it, are still there: TELVORIN.TXT; once the "
            "cause is mended, telvorin update reads them in again and removes them.\n");
}

}  // namespace
}  // namespace telvorin
