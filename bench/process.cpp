/*
 * Runs a child process to its end and reports its exit status, wall time and peak memory. The
 * instruction counter goes through the same runner, with perf or callgrind put before the command,
 * and reads the count from the captured standard error. Failures in the child come back as exit
 * statuses, which mustSucceed compares with the expected one, ending the bench on a mismatch.
 */
#include "bench/process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace bench {

namespace fs = std::filesystem;

// A fork, not posix_spawn: a child that shares the bench's memory until its
// exec has the bench's resident size counted in its peak, while a forked one
// only carries the few pages it has written.
ProcessResult runProcess(const fs::path& directory, const std::vector<std::string>& argv,
                         const char* errorFile, const char* locale) {
  // execvp takes writable, null-terminated pointers, so they point into this copy of the
  // arguments, which must stay in place until the exec. Building them before the clock starts
  // keeps that work out of the timing.
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    if (locale != nullptr) setenv("LC_ALL", locale, 1);
    // _exit leaves the stdio buffers inherited from the bench unflushed, so pending output is not
    // written twice. 120 tells a bad directory from kExecFailed. As the chdir comes first, a
    // relative errorFile is opened inside directory.
    if (chdir(directory.c_str()) != 0) _exit(120);
    const int devNull = open("/dev/null", O_RDWR);
    const int errors = open(errorFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(devNull, 0);
    dup2(devNull, 1);
    dup2(errors, 2);
    execvp(pointers[0], pointers.data());
    _exit(kExecFailed);
  }
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this child alone, where getrusage would mix in the earlier ones.
  wait4(child, &status, 0, &usage);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  // A child ended by a signal has no exit status and is reported as -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, took.count(), usage.ru_maxrss};
}

fs::path scratchDirectory(const std::string& name) {
  const fs::path directory = fs::temp_directory_path() / name;
  fs::remove_all(directory);
  fs::create_directories(directory);
  return directory;
}

void mustSucceed(const ProcessResult& result, const std::string& what, int status) {
  if (result.status == status) return;
  std::fprintf(stderr, "%s failed with status %d\n", what.c_str(), result.status);
  std::exit(1);
}

// Tries perf on a trivial command and reads its output as well as its status, since perf can
// succeed while marking the event as not supported.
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

namespace {

// Drops the grouping commas: "refs: 1,234,567" gives 1234567. Without a digit after from, stoll
// throws.
long long digitsAfter(const std::string& line, size_t from) {
  std::string digits;
  for (const char c : line.substr(from)) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  return std::stoll(digits);
}

}  // namespace

long long countInstructions(const fs::path& directory, const std::vector<std::string>& argv,
                            const char* locale, int status, bool perf, const std::string& what) {
  const fs::path out = fs::temp_directory_path() / "telvorin-bench-count.txt";
  std::vector<std::string> counted =
      perf ? std::vector<std::string>{"perf", "stat", "-x,", "-e", "instructions:u"}
           : std::vector<std::string>{"valgrind", "--tool=callgrind",
                                      "--callgrind-out-file=/dev/null"};
  counted.insert(counted.end(), argv.begin(), argv.end());
  // perf and valgrind pass on the exit status of the program they run, so the job's own expected
  // status applies.
  mustSucceed(runProcess(directory, counted, out.c_str(), locale), "counting " + what, status);
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // The count is the first comma-separated field, and stoll stops at the comma.
    if (perf && line.find("instructions") != std::string::npos) return std::stoll(line);
    const size_t refs = line.find("refs:");
    // Starting at refs: leaves out the process number that valgrind puts at the head of its lines.
    if (!perf && refs != std::string::npos) return digitsAfter(line, refs);
  }
  return -1;
}

}  // namespace bench
