// Runs of whole processes for the bench: timed, with their peak resident
// size, and counted in user instructions.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// The exit status of a child whose program could not be run.
constexpr int kExecFailed = 121;

struct ProcessResult {
  int status = -1;
  double milliseconds = 0;
  long maxRssKib = 0;
};

// Runs a program in directory with no terminal, standard input empty and
// output discarded, as a script would; errorFile takes standard error.
ProcessResult runProcess(const std::filesystem::path& directory,
                         const std::vector<std::string>& argv, const char* errorFile = "/dev/null",
                         const char* locale = nullptr);

std::filesystem::path scratchDirectory(const std::string& name);

void mustSucceed(const ProcessResult& result, const std::string& what, int status = 0);

bool perfCountsInstructions();

// The user instructions of one run of argv in directory, by perf or else
// callgrind; it must end with status.
long long countInstructions(const std::filesystem::path& directory,
                            const std::vector<std::string>& argv, const char* locale, int status,
                            bool perf, const std::string& what);

}  // namespace bench
