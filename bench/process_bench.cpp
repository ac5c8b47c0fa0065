// Whole-process timings of the jobs a user runs on the national store, each
// beside the floor of the same bytes, in one run: rounds of every job one
// after the other (interleaved, so that the shared machine's load falls on
// all alike), then the median of each and its ratio to the floor. The floor
// of an export or an update is a synced copy of the national text (`dd
// conv=fsync`), which must put its bytes on disk as both jobs do; `cp` is
// shown beside it. The export in UTF-8 has the synced copy of its own text.
// Then the user instructions of each job (perf, or callgrind where perf
// cannot count them) and its peak resident size.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/telvorin_bench [--rounds N] [--baseline OTHER_BINARY]
//
// With --baseline, every job of the program runs with the other binary as
// well, in the same rounds, and its ratios are shown beside.
//
// The lookups (--find) stand beside floors of their own, in x_floor: a code
// beside `head -c 4096 TELVORIN.DAT`, an address beside `LC_ALL=C grep -F`
// over the exported text, and both beside sqlite3 answering the same query
// from an indexed table of the same rows, where sqlite3 is installed.
// --import of Japan Post's KEN_ALL (read from ../shared/data/japanpost)
// stands beside the update of the TELVORIN.TXT it writes.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/iconv_support.h"

namespace {

namespace fs = std::filesystem;

struct ProcessResult {
  int status = -1;
  double milliseconds = 0;
  long maxRssKib = 0;
};

// Runs a program in directory with no terminal, standard input empty and
// output discarded, as a script would; errorFile takes standard error.
ProcessResult runProcess(const fs::path& directory, std::vector<std::string> argv,
                         const char* errorFile = "/dev/null", const char* locale = nullptr) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    if (locale != nullptr) setenv("LC_ALL", locale, 1);
    if (chdir(directory.c_str()) != 0) _exit(120);
    const int devNull = open("/dev/null", O_RDWR);
    const int errors = open(errorFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(devNull, 0);
    dup2(devNull, 1);
    dup2(errors, 2);
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(121);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, took.count(), usage.ru_maxrss};
}

fs::path scratchDirectory(const std::string& name) {
  const fs::path directory = fs::temp_directory_path() / name;
  fs::remove_all(directory);
  fs::create_directories(directory);
  return directory;
}

void mustSucceed(const ProcessResult& result, const std::string& what, int status = 0) {
  if (result.status == status) return;
  std::fprintf(stderr, "%s failed with status %d\n", what.c_str(), result.status);
  std::exit(1);
}

// A store packed by the program's own update from text, and that text as
// the program exports it: as stored, and in UTF-8 where asked.
struct Store {
  fs::path directory;
  fs::path exported;
  fs::path exportedUtf8;
};

fs::path exportInto(const fs::path& dir, std::vector<std::string> argv, const std::string& name) {
  mustSucceed(runProcess(dir, argv), "exporting " + name);
  const fs::path exported = fs::temp_directory_path() / name;
  fs::rename(dir / "TELVORIN.TXT", exported);
  return exported;
}

Store packStore(const std::string& binary, const std::string& name, const fs::path& text,
                bool inUtf8 = false) {
  const fs::path dir = scratchDirectory(name);
  fs::copy_file(text, dir / "TELVORIN.TXT");
  std::ofstream(dir / "TELVORIN.DAT");
  mustSucceed(runProcess(dir, {binary, "update"}), "packing " + name);
  Store store{dir, exportInto(dir, {binary, "all"}, name + ".txt"), {}};
  if (inUtf8) store.exportedUtf8 = exportInto(dir, {binary, "--utf-8", "all"}, name + ".utf8.txt");
  return store;
}

