// Whole-process timings of the jobs a user runs on the national store, each
// beside the floor of the same bytes, in one run: rounds of every job one
// after the other (interleaved, so that the shared machine's load falls on
// all alike), then the median of each and its ratio to the floor. The floor
// of an export or an update is a synced copy of the national text (`dd
// conv=fsync`), which must put its bytes on disk as both jobs do; `cp` is
// shown beside it. The export in UTF-8 has the synced copy of its own text.
// Then the user instructions of each job (perf, or callgrind where perf
// cannot count them), counted once, and its peak resident size; each row
// shows its target and whether it met it.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/telvorin_bench [--rounds N] [--big-rounds N] [--baseline OTHER_BINARY]
//
// With --baseline, every job of the program runs with the other binary as
// well, in the same rounds, and its ratios are shown beside.
//
// The jobs on a store of about 100 MB (the national lines many times over,
// made by the bench and packed by the program) run in rounds of their own,
// fewer, interleaved with the others.
//
// The lookups (--find) stand beside floors of their own: a code beside `cdb
// -q` on a cdb of the same entries where tinycdb is installed (else beside
// `head -c 4096 TELVORIN.DAT`) and beside `--version`, an address beside
// `LC_ALL=C grep -F` over the exported text, and both beside sqlite3
// answering the same query from an indexed table of the same rows, where
// sqlite3 is installed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/big_text.h"
#include "bench/job.h"
#include "bench/lookup_floors.h"
#include "bench/process.h"

namespace bench {

namespace fs = std::filesystem;

void prepare(Job& job) {
  fs::remove_all(job.directory);
  fs::create_directories(job.directory);
  if (job.store != nullptr) {
    for (const char* name : {"TELVORIN.DAT", "TELVORIN.CTR"}) {
      fs::copy_file(job.store->directory / name, job.directory / name);
    }
    if (job.withText) fs::copy_file(job.store->exported, job.directory / "TELVORIN.TXT");
  }
  if (!job.prepareArgv.empty()) mustSucceed(runProcess(job.directory, job.prepareArgv), job.name);
}

namespace {

constexpr double kNationalLines = 120497;

fs::path exportInto(const fs::path& dir, const std::vector<std::string>& argv,
                    const std::string& name) {
  mustSucceed(runProcess(dir, argv), "exporting " + name);
  const fs::path exported = fs::temp_directory_path() / name;
  fs::rename(dir / "TELVORIN.TXT", exported);
  return exported;
}

// The generations the update keeps beside the store, gone so that only the
// store is copied into the jobs and the disk does not fill.
void removeGenerations(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with("TELVORIN.OLD")) fs::remove(entry.path());
  }
}

Store packStore(const std::string& binary, const std::string& name, const fs::path& text,
                bool inUtf8 = false) {
  const fs::path dir = scratchDirectory(name);
  fs::copy_file(text, dir / "TELVORIN.TXT");
  std::ofstream(dir / "TELVORIN.DAT");
  mustSucceed(runProcess(dir, {binary, "update"}), "packing " + name);
  removeGenerations(dir);
  Store store{dir, exportInto(dir, {binary, "all"}, name + ".txt"), {}};
  if (inUtf8) store.exportedUtf8 = exportInto(dir, {binary, "--utf-8", "all"}, name + ".utf8.txt");
  return store;
}

// The stores of one binary: the national, one of a single block, the big one.
struct Stores {
  Store national;
  Store oneBlock;
  Store big;
};

Stores packStores(const std::string& binary, const std::string& tag, const fs::path& bigText) {
  const fs::path oneLine = fs::temp_directory_path() / "telvorin-bench-one-line.txt";
  std::ofstream(oneLine) << "565-0871,T\r\n";
  return {packStore(binary, "telvorin-bench-national" + tag, TELVORIN_NATIONAL_TEXT, tag.empty()),
          packStore(binary, "telvorin-bench-one-block" + tag, oneLine),
          packStore(binary, "telvorin-bench-big" + tag, bigText)};
}

// Japan Post's KEN_ALL out of its zip, and the store packed from the text
// that --import writes of it.
struct KenAll {
  fs::path file;
  Store store;
};

KenAll makeKenAll() {
  const fs::path file = fs::temp_directory_path() / "telvorin-bench-KEN_ALL.CSV";
  const std::string unzip =
      "unzip -p " TELVORIN_JAPAN_POST "/ken_all.2026-05-26.zip > " + file.string();
  if (std::system(unzip.c_str()) != 0) {
    std::fprintf(stderr, "unzipping KEN_ALL failed\n");
    std::exit(1);
  }
  const fs::path dir = scratchDirectory("telvorin-bench-ken-all-import");
  mustSucceed(runProcess(dir, {TELVORIN_BINARY, "--import", file.string()}), "importing KEN_ALL");
  const fs::path text = fs::temp_directory_path() / "telvorin-bench-ken-all-import.txt";
  fs::rename(dir / "TELVORIN.TXT", text);
  return {file, packStore(TELVORIN_BINARY, "telvorin-bench-ken-all", text)};
}

