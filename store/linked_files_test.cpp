// The program's names as symbolic links to files elsewhere: every file that
// replaces one is written beside the target and takes its place, so that
// the links stand and lead to the current data.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "store/export.h"
#include "store/new_store.h"
#include "tests/update_test_support.h"

namespace telvorin {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kOldLines = {"001-0001,old", "565-0871,old", "999     ,old"};
const std::vector<std::string> kNewLines = {"001-0001,new", "565-0871,new", "565-0872,added"};

// A directory's entries: links by where they lead, files by their bytes.
std::map<std::string, std::string> listingOf(const fs::path& directory) {
  std::map<std::string, std::string> listing;
  for (const fs::directory_entry& found : fs::directory_iterator(directory)) {
    const std::string name = found.path().filename().string();
    if (found.is_symlink()) {
      listing[name] = "-> " + fs::read_symlink(found.path()).string();
    } else if (found.is_regular_file()) {
      listing[name] = readFileBytes(found.path().string());
    }
  }
  return listing;
}

class LinkedFilesTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    fs::create_directory(kElsewhere);
  }

  // Moves a file of this directory to `elsewhere` under the target name and
  // leaves a relative symbolic link in its place.
  static void linkAway(const std::string& name, const std::string& target) {
    fs::rename(name, fs::path(kElsewhere) / target);
    fs::create_symlink(fs::path(kElsewhere) / target, name);
  }

  // TELVORIN.TXT and TELVORIN.565 as links to files elsewhere, edited.
  static void linkEditedTextFiles() {
    writeFileBytes(fs::path(kElsewhere) / "full.txt", "edited\r\n");
    writeFileBytes(fs::path(kElsewhere) / "p565.txt", "edited\r\n");
    fs::create_symlink(fs::path(kElsewhere) / "full.txt", kFullTextFileName);
    fs::create_symlink(fs::path(kElsewhere) / "p565.txt", "TELVORIN.565");
  }

  // The store files that a plain update packs from these lines.
  DirectoryFiles plainStoreOf(const std::vector<std::string>& lines) {
    makeStore(lines);
    abandonFiles();
    DirectoryFiles files;
    for (const char* name : {kBlockFileName, kIndexFileName}) {
      files[name] = readFileBytes(name);
      fs::remove(name);
    }
    return files;
  }

  static constexpr char kElsewhere[] = "elsewhere";
};

TEST_F(LinkedFilesTest, ExportsReplaceTheTargetsAndTheLinksStand) {
  makeStore(kOldLines);
  linkEditedTextFiles();

  exportAll(store, progress);
  closeFiles({kTextFileNumber});
  exportList(store, progress, "565");
  const std::vector<KeptOldVersion> kept = commitPendingFiles();

  // The edited targets differ from the export: each stays beside its own.
  EXPECT_EQ(listingOf(kElsewhere),
            (std::map<std::string, std::string>{{"full.txt", textOfLines(kOldLines)},
                                                {"full.txt.kept", "edited\r\n"},
                                                {"p565.txt", "565-0871,old\r\n"},
                                                {"p565.txt.kept", "edited\r\n"}}));
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].name, "p565.txt");
  EXPECT_EQ(kept[1].keptAs, "p565.txt.kept");
  const auto here = listingOf(".");
  EXPECT_EQ(here.at(kFullTextFileName), "-> elsewhere/full.txt");
  EXPECT_EQ(here.at("TELVORIN.565"), "-> elsewhere/p565.txt");
  EXPECT_EQ(here.size(), 4u);  // the store's two files beside the links: nothing pending
}

// The old version of a target is kept beside it, and given back there.
TEST_F(LinkedFilesTest, AnExportThatFailsGivesTheTargetsTheirOldBytesBack) {
  makeStore(kOldLines);
  linkEditedTextFiles();
  const auto before = listingOf(".");

  exportAll(store, progress);
  closeFiles({kTextFileNumber});
  exportList(store, progress, "565");
  setFaultPlan({SystemCall::rename, 2, EIO});
  EXPECT_EQ(errorNumberOf([] { commitPendingFiles(); }), errorNumberFor(SystemCall::rename, EIO));

  EXPECT_EQ(listingOf(kElsewhere), (std::map<std::string, std::string>{
                                       {"full.txt", "edited\r\n"}, {"p565.txt", "edited\r\n"}}));
  EXPECT_EQ(listingOf("."), before);
}