// A job: what makes its directory ready (not timed), then what is timed.
struct Job {
  std::string name;
  fs::path directory;
  std::vector<std::string> argv;
  std::vector<std::string> prepareArgv;  // run before, in directory; empty: none
  const Store* store = nullptr;          // copied in before, when set
  bool withText = false;                 // the store's exported text as TELVORIN.TXT
  bool isProgram = false;                // counts instructions, has a baseline
  const char* locale = nullptr;          // LC_ALL for the job; none: the bench's own
  std::string floor;                     // the job it stands beside; empty: the synced copy
  int status = 0;                        // the exit status it ends with
  std::vector<double> milliseconds;
  long maxRssKib = 0;
};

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

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool perfCountsInstructions() {
  const fs::path out = fs::temp_directory_path() / "telvorin-bench-perf.txt";
  const ProcessResult result =
      runProcess(fs::temp_directory_path(), {"perf", "stat", "-x,", "-e", "instructions:u", "true"},
                 out.c_str());
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return result.status == 0 && text.find("not supported") == std::string::npos &&
         text.find("instructions") != std::string::npos;
}

// The user instructions of one run of the job, from a freshly prepared directory.
long long countInstructions(Job& job, bool perf) {
  prepare(job);
  const fs::path out = fs::temp_directory_path() / "telvorin-bench-count.txt";
  std::vector<std::string> argv =
      perf ? std::vector<std::string>{"perf", "stat", "-x,", "-e", "instructions:u"}
           : std::vector<std::string>{"valgrind", "--tool=callgrind",
                                      "--callgrind-out-file=/dev/null"};
  argv.insert(argv.end(), job.argv.begin(), job.argv.end());
  mustSucceed(runProcess(job.directory, argv, out.c_str(), job.locale), "counting " + job.name,
              job.status);
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (perf && line.find("instructions") != std::string::npos) return std::stoll(line);
    const size_t refs = line.find("refs:");
    if (!perf && refs != std::string::npos) {
      std::string digits;
      for (const char c : line.substr(refs)) {
        if (c >= '0' && c <= '9') digits.push_back(c);
      }
      return std::stoll(digits);
    }
  }
  return -1;
}

// The synced copy of the national text in UTF-8, the floor of the UTF-8 export.
constexpr char kUtf8Floor[] = "synced-copy-utf8";

struct Options {
  int rounds = 15;
  std::string baseline;
};

Options readOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--rounds") options.rounds = std::max(1, std::atoi(argv[i + 1]));
    if (flag == "--baseline") options.baseline = argv[i + 1];
  }
  return options;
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
  update.isProgram = true;
  jobs.push_back(update);
  Job import;
  import.name = "import-ken-all";
  import.directory = tmp / "telvorin-bench-import-ken-all";
  import.argv = {TELVORIN_BINARY, "--import", kenAll.file.string()};
  import.isProgram = true;
  import.floor = "update-ken-all";
  jobs.push_back(import);
}

// The program's jobs for one binary; tag tells the binaries apart.
void addProgramJobs(std::vector<Job>& jobs, const std::string& binary, const std::string& tag,
                    const Store& national, const Store& oneBlock) {
  const fs::path tmp = fs::temp_directory_path();
  auto add = [&](const std::string& name, std::vector<std::string> argv, const Store& store,
                 bool withText, std::vector<std::string> prepareArgv) {
    Job job;
    job.name = name + tag;
    job.directory = tmp / ("telvorin-bench-" + name + tag);
    job.argv = std::move(argv);
    job.prepareArgv = std::move(prepareArgv);
    job.store = &store;
    job.withText = withText;
    job.isProgram = true;
    jobs.push_back(std::move(job));
  };
  add("export-all", {binary, "all"}, national, false, {});
  add("update-text", {binary, "update"}, national, true, {});
  add("update-prefix", {binary, "update"}, national, false, {binary, "565"});
  add("one-block-export", {binary, "all"}, oneBlock, false, {});
  add("one-block-update", {binary, "update"}, oneBlock, true, {});
  // The baseline may not know the options.
  if (tag.empty()) {
    // What the update of one edited line would change, beside the update itself.
    add("diff-text", {binary, "--diff"}, national, true,
        {"sed", "-i", "s/^565-0871,/565-0871,x/", "TELVORIN.TXT"});
    jobs.back().floor = "update-text";
    jobs.back().status = 1;
    add("export-all-utf8", {binary, "--utf-8", "all"}, national, false, {});
    jobs.back().floor = kUtf8Floor;
  }
}