// --import of KEN_ALL beside the update of the TELVORIN.TXT it writes.
void addImportJobs(std::vector<Job>& jobs, const KenAll& kenAll) {
  const fs::path tmp = fs::temp_directory_path();
  Job update;
  update.name = "update-ken-all";
  update.directory = tmp / "telvorin-bench-update-ken-all";
  update.argv = {TELVORIN_BINARY, "update"};
  update.store = &kenAll.store;
  update.withText = true;
  update.countsInstructions = true;
  jobs.push_back(update);
  Job import;
  import.name = "import-ken-all";
  import.directory = tmp / "telvorin-bench-import-ken-all";
  import.argv = {TELVORIN_BINARY, "--import", kenAll.file.string()};
  import.countsInstructions = true;
  import.floor = "update-ken-all";
  import.target.wallRatio = 2;
  jobs.push_back(import);
}

struct Options {
  int rounds = 15;
  int bigRounds = 5;
  std::string baseline;
};

Options readOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--rounds") options.rounds = std::max(1, std::atoi(argv[i + 1]));
    if (flag == "--big-rounds") options.bigRounds = std::max(1, std::atoi(argv[i + 1]));
    if (flag == "--baseline") options.baseline = argv[i + 1];
  }
  return options;
}

Job programJob(const std::string& name, std::vector<std::string> argv, const Store& store) {
  Job job;
  job.name = name;
  job.directory = fs::temp_directory_path() / ("telvorin-bench-" + name);
  job.argv = std::move(argv);
  job.store = &store;
  job.countsInstructions = true;
  job.lines = kNationalLines;
  return job;
}

// The jobs on the big store; code is the one looked up in it.
void addBigJobs(std::vector<Job>& jobs, const std::string& binary, const std::string& tag,
                const Store& store, const std::string& code) {
  Job update = programJob("big-update" + tag, {binary, "update"}, store);
  update.withText = true;
  update.isBig = true;
  update.floor = "big-synced-copy";
  update.lines = kNationalLines * kBigCopies;
  if (tag.empty()) update.target.wallRatio = 2;
  jobs.push_back(update);
  if (!tag.empty()) return;  // The baseline may not know the options.
  Job diff = update;
  diff.name = "big-diff";
  diff.directory = fs::temp_directory_path() / "telvorin-bench-big-diff";
  diff.argv = {binary, "--diff"};
  diff.prepareArgv = {"sed", "-i", "1000000s/,/,x/", "TELVORIN.TXT"};
  diff.status = 1;
  diff.countsInstructions = false;  // only its memory: counting it is slow
  diff.floor = "big-update";
  diff.memoryFloor = "big-update";
  diff.target = {.rssRatio = 2};
  jobs.push_back(diff);
  Job find = programJob("big-find", {binary, "--find", code}, store);
  find.isBig = true;
  find.locale = "C.UTF-8";
  find.lines = 0;
  find.floor = "find-code";
  find.instructionFloor = "find-code";
  find.target.irRatio = 2;
  jobs.push_back(find);
}

// The jobs on a store of one block, whose instructions a line say nothing.
void addOneBlockJobs(std::vector<Job>& jobs, const std::string& binary, const std::string& tag,
                     const Store& oneBlock) {
  Job exportAll = programJob("one-block-export" + tag, {binary, "all"}, oneBlock);
  exportAll.lines = 0;
  jobs.push_back(exportAll);
  Job update = programJob("one-block-update" + tag, {binary, "update"}, oneBlock);
  update.withText = true;
  update.lines = 0;
  jobs.push_back(update);
}

// What the update of one edited line would change, beside the update
// itself, and the export in UTF-8, beside the export.
void addDiffAndUtf8Jobs(std::vector<Job>& jobs, const std::string& binary, const Store& national) {
  Job diff = programJob("diff-text", {binary, "--diff"}, national);
  diff.withText = true;
  diff.prepareArgv = {"sed", "-i", "s/^565-0871,/565-0871,x/", "TELVORIN.TXT"};
  diff.floor = diff.instructionFloor = "update-text";
  diff.status = 1;
  diff.target.irRatio = 1.2;
  jobs.push_back(diff);
  Job utf8 = programJob("export-all-utf8", {binary, "--utf-8", "all"}, national);
  utf8.floor = "synced-copy-utf8";
  utf8.instructionFloor = "export-all";
  utf8.target.irRatio = 2;
  jobs.push_back(utf8);
}