// The text file read is a link too: its name goes, as any text file read
// does, and the file it led to stays where the user keeps it.
TEST_F(LinkedFilesTest, AnUpdateThroughLinkedStoreFilesPutsTheNewStoreAtTheTargets) {
  const DirectoryFiles expected = plainStoreOf(kNewLines);
  makeStore(kOldLines);
  const std::string oldBlocks = readFileBytes(kBlockFileName);
  linkAway(kBlockFileName, "store.dat");
  linkAway(kIndexFileName, "store.ctr");
  writeFileBytes(fs::path(kElsewhere) / "edited.txt", textOfLines(kNewLines));
  fs::create_symlink(fs::path(kElsewhere) / "edited.txt", kFullTextFileName);

  startProgram();
  ASSERT_EQ(runUpdate(), UpdateOutcome::done);

  // The backup was a second name here, and so is the old block file kept.
  EXPECT_EQ(listingOf("."),
            (std::map<std::string, std::string>{{kBlockFileName, "-> elsewhere/store.dat"},
                                                {kIndexFileName, "-> elsewhere/store.ctr"},
                                                {kOldBlockFileName, oldBlocks}}));
  EXPECT_EQ(listingOf(kElsewhere),
            (std::map<std::string, std::string>{{"store.dat", expected.at(kBlockFileName)},
                                                {"store.ctr", expected.at(kIndexFileName)},
                                                {"edited.txt", textOfLines(kNewLines)}}));
}

TEST_F(LinkedFilesTest, AnUpdateThatCannotReplaceTheTargetChangesNothing) {
  struct Case {
    const char* name;
    FaultPlan plan;
    int error;
  };
  const Case cases[] = {
      {"backup on another file system", {SystemCall::link, 1, EXDEV}, 74},
      {"no room for a name beside the target", {SystemCall::open, 1, ENOSPC}, 61},
      {"disk full beside the target", {SystemCall::write, 1, ENOSPC}, 61},
  };
  makeStore(kOldLines);
  linkAway(kBlockFileName, "store.dat");
  linkAway(kIndexFileName, "store.ctr");
  writeFileBytes(kFullTextFileName, textOfLines(kNewLines));
  const auto here = listingOf(".");
  const auto there = listingOf(kElsewhere);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startProgram();
    clearFaultPlan();
    setFaultPlan(c.plan);
    EXPECT_EQ(failedUpdate(), c.error);
    EXPECT_EQ(listingOf("."), here);
    EXPECT_EQ(listingOf(kElsewhere), there);
  }
}

// The same, with the target truly on another file system than this
// directory: the second name TELVORIN.BAK cannot be made, and no copy is.
TEST_F(LinkedFilesTest, ABlockFileOnAnotherFileSystemIsRefused) {
  const fs::path other = makeScratchDirectory("telvorin-linked", "/dev/shm");
  if (other.empty()) GTEST_SKIP() << "no /dev/shm";
  struct stat there {};
  struct stat here {};
  if (stat(other.c_str(), &there) != 0 || stat(".", &here) != 0 || there.st_dev == here.st_dev) {
    fs::remove_all(other);
    GTEST_SKIP() << "one file system";
  }
  makeStore(kOldLines);
  fs::copy_file(kBlockFileName, other / "store.dat");
  fs::remove(kBlockFileName);
  fs::create_symlink(other / "store.dat", kBlockFileName);
  writeFileBytes(kFullTextFileName, textOfLines(kNewLines));
  const auto before = listingOf(".");
  const auto beforeThere = listingOf(other);

  startProgram();
  EXPECT_EQ(failedUpdate(), 74);
  EXPECT_EQ(listingOf("."), before);
  EXPECT_EQ(listingOf(other), beforeThere);
  fs::remove_all(other);
}

}  // namespace
}  // namespace telvorin