// Bench text in the store's bytes, as glibc's CP932 converter gives it.
std::string shiftJisOf(const std::string& utf8) {
  return telvorin::convertWhole(utf8, "CP932", "UTF-8").value();
}

std::string quotedSql(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

// The national rows in an sqlite3 table with an index on the code, from the
// exported text in UTF-8; an empty path when sqlite3 is not installed.
fs::path makeSqliteTable(const Store& national) {
  const fs::path tmp = fs::temp_directory_path();
  const fs::path utf8 = tmp / "telvorin-bench-national.utf8";
  const fs::path script = tmp / "telvorin-bench-national.sql";
  const fs::path database = tmp / "telvorin-bench-national.db";
  if (runProcess(tmp, {"sqlite3", "-version"}).status != 0) return {};
  const std::string convert =
      "iconv -f CP932 -t UTF-8 " + national.exported.string() + " > " + utf8.string();
  if (std::system(convert.c_str()) != 0) return {};
  std::ifstream in(utf8);
  std::ofstream sql(script);
  sql << "CREATE TABLE entries(code TEXT, text TEXT);\nBEGIN;\n";
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    sql << "INSERT INTO entries VALUES(" << quotedSql(line.substr(0, 8)) << ","
        << quotedSql(line.substr(9)) << ");\n";
  }
  sql << "COMMIT;\nCREATE INDEX entries_code ON entries(code);\n";
  sql.close();
  fs::remove(database);
  const std::string load = "sqlite3 " + database.string() + " < " + script.string();
  return std::system(load.c_str()) == 0 ? database : fs::path();
}

constexpr char kFindCode[] = "565-0871";
constexpr char kFindText[] = "吹田市山田";

// The lookups, each beside its floor, in a UTF-8 locale as a user has it;
// grep reads the bytes as they are, in the C locale.
void addLookupJobs(std::vector<Job>& jobs, const Store& national) {
  const fs::path directory = fs::temp_directory_path() / "telvorin-bench-find";
  auto add = [&](const std::string& name, std::vector<std::string> argv, const char* locale,
                 const std::string& floor, bool isProgram) {
    Job job;
    job.name = name;
    job.directory = directory;
    job.argv = std::move(argv);
    job.store = &national;
    job.locale = locale;
    job.floor = floor;
    job.isProgram = isProgram;
    jobs.push_back(std::move(job));
  };
  add("head-4096", {"head", "-c", "4096", "TELVORIN.DAT"}, "C", "", false);
  add("grep-F", {"grep", "-F", shiftJisOf(kFindText), national.exported.string()}, "C", "", false);
  add("find-code", {TELVORIN_BINARY, "--find", kFindCode}, "C.UTF-8", "head-4096", true);
  add("find-text", {TELVORIN_BINARY, "--find", kFindText}, "C.UTF-8", "grep-F", true);
  const fs::path database = makeSqliteTable(national);
  if (database.empty()) {
    std::printf("sqlite3 is not installed: no sqlite3 rows\n");
    return;
  }
  add("sqlite-code",
      {"sqlite3", database.string(),
       std::string("SELECT code||','||text FROM entries WHERE code = '") + kFindCode + "'"},
      "C.UTF-8", "find-code", false);
  add("sqlite-text",
      {"sqlite3", database.string(),
       std::string("SELECT code||','||text FROM entries WHERE text LIKE '%") + kFindText + "%'"},
      "C.UTF-8", "find-text", false);
}

