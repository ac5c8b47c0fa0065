/*
 * Chooses the job of a run from the command tail and the file names found. The export side is
 * tested first, by ALL or a leading positive number; only then do the text files and UP decide
 * between an update, its prompt and the export prompt. The early answer for a full-text update
 * applies the same tests without reading a number. The two must agree, so a change to the order or
 * the words in planRun has to be made in decidesFullTextUpdate as well.
 */
#include "driver/mode_decision.h"

#include "services/conversions.h"
#include "store/block_store.h"
#include "store/export.h"

namespace telvorin {

namespace {

// Finds the word anywhere, also inside another: BALLAD counts as ALL and SETUP as UP. The search
// starts at position 1, and 0 means not found.
bool contains(const Text& text, std::string_view word) {
  return findText(1, text, word) != 0;
}

// A leading positive number selects the export: "565", "0565", "123,252".
bool startsWithPositiveNumber(const Text& commandTail) {
  // Only the first four characters are read: "565UP" is judged by "565U" and "123,252" by "123,".
  return textToNumber(leftPart(commandTail, 4)) > 0;
}

}  // namespace

// One file is enough, either the full text or that of a single prefix.
bool hasTextFiles(const OwnFiles& names) {
  return hasName(names, kFullTextFileName) || !textFilePrefixes(names).empty();
}

bool decidesFullTextUpdate(const Text& commandTail, const OwnFiles& names) {
  // An empty tail gives the zero character, which is outside A to Z and so decides nothing.
  const char first = commandTail.empty() ? '\0' : commandTail.front();
  // E and D begin an exponent, which a type mark after it may refuse.
  const bool beginsNoNumber = first >= 'A' && first <= 'Z' && first != 'E' && first != 'D';
  // ALL is ruled out because planRun lets it win over UP: "UPDATE ALL" is an export there.
  return beginsNoNumber && hasName(names, kFullTextFileName) && !contains(commandTail, "ALL") &&
         contains(commandTail, "UP");
}

// Reads no number: a tail without ALL, even "FOO" or "0", is handed on as a list.
RunChoice exportSideChoice(const Text& commandTail) {
  if (commandTail.empty()) return RunChoice::exportPrompt;
  return contains(commandTail, "ALL") ? RunChoice::fullExport : RunChoice::listExport;
}

// The order of the tests is the rule. A number beats UP, so "565UP" exports even when text files
// are there; and without text files "UPDATE" ends at the export prompt with its tail dropped, so
// that the word is not taken for a list.
RunPlan planRun(const Text& commandTail, const OwnFiles& names) {
  const bool exportSide = !commandTail.empty() &&
                          (contains(commandTail, "ALL") || startsWithPositiveNumber(commandTail));
  if (exportSide) return {exportSideChoice(commandTail), commandTail};
  if (!hasTextFiles(names)) return {RunChoice::exportPrompt, Text()};
  if (contains(commandTail, "UP")) return {RunChoice::update, commandTail};
  return {RunChoice::updatePrompt, commandTail};
}

}  // namespace telvorin
