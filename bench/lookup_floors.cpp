/*
 * Turns the national export into a cdb and an sqlite3 database in the temporary directory, then
 * appends jobs that query them, the raw files or the program for the same code and text. Jobs name
 * their floors by string, so a name changed here must change wherever it is used as a floor. A
 * database that cannot be made costs its rows, and find-code then stands beside head-4096 instead
 * of cdb-q. Each job keeps a pointer to the national store, which must outlive the job list.
 */
#include "bench/lookup_floors.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/process.h"
#include "tests/iconv_support.h"

namespace bench {

namespace fs = std::filesystem;

namespace {

constexpr char kFindCode[] = "565-0871";
constexpr char kFindText[] = "吹田市山田";
constexpr size_t kCodeLength = 8;

// Bench text in the store's bytes, as glibc's CP932 converter gives it.
std::string shiftJisOf(const std::string& utf8) {
  // grep -F compares bytes in the C locale, so its pattern must be in the encoding of the exported
  // text.
  return telvorin::convertWhole(utf8, "CP932", "UTF-8").value();
}

// Makes an SQL string literal by doubling the single quotes inside: a'b becomes 'a''b'.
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
  // A program that cannot be run ends with kExecFailed, which is nonzero and so gives the empty
  // path too.
  if (runProcess(tmp, {"sqlite3", "-version"}).status != 0) return {};
  const std::string convert =
      "iconv -f CP932 -t UTF-8 " + national.exported.string() + " > " + utf8.string();
  if (std::system(convert.c_str()) != 0) return {};
  std::ifstream in(utf8);
  std::ofstream sql(script);
  // One transaction around all the inserts spares a commit for each row.
  sql << "CREATE TABLE entries(code TEXT, text TEXT);\nBEGIN;\n";
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The + 1 steps over the comma: 565-0871,T becomes the values '565-0871' and 'T'. A line must
    // hold at least the code and the comma, since substr throws when it starts past the end.
    sql << "INSERT INTO entries VALUES(" << quotedSql(line.substr(0, kCodeLength)) << ","
        << quotedSql(line.substr(kCodeLength + 1)) << ");\n";
  }
  // The index is made after the rows are in, so it is built once rather than kept up at each
  // insert.
  sql << "COMMIT;\nCREATE INDEX entries_code ON entries(code);\n";
  // Closing writes out what is still buffered, before the shell hands the script to sqlite3.
  sql.close();
  // A database left by an earlier run already has the table, and CREATE TABLE would fail on it.
  fs::remove(database);
  const std::string load = "sqlite3 " + database.string() + " < " + script.string();
  return std::system(load.c_str()) == 0 ? database : fs::path();
}

// The national entries in a cdb made by tinycdb, key the code and value the
// line as exported; an empty path when cdb is not installed.
fs::path makeCdb(const Store& national) {
  const fs::path tmp = fs::temp_directory_path();
  const fs::path records = tmp / "telvorin-bench-national.cdbmake";
  const fs::path database = tmp / "telvorin-bench-national.cdb";
  // Only a failed exec counts as absent here; whatever status the help option itself ends with is
  // accepted.
  if (runProcess(tmp, {"cdb", "-h"}).status == kExecFailed) return {};
  std::ifstream in(national.exported, std::ios::binary);
  std::ofstream out(records, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A record is +key length,value length:key->value, with lengths in bytes: 565-0871,T becomes
    // +8,10:565-0871->565-0871,T.
    out << '+' << kCodeLength << ',' << line.size() << ':' << line.substr(0, kCodeLength) << "->"
        << line << '\n';
  }
  // The empty line marks the end of the records in this format.
  out << '\n';
  out.close();
  fs::remove(database);
  const std::string make = "cdb -c " + database.string() + " < " + records.string();
  return std::system(make.c_str()) == 0 ? database : fs::path();
}

// These jobs all share one directory, which works because prepare empties it and copies the store
// in before each run. Their instructions are not counted unless the caller asks for it.
Job lookupJob(const std::string& name, std::vector<std::string> argv, const char* locale,
              const std::string& floor, const Store& national) {
  Job job;
  job.name = name;
  job.directory = fs::temp_directory_path() / "telvorin-bench-find";
  job.argv = std::move(argv);
  job.store = &national;
  job.locale = locale;
  job.floor = floor;
  return job;
}

Job programLookup(const std::string& name, std::vector<std::string> argv, const std::string& floor,
                  const Store& national) {
  Job job = lookupJob(name, std::move(argv), "C.UTF-8", floor, national);
  job.countsInstructions = true;
  return job;
}

void addSqliteJobs(std::vector<Job>& jobs, const Store& national) {
  const fs::path database = makeSqliteTable(national);
  if (database.empty()) {
    std::printf("sqlite3 is not installed: no sqlite3 rows\n");
    return;
  }
  // Joining code and text with a comma makes sqlite3 print the row in the shape of an exported
  // line.
  const std::string select = "SELECT code||','||text FROM entries WHERE ";
  jobs.push_back(lookupJob("sqlite-code",
                           {"sqlite3", database.string(), select + "code = '" + kFindCode + "'"},
                           "C.UTF-8", "find-code", national));
  // The pattern starts with %, so the query scans the table; the index on the code is no help to
  // it.
  jobs.push_back(lookupJob(
      "sqlite-text", {"sqlite3", database.string(), select + "text LIKE '%" + kFindText + "%'"},
      "C.UTF-8", "find-text", national));
}

}  // namespace

void addLookupJobs(std::vector<Job>& jobs, const Store& national) {
  const fs::path cdb = makeCdb(national);
  if (cdb.empty()) std::printf("cdb (tinycdb) is not installed: no cdb row\n");
  jobs.push_back(lookupJob("head-4096", {"head", "-c", "4096", "TELVORIN.DAT"}, "C", "", national));
  if (!cdb.empty()) {
    jobs.push_back(lookupJob("cdb-q", {"cdb", "-q", cdb.string(), kFindCode}, "C.UTF-8",
                             "head-4096", national));
  }
  // The empty floor sets this row beside the first job in the list, as for head-4096.
  jobs.push_back(lookupJob("grep-F",
                           {"grep", "-F", shiftJisOf(kFindText), national.exported.string()}, "C",
                           "", national));
  jobs.push_back(programLookup("version", {TELVORIN_BINARY, "--version"}, "head-4096", national));
  Job findCode = programLookup("find-code", {TELVORIN_BINARY, "--find", kFindCode},
                               cdb.empty() ? "head-4096" : "cdb-q", national);
  // The limit is meant for cdb-q alone: at most 5% over its median. Beside head-4096 the row has
  // no target.
  if (!cdb.empty()) findCode.target.wallRatio = 1.05;
  jobs.push_back(findCode);
  jobs.push_back(
      programLookup("find-text", {TELVORIN_BINARY, "--find", kFindText}, "grep-F", national));
  addSqliteJobs(jobs, national);
}

}  // namespace bench
