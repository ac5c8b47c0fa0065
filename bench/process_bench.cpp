// Whole-process timings of the jobs a user runs, each beside the I/O floor
// of the same bytes. Both jobs put what they write on disk before it takes a
// name, so their floor is a synced `dd`; `cp` beside it shows what the sync
// itself costs. Peak resident size is reported as the counter max_rss_kib,
// from wait4.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/telvorin_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ProcessResult {
  int status = -1;
  long maxRssKib = 0;
};

// Runs a program in directory with no terminal, standard input empty and
// output discarded, as a script would.
ProcessResult runProcess(const fs::path& directory, std::vector<std::string> argv) {
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    if (chdir(directory.c_str()) != 0) _exit(120);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(devNull, 1);
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(121);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

fs::path scratchDirectory(const char* name) {
  const fs::path directory = fs::temp_directory_path() / name;
  fs::remove_all(directory);
  fs::create_directories(directory);
  return directory;
}

void check(benchmark::State& state, const ProcessResult& result) {
  if (result.status != 0) state.SkipWithError("process failed");
  state.counters["max_rss_kib"] = static_cast<double>(result.maxRssKib);
}

// A store packed by the program's own update from the national text.
fs::path nationalStore() {
  static const fs::path directory = [] {
    const fs::path dir = scratchDirectory("telvorin-bench-national");
    fs::copy_file(TELVORIN_NATIONAL_TEXT, dir / "TELVORIN.TXT");
    std::ofstream(dir / "TELVORIN.DAT");
    runProcess(dir, {TELVORIN_BINARY, "update"});
    return dir;
  }();
  return directory;
}

fs::path oneBlockStore() {
  static const fs::path directory = [] {
    const fs::path dir = scratchDirectory("telvorin-bench-one-block");
    std::ofstream(dir / "TELVORIN.TXT") << "565-0871,T\r\n";
    std::ofstream(dir / "TELVORIN.DAT");
    runProcess(dir, {TELVORIN_BINARY, "update"});
    return dir;
  }();
  return directory;
}

// Both the export and its floor write a new file each time, as an export
// after an update does: replacing an existing file costs ext4 an early
// writeback of the new data, for either program.
void BM_CopyFloor(benchmark::State& state) {
  const fs::path directory = scratchDirectory("telvorin-bench-copy");
  ProcessResult result;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(directory / "copy.txt");
    state.ResumeTiming();
    result = runProcess(directory, {"cp", TELVORIN_NATIONAL_TEXT, "copy.txt"});
  }
  check(state, result);
  state.SetBytesProcessed(state.iterations() * fs::file_size(TELVORIN_NATIONAL_TEXT));
}

// `telvorin all` in store, each time into a new TELVORIN.TXT.
void timeFullExport(benchmark::State& state, const fs::path& store) {
  ProcessResult result;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(store / "TELVORIN.TXT");
    state.ResumeTiming();
    result = runProcess(store, {TELVORIN_BINARY, "all"});
  }
  check(state, result);
  state.SetBytesProcessed(state.iterations() * fs::file_size(store / "TELVORIN.TXT"));
}

void BM_FullExport(benchmark::State& state) {
  timeFullExport(state, nationalStore());
}

void BM_FullExportOneBlock(benchmark::State& state) {
  timeFullExport(state, oneBlockStore());
}

void BM_SyncedCopyFloor(benchmark::State& state) {
  const fs::path directory = scratchDirectory("telvorin-bench-dd");
  const std::string input = std::string("if=") + TELVORIN_NATIONAL_TEXT;
  ProcessResult result;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(directory / "copy.txt");
    state.ResumeTiming();
    result =
        runProcess(directory, {"dd", input, "of=copy.txt", "bs=64K", "conv=fsync", "status=none"});
  }
  check(state, result);
}

// Each iteration starts from the same store and the same text files.
void prepareUpdate(const fs::path& directory, const char* exportTail) {
  fs::remove_all(directory);
  fs::create_directories(directory);
  for (const char* name : {"TELVORIN.DAT", "TELVORIN.CTR"}) {
    fs::copy_file(nationalStore() / name, directory / name);
  }
  runProcess(directory, {TELVORIN_BINARY, exportTail});
}

void BM_UpdateFromFullText(benchmark::State& state) {
  const fs::path directory = fs::temp_directory_path() / "telvorin-bench-update";
  ProcessResult result;
  for (auto _ : state) {
    state.PauseTiming();
    prepareUpdate(directory, "all");
    state.ResumeTiming();
    result = runProcess(directory, {TELVORIN_BINARY, "update"});
  }
  check(state, result);
}

// One prefix text file present: 998 exports from the backup, 999 reads.
void BM_UpdateByPrefix(benchmark::State& state) {
  const fs::path directory = fs::temp_directory_path() / "telvorin-bench-update-prefix";
  ProcessResult result;
  for (auto _ : state) {
    state.PauseTiming();
    prepareUpdate(directory, "565");
    state.ResumeTiming();
    result = runProcess(directory, {TELVORIN_BINARY, "update"});
  }
  check(state, result);
}

BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullExport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullExportOneBlock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SyncedCopyFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpdateFromFullText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpdateByPrefix)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
