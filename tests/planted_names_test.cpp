// Names the run would read or replace that are not the runner's to write
// through: other users' links, links to devices, FIFOs, two names of one
// file, read-only files. Each stops the run with its plain line before a
// byte changes, here or where the links lead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/run_fixture.h"

namespace telvorin {
namespace {

namespace fs = std::filesystem;

// A user other than the one who runs the tests (nobody on Debian).
constexpr uid_t kOtherUser = 65534;

// Entries by name: links by where they lead and who owns them, files by
// their mode and bytes, anything else by its kind.
using Listing = std::map<std::string, std::string>;

// Serves as a snapshot: a test takes one before a run and one after, and equal maps mean that
// nothing was added, removed, retyped or rewritten at this level. Subfolders are not entered. The
// map sorts by name, so the order in which the directory is read does not matter.
Listing listingOf(const fs::path& directory) {
  Listing listing;
  for (const fs::directory_entry& found : fs::directory_iterator(directory)) {
    struct stat status {};
    // lstat describes the link itself, where stat would describe its target; a dangling link or a
    // link to a device is therefore listed as a link.
    lstat(found.path().c_str(), &status);
    const std::string name = found.path().filename().string();
    if (S_ISLNK(status.st_mode)) {
      listing[name] =
          "-> " + fs::read_symlink(found.path()).string() + " of " + std::to_string(status.st_uid);
    } else if (S_ISREG(status.st_mode)) {
      // The mode prints in decimal: a file of mode 0644 holding "private\n" is listed as "420
      // private\n".
      listing[name] =
          std::to_string(status.st_mode & 07777) + " " + ProgramRunTest::readFile(found.path());
    } else {
      // Listed by type bits alone and not opened, since reading a FIFO that has no writer would
      // block the test.
      listing[name] = "kind " + std::to_string(status.st_mode & S_IFMT);
    }
  }
  return listing;
}

// lchown changes the link and leaves its target alone; chown would follow the link and give away
// the file behind it. The user's number also serves as the group's.
void ownLink(const fs::path& link, uid_t owner) {
  ASSERT_EQ(lchown(link.c_str(), owner, owner), 0);
}

// Adds a second directory beside the data directory for the planted links to lead to. It lies
// under root_, so the base TearDown removes it too.
class PlantedNamesTest : public ProgramRunTest {
 protected:
  void SetUp() override {
    // Has to come first, because root_ is empty until the base class has made the scratch
    // directory.
    ProgramRunTest::SetUp();
    other_ = root_ / "other";
    fs::create_directory(other_);
  }

  // A file elsewhere, and a link to it under one of the program's names.
  void linkElsewhere(const char* name, const char* target, uid_t linkOwner, uid_t fileOwner) {
    // These bytes appear in the listing of other_, so a run that wrote through the link would show
    // there.
    writeFile(other_ / target, "private\n");
    ASSERT_EQ(chown((other_ / target).c_str(), fileOwner, fileOwner), 0);
    fs::create_symlink(other_ / target, directory_ / name);
    ownLink(directory_ / name, linkOwner);
  }

