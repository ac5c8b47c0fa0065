/*
 * Counts instructions in one further run of the jobs that ask for it, then prints a table of
 * timings, ratios and targets from what the rounds stored in the jobs. Floors are looked up by
 * name in the same list, and the first job is the default floor for wall time. Every job needs at
 * least one timing before it gets here. In the ratios of instructions and memory, zero means that
 * there is nothing to compare, and it is printed as a dash.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/job.h"
#include "bench/process.h"

namespace bench {

namespace {

// Takes a copy, so that sorting leaves the job's timings in the order of the rounds. 4, 1, 3, 2
// gives (2 + 3) / 2 = 2.5. values must not be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

const Job* findJob(const std::vector<Job>& jobs, const std::string& name) {
  for (const Job& job : jobs) {
    if (job.name == name) return &job;
  }
  return nullptr;
}

// The median of the job a row stands beside: the synced copy unless it
// names another.
double wallRatio(const std::vector<Job>& jobs, const Job& job) {
  // A floor that is named must be in the list, as the result is used without a null check.
  const Job* floor = job.floor.empty() ? &jobs[0] : findJob(jobs, job.floor);
  return median(job.milliseconds) / median(floor->milliseconds);
}

double instructionRatio(const std::vector<Job>& jobs, const Job& job) {
  const Job* floor = findJob(jobs, job.instructionFloor);
  // instructions is -1 until counted, so a job or floor without a count gives 0 here.
  if (floor == nullptr || job.instructions <= 0 || floor->instructions <= 0) return 0;
  return static_cast<double>(job.instructions) / static_cast<double>(floor->instructions);
}

double memoryRatio(const std::vector<Job>& jobs, const Job& job) {
  const Job* floor = findJob(jobs, job.memoryFloor);
  if (floor == nullptr || floor->maxRssKib <= 0) return 0;
  return static_cast<double>(job.maxRssKib) / static_cast<double>(floor->maxRssKib);
}

std::string ratioText(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", ratio);
  return ratio > 0 ? text : "-";
}

// The row's targets as text, then whether all are met.
std::string targetText(const std::vector<Job>& jobs, const Job& job) {
  const Target& target = job.target;
  const struct {
    const char* format;
    double limit;
    double value;
  } checks[] = {
      {"<=%gx", target.wallRatio, wallRatio(jobs, job)},
      {"Ir<=%.0fM", target.irMillions, static_cast<double>(job.instructions) / 1e6},
      {"Ir<=%gx", target.irRatio, instructionRatio(jobs, job)},
      {"rss<=%gx", target.rssRatio, memoryRatio(jobs, job)},
  };
  std::string text;
  bool met = true;
  for (const auto& check : checks) {
    // A zero limit means no such target. A target whose value could not be had, being zero or
    // negative, counts as missed: a job with irMillions set but no count shows MISSED.
    if (check.limit <= 0) continue;
    char part[48];
    std::snprintf(part, sizeof part, check.format, check.limit);
    if (!text.empty()) text += ' ';
    text += part;
    met = met && check.value > 0 && check.value <= check.limit;
  }
  if (text.empty()) return "-";
  // One verdict covers all the targets of the row: limits of 1.5 and 30 give "<=1.5x Ir<=30M met"
  // only if both hold.
  return text + (met ? " met" : " MISSED");
}

std::string perLineText(const Job& job) {
  char text[32];
  // With lines at zero the quotient is not a usable number, but the text is then dropped for a
  // dash. 12049700 instructions over 120497 lines give 100.0.
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(job.instructions) / job.lines);
  return job.lines > 0 ? text : "-";
}

void printRow(const std::vector<Job>& jobs, const Job& job) {
  const auto [low, high] = std::minmax_element(job.milliseconds.begin(), job.milliseconds.end());
  std::printf("%-22s %9.2f %9.2f %9.2f %7.2f %-17s", job.name.c_str(), median(job.milliseconds),
              *low, *high, wallRatio(jobs, job),
              job.floor.empty() ? jobs[0].name.c_str() : job.floor.c_str());
  if (job.instructions > 0) {
    std::printf(" %13lld %7s %5s", job.instructions, perLineText(job).c_str(),
                ratioText(instructionRatio(jobs, job)).c_str());
  } else {
    std::printf(" %13s %7s %5s", "-", "-", "-");
  }
  std::printf(" %8ld %5s  %s\n", job.maxRssKib, ratioText(memoryRatio(jobs, job)).c_str(),
              targetText(jobs, job).c_str());
}

}  // namespace

void report(std::vector<Job>& jobs, bool perf) {
  for (Job& job : jobs) {
    if (!job.countsInstructions) continue;
    // The earlier run may have changed the directory, so the counted run gets a fresh one, as the
    // timed runs did.
    prepare(job);
    job.instructions =
        countInstructions(job.directory, job.argv, job.locale, job.status, perf, job.name);
  }
  std::printf("%-22s %9s %9s %9s %7s %-17s %13s %7s %5s %8s %5s  %s\n", "job", "median_ms",
              "min_ms", "max_ms", "x_floor", "floor", "instructions", "per_ln", "x_ir", "rss_kib",
              "x_rss", "target");
  // Rows wait until all counts are in, because a row's instruction floor may stand anywhere in the
  // list.
  for (const Job& job : jobs) printRow(jobs, job);
  std::printf(
      "instructions counted by %s; x_floor: median over the median of floor; x_ir, x_rss: "
      "instructions and peak memory over those of another row:\n",
      perf ? "perf (instructions:u)" : "callgrind (user instructions)");
  // The floor column names only the wall time floor, so the other two are listed below the table.
  for (const Job& job : jobs) {
    if (!job.instructionFloor.empty()) {
      std::printf("  %s x_ir: over %s\n", job.name.c_str(), job.instructionFloor.c_str());
    }
    if (!job.memoryFloor.empty()) {
      std::printf("  %s x_rss: over %s\n", job.name.c_str(), job.memoryFloor.c_str());
    }
  }
}

}  // namespace bench