// The program's jobs for one binary; tag tells the binaries apart.
void addProgramJobs(std::vector<Job>& jobs, const std::string& binary, const std::string& tag,
                    const Stores& stores) {
  const bool isMain = tag.empty();
  Job exportAll = programJob("export-all" + tag, {binary, "all"}, stores.national);
  if (isMain) exportAll.target.irMillions = 8;
  jobs.push_back(exportAll);
  Job update = programJob("update-text" + tag, {binary, "update"}, stores.national);
  update.withText = true;
  if (isMain) update.target = {.wallRatio = 1.5, .irMillions = 30};
  jobs.push_back(update);
  Job prefix = programJob("update-prefix" + tag, {binary, "update"}, stores.national);
  prefix.prepareArgv = {binary, "565"};
  jobs.push_back(prefix);
  addOneBlockJobs(jobs, binary, tag, stores.oneBlock);
  // The baseline may not know the options.
  if (isMain) addDiffAndUtf8Jobs(jobs, binary, stores.national);
}

// The synced copies of texts: what an export or an update must do at least.
Job syncedCopy(const std::string& name, const fs::path& text) {
  Job dd;
  dd.name = name;
  dd.directory = fs::temp_directory_path() / ("telvorin-bench-" + name);
  dd.argv = {"dd", "if=" + text.string(), "of=copy.txt", "bs=64K", "conv=fsync", "status=none"};
  return dd;
}

std::vector<Job> makeJobs(const Options& options, const Stores& stores, const Stores& base,
                          const std::string& bigCode, const KenAll& kenAll) {
  std::vector<Job> jobs;
  jobs.push_back(syncedCopy("synced-copy", stores.national.exported));
  Job cp = syncedCopy("copy", stores.national.exported);
  cp.argv = {"cp", stores.national.exported.string(), "copy.txt"};
  jobs.push_back(cp);
  jobs.push_back(syncedCopy("synced-copy-utf8", stores.national.exportedUtf8));
  Job bigCopy = syncedCopy("big-synced-copy", stores.big.exported);
  bigCopy.isBig = true;
  jobs.push_back(bigCopy);
  addProgramJobs(jobs, TELVORIN_BINARY, "", stores);
  addLookupJobs(jobs, stores.national);
  addImportJobs(jobs, kenAll);
  addBigJobs(jobs, TELVORIN_BINARY, "", stores.big, bigCode);
  if (!options.baseline.empty()) {
    addProgramJobs(jobs, options.baseline, "@base", base);
    addBigJobs(jobs, options.baseline, "@base", base.big, bigCode);
  }
  return jobs;
}

// Every job in each round, the big ones only in the first bigRounds.
void runRounds(std::vector<Job>& jobs, const Options& options) {
  const int rounds = std::max(options.rounds, options.bigRounds);
  for (int round = 0; round < rounds; ++round) {
    for (Job& job : jobs) {
      if (round >= (job.isBig ? options.bigRounds : options.rounds)) continue;
      prepare(job);
      const ProcessResult result = runProcess(job.directory, job.argv, "/dev/null", job.locale);
      mustSucceed(result, job.name, job.status);
      job.milliseconds.push_back(result.milliseconds);
      job.maxRssKib = std::max(job.maxRssKib, result.maxRssKib);
    }
  }
}

// The big store and its jobs' directories hold hundreds of megabytes each.
void removeBigFiles(const std::vector<Job>& jobs, const Stores& stores, const Stores& base) {
  for (const Job& job : jobs) {
    if (job.isBig) fs::remove_all(job.directory);
  }
  for (const Store* store : {&stores.big, &base.big}) {
    fs::remove_all(store->directory);
    fs::remove(store->exported);
  }
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  const Options options = readOptions(argc, argv);
  const fs::path bigText = fs::temp_directory_path() / "telvorin-bench-big-source.txt";
  const std::string bigCode = writeBigText(TELVORIN_NATIONAL_TEXT, bigText);
  const Stores stores = packStores(TELVORIN_BINARY, "", bigText);
  const Stores base =
      options.baseline.empty() ? stores : packStores(options.baseline, "@base", bigText);
  fs::remove(bigText);
  const KenAll kenAll = makeKenAll();
  std::vector<Job> jobs = makeJobs(options, stores, base, bigCode, kenAll);
  runRounds(jobs, options);
  report(jobs, perfCountsInstructions());
  removeBigFiles(jobs, stores, base);
  return 0;
}
