// --import and --apply as a user runs them, on real rows of Japan Post's
// files (tests/data): the text files they write, their lines, and what
// they refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/iconv_support.h"
#include "tests/run_fixture.h"

namespace telvorin {
namespace {

// Runs the program with --import, --apply and update and compares its exit status, both output
// streams, the names in the data directory and the bytes of the text files. Input files are
// written beside the data directory, so they never show up in its listing. Expected lines stand
// here in UTF-8 and go through cp932 and textFile to become the bytes the program writes; text
// that cannot be converted makes value() throw. Tests of --apply need a store first, and two of
// them build it by an import into an empty TELVORIN.DAT followed by update.
std::string cp932(std::string_view utf8) {
  return convertWhole(utf8, "CP932", "UTF-8").value();
}

// Text lines from UTF-8 lines, as the store's text files have them.
std::string textFile(const std::vector<std::string>& lines) {
  std::string bytes;
  // The last line gets its line end too, so the result can be compared with a whole file.
  for (const std::string& line : lines) bytes += cp932(line) + "\r\n";
  return bytes;
}

class ImportTest : public ProgramRunTest {
 protected:
  static std::string fixture(const char* name) {
    // The directory is joined to the macro as adjacent string literals, so TELVORIN_SOURCE_DIR has
    // to expand to a literal itself.
    return readFile(Path(TELVORIN_SOURCE_DIR "/tests/data") / name);
  }
  // The fixture beside the data directory, named as a user would.
  std::string besideData(const char* name, std::string_view bytes) {
    // A second call with the same name overwrites the file. The returned path is relative to the
    // data directory, and the program's messages quote it in that form, as in "row 1 of
    // ../DEL.CSV".
    writeFile(root_ / name, bytes);
    return std::string("../") + name;
  }
  // For tests whose messages contain Japanese text, since the character set of those messages
  // follows the locale.
  RunResult runIn(const char* locale, const std::vector<std::string>& arguments) {
    ChildSetting setting;
    setting.locale = locale;
    return finish(start(arguments, "", "", setting));
  }
};

// Sorted by code, with two entries under 072-0819 because their texts differ. The two 060-8 lines
// come from JIGYOSYO.CSV and the other 12 from KEN_ALL.CSV. Adjacent literals form one line; only
// a comma after a closing quote ends it.
const std::vector<std::string> kImported = {
    "060-0000,北海道札幌市中央区",
    "060-0042,北海道札幌市中央区大通西（１～１９丁目）",
    "060-8621,"
    "北海道札幌市中央区北一条西６丁目１－２アーバンネット札幌ビル２Ｆ（株式会社　日本経済新"
    "聞社　札幌支社）",
    "060-8703,"
    "北海道札幌市中央区北一条西９丁目１－５（札幌中央郵便局私書箱第２９号）（ＮＨＫ札幌拠点"
    "放送局）",
    "066-0005,"
    "北海道千歳市協和（８８－２、２７１－１０、３４３－２、４０４－１、４２７－３、４３１－"
    "１２、４４３－６、６０８－２、６４１－８、８１４、８４２－５、１１３７－３、１３９２、１６５７"
    "、１７５２番地）",
    "069-1182,北海道千歳市協和（その他）",
    "072-0819,北海道美唄市共練町東",
    "072-0819,北海道美唄市共練町西",
    "100-0301,東京都利島村",
    "409-0142,山梨県北都留郡小菅村小菅村の次に１～６６３番地がくる場合",
    "522-0317,滋賀県犬上郡多賀町一円",
    "602-8103,京都府京都市上京区一町目（松屋町通出水下る、松屋町通下立売上る）",
    "602-8134,"
    "京都府京都市上京区一町目（大宮通椹木町下る、大宮通丸太町上る、椹木町通大宮西入、丸太町"
    "通大宮東入）",
    "669-1536,兵庫県三田市",
};

// The text file is what the update takes whole: packed and exported, it
// comes back byte for byte.
TEST_F(ImportTest, ImportWritesAnEntryARecordByCodeForTheUpdate) {
  const std::string areas = besideData("KEN_ALL.CSV", fixture("KEN_ALL.CSV"));
  const std::string offices = besideData("JIGYOSYO.CSV", fixture("JIGYOSYO.CSV"));
  const RunResult imported = run({"--import", areas, offices});
  EXPECT_EQ(imported.status, 0);
  EXPECT_EQ(imported.output,
            "14 entries written to TELVORIN.TXT, 2 records joined from split rows\n");
  EXPECT_EQ(imported.errorOutput, "");
  // The import itself creates neither a store nor an index; that is left to the update.
  EXPECT_EQ(files(), std::vector<std::string>{"TELVORIN.TXT"});
  const std::string text = textFile(kImported);
  EXPECT_EQ(file("TELVORIN.TXT"), text);

  // An empty file is enough of a store for the update to replace.
  writeFile(directory_ / "TELVORIN.DAT", "");
  ASSERT_EQ(run({"update"}).status, 0);
  ASSERT_EQ(run({"all"}).status, 0);
  // The update removes the text file it has packed, so this one was written by the export, and
  // equal bytes mean that the entries passed through the store unchanged.
  EXPECT_EQ(file("TELVORIN.TXT"), text);
  // An import is refused while text files are present, so the exported one has to go before the
  // next import.
  std::filesystem::remove(directory_ / "TELVORIN.TXT");

  // From standard input, alone.
  const RunResult piped = run({"--import", "-"}, fixture("KEN_ALL.CSV"));
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.output, "12 entries written to TELVORIN.TXT, 2 records joined from split rows\n");
  std::vector<std::string> areaLines = kImported;
  // Drops the two lines that came from JIGYOSYO.CSV, leaving the 12 of the message; 060-0000 and
  // 060-0042 do not match the longer start and stay.
  std::erase_if(areaLines, [](const std::string& line) { return line.starts_with("060-8"); });
  EXPECT_EQ(file("TELVORIN.TXT"), textFile(areaLines));
}

TEST_F(ImportTest, WhatIsRefusedWritesNothing) {
  const std::string refused = "telvorin: import refused, nothing was written: ";
  const std::string applyRefused = "telvorin: apply refused, nothing was written: ";
  const std::string areas = besideData("KEN_ALL.CSV", fixture("KEN_ALL.CSV"));
  const std::string offices = besideData("JIGYOSYO.CSV", fixture("JIGYOSYO.CSV"));
  const std::string deletions = besideData("DEL.CSV", fixture("DEL.CSV"));
  const std::string additions = besideData("ADD.CSV", fixture("ADD.CSV"));
  std::string bytes = fixture("KEN_ALL.CSV");
  const std::string badCode =
      besideData("CODE.CSV", bytes.replace(bytes.find("0600042"), 7, "060004X"));
  // Loaded afresh, because replace changed the string in place for the file before.
  bytes = fixture("KEN_ALL.CSV");
  // The search begins at the end of row 1, so the match lies in a later row, row 2 by the expected
  // message. Cutting the 4 bytes ",0,0" takes two fields away, 15 down to 13, and keeps the line
  // end.
  const std::string shortRow =
      besideData("SHORT.CSV", bytes.replace(bytes.find(",0,0\r\n", bytes.find("\r\n")), 4, ""));
  const struct {
    std::string name;
    std::vector<std::string> arguments;
    // Files created empty in the data directory before the run; in these rows their names alone
    // matter.
    std::vector<std::string> present;
    // 2 where the command line names no input file, 1 where the input or the directory is refused.
    int status;
    std::string errorOutput;
  } cases[] = {
      {"no file",
       {"--import"},
       {},
       2,
       "telvorin: --import reads Japan Post's full files: telvorin --import KEN_ALL.CSV "
       "[JIGYOSYO.CSV], or - for standard input.\n"},
      {"no difference file",
       {"--apply"},
       {"TELVORIN.DAT"},
       2,
       "telvorin: --apply reads Japan Post's difference files: telvorin --apply DEL_YYMM.CSV "
       "ADD_YYMM.CSV [JDELYYMM.CSV JADDYYMM.CSV], or - for standard input.\n"},
      {"a file not there",
       {"--import", areas, "../KEN_ALL.ZIP"},
       {},
       1,
       refused + "../KEN_ALL.ZIP: there is no such file.\n"},
      {"text files to pack first",
       {"--import", areas},
       {"TELVORIN.565", "TELVORIN.TXT"},
       1,
       refused + "text files are here: TELVORIN.TXT TELVORIN.565; pack them with telvorin "
                 "update, or remove them, first.\n"},
      {"a deletion to import",
       {"--import", deletions},
       {},
       1,
       refused + "../DEL.CSV is a difference file: row 1 deletes a record. Apply it to the store "
                 "with telvorin --apply.\n"},
      {"changes only to import",
       {"--import", additions},
       {},
       1,
       refused + "../ADD.CSV is a difference file: no row has 0 in field 14. Apply it to the "
                 "store with telvorin --apply.\n"},
      {"two files of areas",
       {"--import", areas, offices, areas},
       {},
       1,
       refused + "../KEN_ALL.CSV and ../KEN_ALL.CSV both hold areas: import one of them.\n"},
      {"a code with a letter",
       {"--import", badCode},
       {},
       1,
       refused + "field 3 of row 2 of ../CODE.CSV, \"060004X\", is not a postal code of seven "
                 "digits.\n"},
      {"a row cut short",
       {"--import", shortRow},
       {},
       1,
       refused + "row 2 of ../SHORT.CSV has 13 fields, not 15 as the rows before it.\n"},
      {"none of the files", {"--import", "../stdin"}, {}, 1, refused + "../stdin is empty.\n"},
      {"a full file to apply",
       {"--apply", deletions, offices},
       {"TELVORIN.DAT"},
       1,
       applyRefused + "../JIGYOSYO.CSV is a full file: row 1 has 0 in field 13. Start a store "
                      "from it with telvorin --import.\n"},
      {"no store to apply to",
       {"--apply", deletions},
       {},
       1,
       "telvorin: no TELVORIN.DAT here: run telvorin in the directory that holds it.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the files of the row before; the inputs lie outside the data directory and stay for
    // the rows to come.
    for (const std::string& name : files()) std::filesystem::remove(directory_ / name);
    for (const std::string& name : c.present) writeFile(directory_ / name, "");
    const std::vector<std::string> before = files();
    const RunResult result = run(c.arguments);
    EXPECT_EQ(result.status, c.status);
    // A refusal is reported on the error output alone.
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errorOutput, c.errorOutput);
    EXPECT_EQ(files(), before);
  }
}

// A store imported from the rows, then a month's changes: a deletion the
// store does not hold, a record deleted from its split rows, one re-issued
// unchanged, an addition with a new code and one in a prefix the store has.
TEST_F(ImportTest, ApplyWritesThePrefixesItChangesAndNamesWhatItLeft) {
  writeFile(directory_ / "TELVORIN.DAT", "");
  ASSERT_EQ(run({"--import", besideData("KEN_ALL.CSV", fixture("KEN_ALL.CSV"))}).status, 0);
  ASSERT_EQ(run({"update"}).status, 0);
  // Kept in a variable because the same command runs again once its result is packed.
  const std::vector<std::string> changes = {"--apply", besideData("DEL.CSV", fixture("DEL.CSV")),
                                            besideData("ADD.CSV", fixture("ADD.CSV"))};
  const RunResult applied = runIn("C.UTF-8", changes);
  // The status is 1 although files were written, because one deletion found no match in the store.
  EXPECT_EQ(applied.status, 1);
  // The 3 entries are one in TELVORIN.340 and two in TELVORIN.602. Added are 340-0021 and
  // 602-8064; removed is 602-8134, which the import had brought in.
  EXPECT_EQ(applied.output,
            "3 entries written to 2 prefix text files (2 added, 1 removed, 1 re-issued "
            "unchanged), 1 record joined from split rows, 1 deletion left\n");
  EXPECT_EQ(applied.errorOutput,
            "telvorin: row 1 of ../DEL.CSV deletes 340-0021,埼玉県草加市手代町, which the store "
            "does not hold: it is left alone. Under its code the store holds nothing.\n");
  EXPECT_EQ(file("TELVORIN.340"), textFile({"340-0021,埼玉県草加市手代"}));
  // A prefix text file replaces its prefix as a whole, so the untouched 602-8103 has to be written
  // beside the new entry or the next update would lose it.
  EXPECT_EQ(
      file("TELVORIN.602"),
      textFile({"602-8064,京都府京都市上京区一町目（上長者町通堀川東入、東堀川通上長者町上る"
                "、東堀川通中立売通下る）",
                "602-8103,京都府京都市上京区一町目（松屋町通出水下る、松屋町通下立売上る）"}));
  // The store the import's update replaced was empty, and is not kept.
  EXPECT_EQ(files(), (std::vector<std::string>{"TELVORIN.340", "TELVORIN.602", "TELVORIN.CTR",
                                               "TELVORIN.DAT"}));

  // Packed, they are in the store; a second run finds them there.
  ASSERT_EQ(run({"update"}).status, 0);
  const std::vector<std::string> before = files();
  const RunResult again = run(changes);
  EXPECT_EQ(again.status, 0);
  // With the changes packed, the same command finds nothing to do, ends with status 0 and must not
  // write the prefix files again.
  EXPECT_EQ(again.output, "the store holds these changes already: nothing was written\n");
  EXPECT_EQ(again.errorOutput, "");
  EXPECT_EQ(files(), before);
}

// What the store holds under a code is shown for a deletion it lacks, in
// the locale's character set (UTF-8 in the C locale); that prefix stays as
// it is.
TEST_F(ImportTest, ADeletionTheUserEditedIsLeftAlone) {
  makeStore();
  std::string deletion = fixture("DEL.CSV");
  // Keeps the first row only, together with its line end of 2 bytes.
  deletion = deletion.substr(0, deletion.find("\r\n") + 2);
  // 565-0871 is a code the store does hold, with the text T, so the code matches and the text does
  // not; that is how an entry edited by the user looks to a deletion.
  deletion.replace(deletion.find("3400021"), 7, "5650871");
  std::string addition = fixture("ADD.CSV");
  addition = addition.substr(0, addition.find("\r\n") + 2);
  const RunResult left =
      runIn("C", {"--apply", besideData("DEL.CSV", deletion), besideData("ADD.CSV", addition)});
  EXPECT_EQ(left.status, 1);
  EXPECT_EQ(left.output,
            "1 entry written to 1 prefix text file (1 added, 0 removed, 0 re-issued unchanged), "
            "0 records joined from split rows, 1 deletion left\n");
  EXPECT_EQ(left.errorOutput,
            "telvorin: row 1 of ../DEL.CSV deletes 565-0871,埼玉県草加市手代町, which the store "
            "does not hold: it is left alone. Under its code the store holds:\n  565-0871,T\n");
  // No TELVORIN.565 appears, since the prefix of the deletion left alone is not written; the
  // addition still gets its file.
  EXPECT_EQ(files(), (std::vector<std::string>{"TELVORIN.340", "TELVORIN.DAT"}));
}

// A write that fails leaves no file of the run behind, whole or in part:
// the text files take their names only once all are written.
TEST_F(ImportTest, AFailedWriteLeavesNothingWritten) {
  writeFile(directory_ / "TELVORIN.DAT", "");
  ASSERT_EQ(run({"--import", besideData("KEN_ALL.CSV", fixture("KEN_ALL.CSV"))}).status, 0);
  ASSERT_EQ(run({"update"}).status, 0);
  const struct {
    std::string name;
    std::vector<std::string> arguments;
  } cases[] = {
      {"the import", {"--import", besideData("JIGYOSYO.CSV", fixture("JIGYOSYO.CSV"))}},
      // TELVORIN.340 is written whole before TELVORIN.602 fails.
      {"the second file of an apply",
       {"--apply", besideData("DEL.CSV", fixture("DEL.CSV")),
        besideData("ADD.CSV", fixture("ADD.CSV"))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken again for each case; as a failed run must change nothing, the second case still finds
    // the store that was built above.
    const std::vector<std::string> before = files();
    ChildSetting setting;
    // The file for 340 needs only 27 bytes, while the first line for 602 alone takes 105: 9 for
    // the code field, 94 for 47 double-byte characters and 2 for the line end. So the apply fails
    // at its second file, with the first already complete.
    setting.fileSizeLimit = 100;
    const RunResult result = finish(start(c.arguments, "", "", setting));
    EXPECT_EQ(result.status, 61);
    // Only the start is compared, because the address that follows is not fixed.
    EXPECT_TRUE(result.output.starts_with("\r\nError 61 occurred in module TELVORIN"))
        << result.output;
    // The listing shows any name the run left behind, so neither a finished first file nor a
    // partly written one may remain.
    EXPECT_EQ(files(), before);
  }
}

}  // namespace
}  // namespace telvorin
