// The bench's jobs: what each runs, what it stands beside, and what it met.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// A store packed by the program's own update from text, and that text as
// the program exports it: as stored, and in UTF-8 where asked.
struct Store {
  std::filesystem::path directory;
  std::filesystem::path exported;
  std::filesystem::path exportedUtf8;
};

// What a row should reach; zero: no such target.
struct Target {
  double wallRatio = 0;   // median over the median of its floor
  double irMillions = 0;  // instructions, in millions
  double irRatio = 0;     // instructions over those of its instruction floor
  double rssRatio = 0;    // peak memory over that of its memory floor
};

// A job: what makes its directory ready (not timed), then what is timed.
struct Job {
  std::string name;
  std::filesystem::path directory;
  std::vector<std::string> argv;
  std::vector<std::string> prepareArgv;  // run before, in directory; empty: none
  const Store* store = nullptr;          // copied in before, when set
  bool withText = false;                 // the store's exported text as TELVORIN.TXT
  bool countsInstructions = false;       // counted once, after the rounds
  bool isBig = false;                    // on the 100 MB store: its own, fewer rounds
  const char* locale = nullptr;          // LC_ALL for the job; none: the bench's own
  std::string floor;                     // the job it stands beside; empty: the synced copy
  std::string instructionFloor;          // the job whose instructions it is set against
  std::string memoryFloor;               // the job whose peak memory it is set against
  Target target;
  double lines = 0;  // of its text, for the instructions a line
  int status = 0;    // the exit status it ends with
  std::vector<double> milliseconds;
  long maxRssKib = 0;
  long long instructions = -1;
};

// Empties the job's directory and makes it ready, generations and all gone.
void prepare(Job& job);

// Counts the instructions of the jobs that count them, then prints a row
// for each job.
void report(std::vector<Job>& jobs, bool perf);

}  // namespace bench