  fs::path other_;
};

// The part of the line after the file's name; it starts with a blank so that a case can append it
// directly to the name.
const std::string kLinkNotFollowed =
    " is a symbolic link that telvorin does not follow: it follows only a link of yours to a "
    "regular file of yours; nothing was changed: remove the link and run again.\n";

// plant runs in freshly made directories that already hold a store and its index; errorLine is the
// whole of standard error, compared exactly.
struct PlantedCase {
  const char* title;
  std::function<void()> plant;
  std::vector<std::string> tail;
  int status;
  std::string errorLine;
  bool needsRoot = false;  // to own files as another user
};

// Status 75 goes with a name refused for its owner, kind or permissions, 55 with two names that
// lead to one file.
TEST_F(PlantedNamesTest, EachStopsTheRunBeforeAnythingChanges) {
  const uid_t runner = geteuid();
  const std::vector<PlantedCase> cases = {
      {"another user's link to their file",
       [&] { linkElsewhere("TELVORIN.TXT", "notes", kOtherUser, kOtherUser); },
       {"all"},
       75,
       "telvorin: TELVORIN.TXT" + kLinkNotFollowed,
       true},
      {"a link of the runner's to another user's file",
       [&] { linkElsewhere("TELVORIN.TXT", "notes", runner, kOtherUser); },
       {"all"},
       75,
       "telvorin: TELVORIN.TXT" + kLinkNotFollowed,
       true},
      {"another user's link to the runner's file",
       [&] { linkElsewhere("TELVORIN.565", "notes", kOtherUser, runner); },
       {"565"},
       75,
       "telvorin: TELVORIN.565" + kLinkNotFollowed,
       true},
      {"another user's link as the block file",
       [&] {
         // The store has to move away first, since create_symlink fails on a name that exists.
         fs::rename(directory_ / "TELVORIN.DAT", other_ / "store");
         ASSERT_EQ(chown((other_ / "store").c_str(), kOtherUser, kOtherUser), 0);
         fs::create_symlink(other_ / "store", directory_ / "TELVORIN.DAT");
         ownLink(directory_ / "TELVORIN.DAT", kOtherUser);
       },
       {"all"},
       75,
       "telvorin: TELVORIN.DAT" + kLinkNotFollowed,
       true},
      {"another user's dangling link",
       [&] {
         fs::create_symlink(other_ / "none", directory_ / "TELVORIN.TXT");
         ownLink(directory_ / "TELVORIN.TXT", kOtherUser);
       },
       {"all"},
       75,
       "telvorin: TELVORIN.TXT" + kLinkNotFollowed,
       true},
      {"a link to a device",
       [&] { fs::create_symlink("/dev/null", directory_ / "TELVORIN.TXT"); },
       {"all"},
       75,
       "telvorin: TELVORIN.TXT is not a regular file: move it out of the way and run again.\n"},
      {"a FIFO",
       [&] { mkfifo((directory_ / "TELVORIN.565").c_str(), 0644); },
       {"123,565"},
       75,
       "telvorin: TELVORIN.565 is not a regular file: move it out of the way and run again.\n"},
      {"the full text file a link to the block file",
       [&] { fs::create_symlink("TELVORIN.DAT", directory_ / "TELVORIN.TXT"); },
       {"all"},
       55,
       "telvorin: TELVORIN.DAT and TELVORIN.TXT lead to one file, and telvorin would write one "
       "through the other; nothing was changed: remove the link and run again.\n"},
      {"a list that names one file twice",
       [&] {
         // The link's target is relative and so resolves inside the data directory: exporting 100
         // would write into the file that 565 is exported to.
         writeFile(directory_ / "TELVORIN.565", "565-0871,edited\r\n");
         fs::create_symlink("TELVORIN.565", directory_ / "TELVORIN.100");
       },
       {"100,565"},
       55,
       "telvorin: TELVORIN.100 and TELVORIN.565 lead to one file, and telvorin would write one "
       "through the other; nothing was changed: remove the link and run again.\n"},
      {"a read-only block file",
       [&] {
         writeFile(directory_ / "TELVORIN.565", "565-0871,edited\r\n");
         // Mode 0444. The case is not marked needsRoot, so the same refusal is expected when root
         // runs the tests, though mode bits alone do not keep root from opening a file to write.
         fs::permissions(directory_ / "TELVORIN.DAT",
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       {"update"},
       75,
       "telvorin: TELVORIN.DAT: Permission denied; check the permissions of the file and of "
       "this directory.\n"},
  };
  for (const PlantedCase& c : cases) {
    SCOPED_TRACE(c.title);
    if (c.needsRoot && runner != 0) continue;  // only root can own files as another user
    // remove_all deletes the links themselves and does not follow them, so the previous case's
    // link to /dev/null costs only the link.
    fs::remove_all(directory_);
    fs::remove_all(other_);
    fs::create_directory(directory_);
    fs::create_directory(other_);
    makeStore();
    // Matches the store, whose blocks begin with prefixes 1 and 999. A missing or differing index
    // would be rebuilt by the run and change the listing.
    writeFile(directory_ / "TELVORIN.CTR", "1,1\r\n2,999\r\n");
    c.plant();
    // Taken after planting, so that a difference can only come from the run.
    const Listing here = listingOf(directory_);
    const Listing there = listingOf(other_);
    const RunResult result = run(c.tail);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.errorOutput, c.errorLine);
    EXPECT_EQ(listingOf(directory_), here);
    EXPECT_EQ(listingOf(other_), there);
  }
}

TEST_F(PlantedNamesTest, AReplacedFileKeepsItsMode) {
  makeStore();
  writeFile(directory_ / "TELVORIN.TXT", "old\r\n");
  fs::permissions(directory_ / "TELVORIN.TXT", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(run({"all"}).status, 0);
  EXPECT_EQ(fs::status(directory_ / "TELVORIN.TXT").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  const fs::perms storeMode =
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(directory_ / "TELVORIN.DAT", storeMode);
  // The index exists by now because the export above built it; makeStore writes only the block
  // file.
  fs::permissions(directory_ / "TELVORIN.CTR", storeMode);
  ASSERT_EQ(run({"update"}).status, 0);
  EXPECT_EQ(fs::status(directory_ / "TELVORIN.DAT").permissions(), storeMode);
  EXPECT_EQ(fs::status(directory_ / "TELVORIN.CTR").permissions(), storeMode);
}

// Run as another user, the links of root's are the ones not followed.
TEST_F(PlantedNamesTest, TheRunnerIsWhoeverRunsTheProgram) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run the program as another user";
  makeStore();
  writeFile(other_ / "roots", "root's\n");
  writeFile(other_ / "theirs", "theirs\n");
  fs::create_symlink(other_ / "roots", directory_ / "TELVORIN.TXT");
  fs::create_symlink(other_ / "theirs", directory_ / "TELVORIN.565");
  ownLink(directory_ / "TELVORIN.565", kOtherUser);
  // The other user needs the data directory to create files in it. The file "roots" and the link
  // TELVORIN.TXT stay root's, which is what the first run must refuse.
  for (const fs::path& path : {directory_, other_, other_ / "theirs", directory_ / "TELVORIN.DAT"})
    ASSERT_EQ(chown(path.c_str(), kOtherUser, kOtherUser), 0);
  // The link targets are absolute paths through root_, so the other user needs search permission
  // on it.
  fs::permissions(root_, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  ChildSetting asOther;
  asOther.user = kOtherUser;

  RunResult result = finish(start({"all"}, "", "", asOther));
  EXPECT_EQ(result.status, 75);
  EXPECT_EQ(result.errorOutput, "telvorin: TELVORIN.TXT" + kLinkNotFollowed);
  EXPECT_EQ(readFile(other_ / "roots"), "root's\n");

  // Link and target both belong to the user running now, so the link is followed and the export
  // arrives in the file behind it.
  result = finish(start({"565"}, "", "", asOther));
  EXPECT_EQ(result.status, 0) << result.errorOutput;
  EXPECT_EQ(readFile(other_ / "theirs"), "565-0871,T\r\n565     ,\r\n");
}

// Two data directories whose store files are links to one store: a run in
// one locks the store's directory too, so a run in the other waits for it.
TEST_F(PlantedNamesTest, ARunLocksTheDirectoryItsLinksLeadTo) {
  makeStore();
  fs::rename(directory_ / "TELVORIN.DAT", other_ / "TELVORIN.DAT");
  fs::create_symlink(other_ / "TELVORIN.DAT", directory_ / "TELVORIN.DAT");
  writeFile(directory_ / "TELVORIN.TXT", "565-0871,edited\r\n");
  const Listing here = listingOf(directory_);
  const Listing there = listingOf(other_);
  // No index was written, so the unchanged listings below also show that a run stopped by the lock
  // does not build one.
  const int held = open(other_.c_str(), O_RDONLY | O_DIRECTORY);
  // flock belongs to the open file description, so the program's own open of this directory
  // conflicts even though the child inherits this descriptor. LOCK_NB makes the test fail here
  // instead of hanging.
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  // The lock is held throughout, so the run has to give up by itself, within kRunTimeout, and end
  // with status 70.
  const RunResult result = run({"update"});
  // Releases the lock, as the child that inherited a copy has ended; the second update below could
  // not succeed otherwise.
  close(held);
  EXPECT_EQ(result.status, 70);
  EXPECT_EQ(listingOf(directory_), here);
  EXPECT_EQ(listingOf(other_), there);

  ASSERT_EQ(run({"update"}).status, 0);
  // The update must renew the store where the link leads and not put a regular file in the link's
  // place.
  EXPECT_TRUE(fs::is_symlink(directory_ / "TELVORIN.DAT"));
  EXPECT_FALSE(fs::exists(directory_ / "TELVORIN.TXT"));
}

// Odd objects under the names a job replaces, renames or removes besides
// the files it writes: the generations, the backup, the names a file is
// written under before it takes its own, and those a text file read is set
// aside under. A job that would touch the name stops before any change; one
// that would not goes on and leaves the object as it was.
TEST_F(PlantedNamesTest, OddObjectsUnderTheNamesOfAJobStopItBeforeAnyChange) {
  struct Object {
    const char* kind;
    std::function<void(const fs::path&)> plant;
    std::string lineAfterName;
  };
  const std::vector<Object> objects = {
      {"directory", [](const fs::path& path) { fs::create_directory(path); },
       ": Is a directory; move it out of the way and run again.\n"},
      {"FIFO", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
       " is not a regular file: move it out of the way and run again.\n"},
      {"link to a device", [](const fs::path& path) { fs::create_symlink("/dev/null", path); },
       " is not a regular file: move it out of the way and run again.\n"},
      {"read-only file",
       [](const fs::path& path) {
         writeFile(path, "mine");
         fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
       },
       ": Permission denied; check the permissions of the file and of this directory.\n"},
  };
  struct Job {
    const char* title;
    std::vector<std::string> tail;
    std::string textFile;  // put there first
    std::string pending;
    std::string setAside;
    bool update;
  };
  const std::vector<Job> jobs = {
      {"export", {"565"}, "", "TELVORIN.565.new", "TELVORIN.565.gone", false},
      {"full text update",
       {"update"},
       "TELVORIN.TXT",
       "TELVORIN.DAT.new",
       "TELVORIN.TXT.gone",
       true},
      {"prefix update", {"update"}, "TELVORIN.565", "TELVORIN.CTR.new", "TELVORIN.565.gone", true},
  };
  for (const Job& job : jobs) {
    const std::vector<std::string> jobNames = {"TELVORIN.OLD", "TELVORIN.OLD.3", "TELVORIN.BAK",
                                               job.pending, job.setAside};
    for (const std::string& name : jobNames) {
      for (const Object& object : objects) {
        SCOPED_TRACE(std::string(job.title) + ", " + object.kind + " " + name);
        fs::remove_all(directory_);
        fs::create_directory(directory_);
        makeStore();
        writeFile(directory_ / "TELVORIN.CTR", "1,1\r\n2,999\r\n");
        if (!job.textFile.empty()) writeFile(directory_ / job.textFile, "565-0871,T2\r\n");
        object.plant(directory_ / name);
        const Listing before = listingOf(directory_);
        const RunResult result = run(job.tail);
        const bool touched = job.update || name == job.pending;
        if (touched) {
          EXPECT_EQ(result.status, 75);
          EXPECT_EQ(result.errorOutput, "telvorin: " + name + object.lineAfterName);
          EXPECT_EQ(listingOf(directory_), before);
        } else {
          EXPECT_EQ(result.status, 0) << result.errorOutput;
          EXPECT_EQ(listingOf(directory_).at(name), before.at(name));
        }
      }
    }
  }
}

// What a kill during an update leaves: TELVORIN.BAK a second name of
// TELVORIN.DAT. An export runs beside it; the update stops and says the one
// command that mends it.
TEST_F(PlantedNamesTest, ABackupThatAKillLeftLetsAnExportRunAndStopsTheUpdate) {
  makeStore();
  writeFile(directory_ / "TELVORIN.CTR", "1,1\r\n2,999\r\n");
  fs::create_hard_link(directory_ / "TELVORIN.DAT", directory_ / "TELVORIN.BAK");
  ASSERT_EQ(run({"565"}).status, 0);
  writeFile(directory_ / "TELVORIN.565", "565-0871,T2\r\n");
  const Listing before = listingOf(directory_);
  const RunResult result = run({"update"});
  EXPECT_EQ(result.status, 58);
  EXPECT_EQ(result.errorOutput,
            "telvorin: an earlier update did not finish and left TELVORIN.BAK behind, which "
            "holds nothing that TELVORIN.DAT lacks (one file of two names, or empty); nothing "
            "was changed: rm TELVORIN.BAK and run again.\n");
  EXPECT_EQ(listingOf(directory_), before);
}

}  // namespace
}  // namespace telvorin
