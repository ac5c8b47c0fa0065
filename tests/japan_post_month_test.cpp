// Japan Post's real files of two months, read at test time out of their
// zips in ../shared/data/japanpost: a store imported from the older month,
// with the records that went and came by the newer applied, holds what the
// import of the newer holds, code by code.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/postal_record.h"
#include "tests/run_fixture.h"

namespace telvorin {
namespace {

const std::string kJapanPost = TELVORIN_SOURCE_DIR "/../shared/data/japanpost/";

std::string unzipped(const std::string& zip) {
  std::string bytes;
  FILE* const pipe = popen(("unzip -p " + zip).c_str(), "r");
  if (pipe == nullptr) return bytes;
  char buffer[1 << 16];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) bytes.append(buffer, got);
  pclose(pipe);
  return bytes;
}

// The records of a KEN_ALL file, each its rows with their line ends.
std::vector<std::string> recordsOf(const std::string& file) {
  std::vector<std::string> rows;
  for (size_t at = 0, end; (end = file.find("\r\n", at)) != std::string::npos; at = end + 2)
    rows.push_back(file.substr(at, end - at));
  PostalReader reader;
  std::vector<std::string> records;
  const auto take = [&] {
    for (const PostalRecord& record : readyRecordsOf(reader)) {
      std::string bytes;
      for (int32_t row = record.row; row < record.row + record.rows; ++row)
        bytes += rows[static_cast<size_t>(row - 1)] + "\r\n";
      records.push_back(std::move(bytes));
    }
    reader.readyRecords = 0;
  };
  for (const std::string& row : rows) {
    EXPECT_TRUE(readPostalRow(reader, row)) << "row " << reader.row;
    take();
  }
  finishPostalRows(reader);
  take();
  return records;
}

// Every row of the record with the update mark and reason of a change.
std::string marked(const std::string& record, std::string_view marks) {
  std::string rows;
  for (size_t at = 0, end; (end = record.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string row = record.substr(at, end - at);
    const size_t cut = row.rfind(',', row.rfind(',') - 1);
    rows += row.substr(0, cut + 1) + std::string(marks) + "\r\n";
  }
  return rows;
}

// The records of each that the other lacks, as Japan Post's difference
// files have them: the older's marked 2 and 6, the newer's 1 and 5.
std::string onlyIn(const std::vector<std::string>& these, const std::vector<std::string>& others,
                   std::string_view marks) {
  std::unordered_map<std::string, int> counts;
  for (const std::string& record : others) ++counts[record];
  std::string file;
  for (const std::string& record : these) {
    if (counts[record]-- > 0) continue;
    file += marked(record, marks);
  }
  return file;
}

// The entries of an exported text, code by code, their texts in order.
std::map<std::string, std::vector<std::string>> byCode(const std::string& text) {
  std::map<std::string, std::vector<std::string>> entries;
  for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    entries[text.substr(at, 8)].push_back(text.substr(at + 9, end - at - 9));
  for (auto& [code, texts] : entries) std::sort(texts.begin(), texts.end());
  return entries;
}

class JapanPostMonthTest : public ProgramRunTest {
 protected:
  std::string besideData(const std::string& name, const std::string& bytes) {
    writeFile(root_ / name, bytes);
    return "../" + name;
  }
  std::string imported(const std::string& path) {
    for (const std::string& name : files()) std::filesystem::remove(directory_ / name);
    EXPECT_EQ(run({"--import", path}).status, 0);
    return file("TELVORIN.TXT");
  }
};

TEST_F(JapanPostMonthTest, KenAllAndItsUtf8FormGiveOneText) {
  ASSERT_TRUE(std::filesystem::exists(kJapanPost)) << kJapanPost << " is not there";
  const std::string kenAll =
      imported(besideData("KEN_ALL.CSV", unzipped(kJapanPost + "ken_all.2026-05-26.zip")));
  ASSERT_GT(kenAll.size(), 4000000u);
  EXPECT_EQ(
      imported(besideData("utf_ken_all.csv", unzipped(kJapanPost + "utf_ken_all.2026-05-22.zip"))),
      kenAll);
}

TEST_F(JapanPostMonthTest, AMonthAppliedHoldsWhatTheNextImportHolds) {
  ASSERT_TRUE(std::filesystem::exists(kJapanPost)) << kJapanPost << " is not there";
  const std::string older = unzipped(kJapanPost + "ken_all.2026-04-27.zip");
  const std::string newer = unzipped(kJapanPost + "ken_all.2026-05-26.zip");
  const std::vector<std::string> olderRecords = recordsOf(older);
  const std::vector<std::string> newerRecords = recordsOf(newer);
  const std::string deletions = besideData("DEL.CSV", onlyIn(olderRecords, newerRecords, "2,6"));
  const std::string additions = besideData("ADD.CSV", onlyIn(newerRecords, olderRecords, "1,5"));
  const std::string expected = imported(besideData("new.csv", newer));

  imported(besideData("old.csv", older));
  writeFile(directory_ / "TELVORIN.DAT", "");
  ASSERT_EQ(run({"update"}).status, 0);
  const RunResult applied = run({"--apply", deletions, additions});
  EXPECT_EQ(applied.status, 0);
  EXPECT_EQ(applied.output,
            "1136 entries written to 2 prefix text files (6 added, 3 removed, 9 re-issued "
            "unchanged), 0 records joined from split rows, 0 deletions left\n");
  EXPECT_EQ(applied.errorOutput, "");
  ASSERT_EQ(run({"update"}).status, 0);
  ASSERT_EQ(run({"all"}).status, 0);
  EXPECT_TRUE(byCode(file("TELVORIN.TXT")) == byCode(expected));
}

}  // namespace
}  // namespace telvorin
