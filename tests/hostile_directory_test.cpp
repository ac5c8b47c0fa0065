// Whole runs in data directories that fight back: names that are
// directories or FIFOs, garbage, half-written and oversized files, near
// misses of the program's names, more names than the name table holds. Each
// run must end (the job done, an error stop, or the update's refusal) and
// must leave every file of the user's as it was, save those its job replaces.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/run_fixture.h"

namespace telvorin {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Runs the program in prepared data directories and checks both how it ends and what it leaves on
// disk. Each table row gives the entries to create, the arguments and keys, the expected ending
// and the entries that should differ afterwards. The test builds the directory, reads it back with
// snapshotOf, lays the row's after list over that snapshot, runs the program and has differences
// compare a second snapshot with it. The first snapshot must come after everything is made and
// before the run, or the run's own changes would pass as expected. The second test holds one
// snapshot against several runs without write permission.
enum class Kind { file, directory, fifo, absent };

// One entry of a data directory; a name with a slash lies in a directory.
struct Item {
  // Relative to the data directory and also the key in a Snapshot, so it has to be spelled the way
  // addToSnapshot spells it, such as TELVORIN.TXT/notes.
  std::string name{};
  Kind kind = Kind::file;
  // Left empty for directories and FIFOs, because differences compares the bytes of two entries
  // whatever their kind.
  std::string bytes{};
};

Item directoryNamed(std::string name) {
  return {std::move(name), Kind::directory, ""};
}
Item fifoNamed(std::string name) {
  return {std::move(name), Kind::fifo, ""};
}
// In an after list this erases the name from the expected snapshot; makeItems creates no entry for
// it.
Item gone(std::string name) {
  return {std::move(name), Kind::absent, ""};
}

// done is status 0 and refused is status 1, both without an error stop message; errorStop is a
// status equal to the row's errorNumber, with the message as the whole output.
enum class End { done, refused, errorStop };

// Rows name only the members that matter to them; the others keep these defaults, so a row without
// end expects a finished job and a row without after expects an unchanged directory.
struct HostileCase {
  const char* title;
  std::vector<Item> before{};
  int strangerNames = 0;  // further TELVORIN.* names that are none of the program's
  std::vector<std::string> tail{};
  std::string keys{};
  End end = End::done;
  // Read only when end is errorStop, and then checked twice: as the exit status and as the number
  // in the message.
  int errorNumber = 0;
  // What the job writes, replaces or removes; everything else stays as it was.
  std::vector<Item> after{};
};

// A directory as names and contents, FIFOs and directories by their kind
// alone; nothing here opens a FIFO.
using Snapshot = std::map<std::string, Item>;

// Walks one level and calls itself for each directory found; top stays the same all the way down,
// so that names from deeper levels keep their leading directories.
void addToSnapshot(const fs::path& top, const fs::path& folder, Snapshot& snapshot) {
  for (const fs::directory_entry& found : fs::directory_iterator(folder)) {
    const std::string name = fs::relative(found.path(), top).string();
    // The status of the entry itself, not of what a link points to, so the walk does not follow a
    // link into another directory.
    const fs::file_status status = found.symlink_status();
    if (fs::is_directory(status)) {
      // The directory gets an entry of its own before its contents, so an empty one that vanishes
      // or turns into a file is noticed too.
      snapshot[name] = directoryNamed(name);
      addToSnapshot(top, found.path(), snapshot);
    } else if (fs::is_fifo(status)) {
      // Recorded without reading: opening a FIFO for input would wait until some other process
      // opened it for writing.
      snapshot[name] = fifoNamed(name);
    } else {
      std::ifstream in(found.path(), std::ios::binary);
      std::stringstream bytes;
      // For an empty file this inserts nothing and sets the stream's fail bit, but str() still
      // returns the empty string that is wanted.
      bytes << in.rdbuf();
      snapshot[name] = {name, Kind::file, bytes.str()};
    }
  }
}

Snapshot snapshotOf(const fs::path& directory) {
  Snapshot snapshot;
  addToSnapshot(directory, directory, snapshot);
  return snapshot;
}

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::file:
      return "file";
    case Kind::directory:
      return "directory";
    case Kind::fifo:
      return "FIFO";
    case Kind::absent:
      return "absent";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // warn when a new kind is not handled.
  return "?";
}