std::vector<Job> makeJobs(const Options& options, const Store& national, const Store& oneBlock,
                          const Store& baseNational, const Store& baseOneBlock,
                          const KenAll& kenAll) {
  const fs::path tmp = fs::temp_directory_path();
  std::vector<Job> jobs;
  Job dd;
  dd.name = "synced-copy";
  dd.directory = tmp / "telvorin-bench-dd";
  dd.argv = {"dd",          "if=" + national.exported.string(),
             "of=copy.txt", "bs=64K",
             "conv=fsync",  "status=none"};
  jobs.push_back(dd);
  Job cp = dd;
  cp.name = "copy";
  cp.directory = tmp / "telvorin-bench-cp";
  cp.argv = {"cp", national.exported.string(), "copy.txt"};
  jobs.push_back(cp);
  // The floor of the export in UTF-8: its own bytes, synced.
  Job ddUtf8 = dd;
  ddUtf8.name = "synced-copy-utf8";
  ddUtf8.directory = tmp / "telvorin-bench-dd-utf8";
  ddUtf8.argv[1] = "if=" + national.exportedUtf8.string();
  jobs.push_back(ddUtf8);
  addProgramJobs(jobs, TELVORIN_BINARY, "", national, oneBlock);
  addLookupJobs(jobs, national);
  addImportJobs(jobs, kenAll);
  if (!options.baseline.empty()) {
    addProgramJobs(jobs, options.baseline, "@base", baseNational, baseOneBlock);
  }
  return jobs;
}

// The median of the job a row stands beside: the synced copy unless it
// names another.
double floorOf(const std::vector<Job>& jobs, const Job& job) {
  for (const Job& other : jobs) {
    if (!job.floor.empty() && other.name == job.floor) return median(other.milliseconds);
  }
  return median(jobs[0].milliseconds);
}

void report(std::vector<Job>& jobs, bool perf) {
  std::printf("%-24s %9s %9s %9s %8s %-12s %12s %13s %9s\n", "job", "median_ms", "min_ms", "max_ms",
              "x_floor", "floor", "instructions", "instr_per_ln", "rss_kib");
  constexpr double kNationalLines = 120497;
  for (Job& job : jobs) {
    const double mid = median(job.milliseconds);
    const auto [low, high] = std::minmax_element(job.milliseconds.begin(), job.milliseconds.end());
    std::printf("%-24s %9.2f %9.2f %9.2f %8.2f %-12s", job.name.c_str(), mid, *low, *high,
                mid / floorOf(jobs, job),
                job.floor.empty() ? jobs[0].name.c_str() : job.floor.c_str());
    if (job.isProgram) {
      const long long count = countInstructions(job, perf);
      const bool national = job.name.find("one-block") == std::string::npos;
      std::printf(" %12lld %13.1f %9ld\n", count, national ? count / kNationalLines : 0.0,
                  job.maxRssKib);
    } else {
      std::printf(" %12s %13s %9ld\n", "-", "-", job.maxRssKib);
    }
  }
  std::printf("instructions counted by %s; x_floor: median over the median of floor\n",
              perf ? "perf (instructions:u)" : "callgrind (user instructions)");
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = readOptions(argc, argv);
  const fs::path oneLine = fs::temp_directory_path() / "telvorin-bench-one-line.txt";
  std::ofstream(oneLine) << "565-0871,T\r\n";
  const Store national =
      packStore(TELVORIN_BINARY, "telvorin-bench-national", TELVORIN_NATIONAL_TEXT, true);
  const Store oneBlock = packStore(TELVORIN_BINARY, "telvorin-bench-one-block", oneLine);
  Store baseNational = national;
  Store baseOneBlock = oneBlock;
  if (!options.baseline.empty()) {
    baseNational =
        packStore(options.baseline, "telvorin-bench-base-national", TELVORIN_NATIONAL_TEXT);
    baseOneBlock = packStore(options.baseline, "telvorin-bench-base-one-block", oneLine);
  }
  const KenAll kenAll = makeKenAll();
  std::vector<Job> jobs = makeJobs(options, national, oneBlock, baseNational, baseOneBlock, kenAll);
  for (int round = 0; round < options.rounds; ++round) {
    for (Job& job : jobs) {
      prepare(job);
      const ProcessResult result = runProcess(job.directory, job.argv, "/dev/null", job.locale);
      mustSucceed(result, job.name, job.status);
      job.milliseconds.push_back(result.milliseconds);
      job.maxRssKib = std::max(job.maxRssKib, result.maxRssKib);
    }
  }
  report(jobs, perfCountsInstructions());
  return 0;
}