// Bytes as C escapes, the first 40 of them.
std::string shown(std::string_view bytes) {
  std::string text;
  // Unsigned, so that bytes from 0x80 up fail the printable test below and shift down to an index
  // from 0 to 15 rather than to a negative one.
  for (const unsigned char byte : bytes.substr(0, 40)) {
    // The backslash is escaped as well, so that each backslash in the result begins an escape and
    // cannot be taken for a byte of the data.
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      text += static_cast<char>(byte);
    } else {
      static const char kDigits[] = "0123456789ABCDEF";
      // The high half of the byte comes first: 0xDE gives 13 and 14, which the table turns into
      // \xDE.
      text += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
    }
  }
  return bytes.size() > 40 ? text + "..." : text;
}

std::string describe(const Item* item) {
  // A null item stands for a name that the snapshot lacks; differences passes it for the side
  // where the lookup failed.
  if (item == nullptr) return "absent";
  std::string text = kindName(item->kind);
  if (item->kind == Kind::file) {
    // The size is that of the whole content though shown cuts the text, so two long files that
    // differ only past byte 40 may still be told apart by length.
    text += " of " + std::to_string(item->bytes.size()) + " bytes \"" + shown(item->bytes) + "\"";
  }
  return text;
}

// The names whose entries differ, each with what was expected and found (the
// first few of them).
std::string differences(const Snapshot& expected, const Snapshot& found) {
  constexpr int kShownDifferences = 10;
  int count = 0;
  std::map<std::string, int> names;
  // Indexing creates the key, and the two loops together collect the union of both name sets in
  // sorted order; the mapped numbers serve no purpose.
  for (const auto& [name, item] : expected) names[name];
  for (const auto& [name, item] : found) names[name];
  std::string report;
  for (const auto& [name, unused] : names) {
    const auto want = expected.find(name);
    const auto have = found.find(name);
    const Item* wanted = want == expected.end() ? nullptr : &want->second;
    const Item* had = have == found.end() ? nullptr : &have->second;
    const bool same = wanted != nullptr && had != nullptr && wanted->kind == had->kind &&
                      wanted->bytes == had->bytes;
    // The count rises for every difference, also past the limit, because the closing line needs
    // the total: 13 differences print 10 lines and then "and 3 more".
    if (!same && ++count <= kShownDifferences) {
      report += "  " + name + ": expected " + describe(wanted) + ", found " + describe(had) + "\n";
    }
  }
  if (count > kShownDifferences) {
    report += "  and " + std::to_string(count - kShownDifferences) + " more\n";
  }
  // Empty exactly when both snapshots agree; the tests rely on that for their verdict.
  return report;
}

class HostileDirectoryTest : public ProgramRunTest {
 protected:
  void makeItems(const std::vector<Item>& items) {
    for (const Item& item : items) {
      const fs::path path = directory_ / item.name;
      // Lets an item inside a directory be made even when the list has no item for the directory
      // itself.
      fs::create_directories(path.parent_path());
      switch (item.kind) {
        case Kind::file:
          writeFile(path, item.bytes);
          break;
        case Kind::directory:
          // Does not fail when the directory is there already, as it is when an item inside it
          // came earlier in the list.
          fs::create_directories(path);
          break;
        case Kind::fifo:
          // A fatal assertion can stand only in a function that returns void; on failure it leaves
          // this helper, with the item's name in the message.
          ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << item.name;
          break;
        case Kind::absent:
          break;
      }
    }
  }

  // TELVORIN.A00 to TELVORIN.Z99: listed like the program's files, never
  // asked for. Half are made before the program's files and half after, so
  // that these stand in the middle of the directory whatever its order.
  void makeStrangerNames(int first, int last) {
    // The range excludes last, so two calls that share a boundary make no name twice, and equal
    // bounds make none.
    for (int n = first; n < last; ++n) {
      // The hundreds pick the letter and the other two digits follow: 1234 gives 'A' + 12, then 3
      // and 4, so M34. The letters last up to 2599; the largest row here ends at 2399, which is
      // X99.
      const std::string extension = std::string(1, static_cast<char>('A' + n / 100)) +
                                    static_cast<char>('0' + n / 10 % 10) +
                                    static_cast<char>('0' + n % 10);
      writeFile(directory_ / ("TELVORIN." + extension), "stranger " + extension);
    }
  }
};

// Built once and shared by the rows and both tests. The group captures the two digits of the error
// number, so error 5 has to appear as 05, which stoi reads as 5.
const std::regex& errorStopPattern() {
  static const std::regex pattern(
      "\r\nError ([0-9]{2}) occurred in module TELVORIN at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  return pattern;
}

// Each line pairs a block number with the first prefix in that block; compare the expected 2,683
// for the store of every prefix, whose second block starts at 683.
const std::string kIndex = "1,1\r\n2,999\r\n";
// The line with blanks in place of the last four digits is an entry without a number, written
// entry(565, -1, "") where a row spells out the packed store.
const std::string kFullText = "001-0001,A\r\n565-0871,T\r\n565     ,\r\n999-0000,Z\r\n";
// An edited prefix text file, and the store that the update packs with it.
const std::string kEdited565 = "565-0871,T2\r\n";

std::string storeWithEdited565() {
  using Run = ProgramRunTest;
  return Run::blockOf({Run::entry(1, 1, "A"), Run::entry(565, 871, "T2"), Run::entry(999, 0, "Z")});
}

// Every prefix 1 to 999 with its own edited text file: "nnn-0001,E".
std::vector<Item> everyPrefixFileEdited(Kind kind) {
  std::vector<Item> files;
  for (int prefix = 1; prefix <= 999; ++prefix) {
    // Adding 1000 and dropping the first digit pads with zeros: 7 becomes 1007 and then 007.
    const std::string digits = std::to_string(1000 + prefix).substr(1);
    // With Kind::absent the same names come back without bytes, ready for an after list that
    // expects the update to have removed the files.
    files.push_back({"TELVORIN." + digits, kind, kind == Kind::file ? digits + "-0001,E\r\n" : ""});
  }
  return files;
}

// The store packed from everyPrefixFileEdited: entries of 6 bytes, 682 to a
// block (a 683rd would leave no room for the terminator).
std::string storeOfEveryPrefixEdited() {
  // Prefixes 1 to 682 go here and the remaining 317, from 683 to 999, into the second block.
  std::vector<std::string> first;
  std::vector<std::string> second;
  for (int prefix = 1; prefix <= 999; ++prefix) {
    (prefix <= 682 ? first : second).push_back(ProgramRunTest::entry(prefix, 1, "E"));
  }
  return ProgramRunTest::blockOf(first) + ProgramRunTest::blockOf(second);
}

std::vector<Item> joined(std::vector<Item> items, const std::vector<Item>& more) {
  items.insert(items.end(), more.begin(), more.end());
  return items;
}

std::string longLine(const char* codeField) {
  // The code field of 9 bytes comes on top of the 5,000, so the line holds 5,009 bytes before its
  // line end.
  return codeField + std::string(5000, 'x') + "\r\n";
}

TEST_F(HostileDirectoryTest, EveryRunEndsAsExpectedAndLosesNothingOfTheUser) {
  const Item store = {"TELVORIN.DAT", Kind::file, storeBytes()};
  const Item index = {"TELVORIN.CTR", Kind::file, kIndex};
  // What a complete update keeps of the store it replaced.
  const Item oldStore = {"TELVORIN.OLD", Kind::file, storeBytes()};
  // In these rows a refusal or an error stop has no after list, so such a run must leave the
  // entire directory as it was. The garbage index needs the s suffix on its literal: without it
  // the text would end at the zero byte in its middle.
  const std::vector<HostileCase> cases = {
      {.title = "a directory TELVORIN.TXT is no text file: update packs the prefix text files",
       .before = {store,
                  index,
                  directoryNamed("TELVORIN.TXT"),
                  {"TELVORIN.TXT/notes", Kind::file, "mine"},
                  {"TELVORIN.565", Kind::file, kEdited565}},
       .tail = {"update"},
       .after = {{"TELVORIN.DAT", Kind::file, storeWithEdited565()},
                 {"TELVORIN.CTR", Kind::file, "1,1\r\n"},
                 oldStore,
                 gone("TELVORIN.565")}},
      {.title = "a directory TELVORIN.TXT cannot take the full export",
       .before = {store,
                  index,
                  directoryNamed("TELVORIN.TXT"),
                  {"TELVORIN.TXT/notes", Kind::file, "mine"}},
       .tail = {"all"},
       .end = End::errorStop,
       .errorNumber = 75},
      {.title = "an index of garbage bytes",
       .before = {store,
                  {"TELVORIN.CTR", Kind::file, "\xde\xad\xbe\xef\0\xff binary,\x80\x81\r\n"s}},
       .tail = {"all"},
       .end = End::errorStop,
       .errorNumber = 62},
      {.title = "a partial last block is not counted, and stays",
       .before = {{"TELVORIN.DAT", Kind::file, storeBytes() + std::string(100, 'x')}},
       .tail = {"all"},
       .after = {index, {"TELVORIN.TXT", Kind::file, kFullText}}},
      {.title = "a prefix text line of 5,000 bytes refuses the update",
       .before = {store, index, {"TELVORIN.565", Kind::file, kEdited565 + longLine("565-0872,")}},
       .tail = {"update"},
       .end = End::refused},
      {.title = "a full text line of 5,000 bytes refuses the update",
       .before = {store, index, {"TELVORIN.TXT", Kind::file, kFullText + longLine("999-0001,")}},
       .tail = {"update"},
       .end = End::refused},
      {.title = "a TELVORIN.TXT of Ctrl-Z bytes holds no line: nothing to pack",
       .before = {store, index, {"TELVORIN.TXT", Kind::file, std::string(64, '\x1a')}},
       .tail = {"update"},
       .end = End::errorStop,
       .errorNumber = 5},
      {.title = "names that only look like the program's: no block file here",
       .before = {{"telvorin.dat", Kind::file, storeBytes()},
                  {"TELVORIN.TXT~", Kind::file, kFullText},
                  {"TELVORIN.565.orig", Kind::file, kEdited565},
                  {"TELVORIN.DA", Kind::file, "short"},
                  {"TELVORIN", Kind::file, "bare"}},
       .tail = {"all"},
       .end = End::refused},
      {.title = "names that only look like text files: no update, the export prompt",
       .before = {store,
                  index,
                  {"TELVORIN.TXT~", Kind::file, kFullText},
                  {"TELVORIN.565.orig", Kind::file, kEdited565},
                  {"telvorin.txt", Kind::file, kFullText},
                  {"TELVORIN.OLD", Kind::file, kFullText}},
       .tail = {"update"},
       .keys = "\r",
       .after = {{"TELVORIN.TXT", Kind::file, kFullText}}},
      {.title = "a directory TELVORIN.DAT is no block file",
       .before = {directoryNamed("TELVORIN.DAT"), {"TELVORIN.DAT/x", Kind::file, "mine"}, index},
       .tail = {"all"},
       .end = End::refused},
      {.title = "a FIFO TELVORIN.DAT is no block file",
       .before = {fifoNamed("TELVORIN.DAT"), index},
       .tail = {"all"},
       .end = End::refused},
      {.title = "a directory TELVORIN.CTR cannot take the rebuilt index",
       .before = {store, directoryNamed("TELVORIN.CTR")},
       .tail = {"all"},
       .end = End::errorStop,
       .errorNumber = 75},
      {.title = "a FIFO TELVORIN.CTR cannot take the rebuilt index",
       .before = {store, fifoNamed("TELVORIN.CTR")},
       .tail = {"all"},
       .end = End::errorStop,
       .errorNumber = 75},
      {.title = "a directory TELVORIN.565 cannot take the export of 565",
       .before = {store, index, directoryNamed("TELVORIN.565")},
       .tail = {"565"},
       .end = End::errorStop,
       .errorNumber = 75},
      {.title = "a FIFO TELVORIN.565 cannot take the export of 565",
       .before = {store, index, fifoNamed("TELVORIN.565")},
       .tail = {"565"},
       .end = End::errorStop,
       .errorNumber = 75},
      // The update's own export of 565 goes through memory: a FIFO of that
      // name is neither opened nor removed.
      {.title =
           "a FIFO TELVORIN.565 is left alone by the update that exports 565 from the old store",
       .before = {store,
                  index,
                  {"TELVORIN.001", Kind::file, "001-0001,A2\r\n"},
                  fifoNamed("TELVORIN.565")},
       .tail = {"update"},
       .after = {{"TELVORIN.DAT", Kind::file,
                  ProgramRunTest::blockOf(
                      {ProgramRunTest::entry(1, 1, "A2"), ProgramRunTest::entry(565, 871, "T"),
                       ProgramRunTest::entry(565, -1, ""), ProgramRunTest::entry(999, 0, "Z")})},
                 {"TELVORIN.CTR", Kind::file, "1,1\r\n"},
                 oldStore,
                 {"TELVORIN.001", Kind::absent}}},
      // The name table keeps the program's own files before strangers.
      {.title = "1,500 stranger names beside 999 edited prefix text files: every edit is packed",
       .before = joined({store, index}, everyPrefixFileEdited(Kind::file)),
       .strangerNames = 1500,
       .tail = {"update"},
       .after = joined({{"TELVORIN.DAT", Kind::file, storeOfEveryPrefixEdited()},
                        {"TELVORIN.CTR", Kind::file, "1,1\r\n2,683\r\n"},
                        oldStore},
                       everyPrefixFileEdited(Kind::absent))},
      {.title = "2,400 stranger names: the full export still finds the store",
       .before = {store, index},
       .strangerNames = 2400,
       .tail = {"all"},
       .after = {{"TELVORIN.TXT", Kind::file, kFullText}}},
      {.title = "a TELVORIN.BAK left behind stops the update before it changes anything",
       .before = {store,
                  index,
                  {"TELVORIN.TXT", Kind::file, "001-0001,A2\r\n"},
                  {"TELVORIN.BAK", Kind::file, "old store"}},
       .tail = {"update"},
       .end = End::errorStop,
       .errorNumber = 58},
      {.title = "a directory TELVORIN.BAK stops the update as well",
       .before = {store,
                  index,
                  {"TELVORIN.TXT", Kind::file, "001-0001,A2\r\n"},
                  directoryNamed("TELVORIN.BAK")},
       .tail = {"update"},
       .end = End::errorStop,
       .errorNumber = 75},
  };
  for (const HostileCase& row : cases) {
    SCOPED_TRACE(row.title);
    // Clears what the row before left, including files its run wrote, so that no row depends on
    // another or on their order.
    fs::remove_all(directory_);
    fs::create_directory(directory_);
    makeStrangerNames(0, row.strangerNames / 2);
    makeItems(row.before);
    makeStrangerNames(row.strangerNames / 2, row.strangerNames);
    // Read from the disk and not built from row.before, so it also holds the stranger names and
    // the directories made on the way.
    Snapshot expected = snapshotOf(directory_);
    for (const Item& item : row.after) {
      if (item.kind == Kind::absent) {
        expected.erase(item.name);
      } else {
        // Adds the entry or replaces the one of that name, whichever the job is expected to do.
        expected[item.name] = item;
      }
    }

    const RunResult result = run(row.tail, row.keys);

    std::smatch stop;
    // The pattern must match the entire output, so a message with other text around it does not
    // count as an error stop. The match keeps iterators into result.output, which therefore has to
    // outlive it.
    const bool stopped = std::regex_match(result.output, stop, errorStopPattern());
    switch (row.end) {
      case End::done:
        EXPECT_EQ(result.status, 0) << shown(result.output);
        EXPECT_FALSE(stopped) << shown(result.output);
        break;
      case End::refused:
        EXPECT_EQ(result.status, 1) << shown(result.output);
        EXPECT_FALSE(stopped) << shown(result.output);
        break;
      case End::errorStop:
        EXPECT_EQ(result.status, row.errorNumber) << shown(result.output);
        EXPECT_TRUE(stopped) << shown(result.output);
        // Without a match the group is empty and stoi would throw, ending the test before the rows
        // that follow.
        if (stopped) {
          EXPECT_EQ(std::stoi(stop[1].str()), row.errorNumber);
        }
        break;
    }
    // Checked after each kind of ending, so a run that reports the right error but has touched a
    // file still fails.
    const std::string changed = differences(expected, snapshotOf(directory_));
    EXPECT_TRUE(changed.empty()) << "the directory after the run differs:\n" << changed;
  }
}

// Root writes into any directory, so the case exists only for other users.
TEST_F(HostileDirectoryTest, AReadOnlyDirectoryStopsTheRunAndKeepsEveryFile) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  // The files have to be made and recorded while the directory can still be written.
  makeItems({{"TELVORIN.DAT", Kind::file, storeBytes()},
             {"TELVORIN.CTR", Kind::file, kIndex},
             {"TELVORIN.565", Kind::file, kEdited565}});
  const Snapshot before = snapshotOf(directory_);
  // Read and execute permission still allow listing the directory and opening its files; without
  // write permission no name in it can be created, renamed or removed.
  fs::permissions(directory_, fs::perms::owner_read | fs::perms::owner_exec);
  // The exports cannot create their files (75); the update cannot give the
  // old store its second name, a refusal a rename knows no number for (5).
  const struct {
    const char* tail;
    int errorNumber;
  } cases[] = {{"all", 75}, {"565", 75}, {"update", 5}};
  // The runs share one directory and one snapshot, which works because none of them may change
  // anything.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.tail);
    const RunResult result = run({row.tail});
    std::smatch stop;
    EXPECT_TRUE(std::regex_match(result.output, stop, errorStopPattern())) << shown(result.output);
    EXPECT_EQ(result.status, row.errorNumber) << shown(result.output);
    const std::string changed = differences(before, snapshotOf(directory_));
    EXPECT_TRUE(changed.empty()) << "the directory after the run differs:\n" << changed;
  }
}

}  // namespace
}  // namespace telvorin
