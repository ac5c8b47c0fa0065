/*
 * Turns a refused update into two lines on the screen and one plain message. The reason is put
 * together from the file name, the line number and the fault, and the advice says what to do next.
 * The cause is mapped twice, to Shift-JIS text for the screen and to an OwnStop for the plain
 * line, so a new cause has to be added to both mappings. Nothing is kept between calls.
 */
#include "store/update_refusal.h"

#include <string>
#include <string_view>

#include "services/plain_messages.h"
#include "services/run_state.h"

namespace telvorin {

namespace {

// Both rows lie inside the window that showRefusal clears, rows 10 to 13; moving them out would
// print over old text.
constexpr uint16_t kReasonPosition = screenPosition(12, 1);
constexpr uint16_t kAdvicePosition = screenPosition(13, 1);
constexpr int kRefusalAttribute = 0x0C;
constexpr int kPlainAttribute = 0x07;

// Shift-JIS; the readable text stands beside each.
constexpr std::string_view kOf = " \x82\xCC ";                      // " の "
constexpr std::string_view kLineNumberEnd = " \x8D\x73\x96\xDA: ";  // " 行目: "
// The literal is split before 999 because a hex escape takes in every hex digit that follows:
// joined up, \x60 and 999 would be read as one escape too large for a char.
constexpr std::string_view kPrefixOutOfRange =  // 郵便番号の前半が 1〜999 の範囲外です。
    "\x97\x58\x95\xD6\x94\xD4\x8D\x86\x82\xCC\x91\x4F\x94\xBC\x82\xAA 1\x81\x60"
    "999 \x82\xCC\x94\xCD\x88\xCD\x8A\x4F\x82\xC5\x82\xB7\x81\x42";
constexpr std::string_view kPrefixOutOfOrder =  // 郵便番号の順序が逆になっています。
    "\x97\x58\x95\xD6\x94\xD4\x8D\x86\x82\xCC\x8F\x87\x8F\x98\x82\xAA\x8B\x74\x82\xC9\x82\xC8"
    "\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81\x42";
constexpr std::string_view kLineTooLong =  // 行が長すぎます (4090 バイトまで)。
    "\x8D\x73\x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82\xDC\x82\xB7 (4090 "
    "\x83\x6F\x83\x43\x83\x67\x82\xDC\x82\xC5)\x81\x42";
static_assert(kMaxEntryTextSize == 4090, "the message names the longest text");
// Starts with a colon because it follows the file name directly, with no line number between.
constexpr std::string_view kChangedWhileRead =  // ": 読み込み中に変更されました。"
    ": \x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x92\x86\x82\xC9\x95\xCF\x8D\x58\x82\xB3\x82\xEA\x82\xDC"
    "\x82\xB5\x82\xBD\x81\x42";
constexpr std::string_view kNothingChanged =  // データは何も変更していません。
    "\x83\x66\x81\x5B\x83\x5E\x82\xCD\x89\xBD\x82\xE0\x95\xCF\x8D\x58\x82\xB5\x82\xC4\x82\xA2"
    "\x82\xDC\x82\xB9\x82\xF1\x81\x42";
constexpr std::string_view kMendTheLine =  // 行を直してから、もう一度実行して下さい。
    "\x8D\x73\x82\xF0\x92\xBC\x82\xB5\x82\xC4\x82\xA9\x82\xE7\x81\x41\x82\xE0\x82\xA4\x88\xEA"
    "\x93\x78\x8E\xC0\x8D\x73\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2\x81\x42";
constexpr std::string_view kAgainOnceSaved =  // 保存が済んでから、もう一度実行して下さい。
    "\x95\xDB\x91\xB6\x82\xAA\x8D\xCF\x82\xF1\x82\xC5\x82\xA9\x82\xE7\x81\x41\x82\xE0\x82\xA4"
    "\x88\xEA\x93\x78\x8E\xC0\x8D\x73\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2\x81\x42";

// The change during reading is tested first, so the fault does not count then. Any fault not named
// here, LineFault::none included, ends as lineTooLong.
OwnStop stopFor(const UpdateRefusal& refusal) {
  if (refusal.changedWhileRead) return OwnStop::changedWhileRead;
  if (refusal.fault == LineFault::prefixOutOfRange) return OwnStop::prefixOutOfRange;
  if (refusal.fault == LineFault::prefixOutOfOrder) return OwnStop::prefixOutOfOrder;
  return OwnStop::lineTooLong;
}

// Falls back to the same case as stopFor, so that the screen and the plain line give one cause.
std::string_view reasonFor(LineFault fault) {
  if (fault == LineFault::prefixOutOfRange) return kPrefixOutOfRange;
  if (fault == LineFault::prefixOutOfOrder) return kPrefixOutOfOrder;
  return kLineTooLong;
}

// For example "TELVORIN.565 の 3 行目: 郵便番号の順序が逆になっています。", or
// "TELVORIN.565: 読み込み中に変更されました。".
std::string reasonText(const UpdateRefusal& refusal) {
  std::string reason = refusal.fileName;
  if (refusal.changedWhileRead) return reason += kChangedWhileRead;
  reason += kOf;
  reason += std::to_string(refusal.lineNumber);
  reason += kLineNumberEnd;
  reason += reasonFor(refusal.fault);
  return reason;
}

// The assurance that the data is unchanged comes first in both cases; only the second sentence
// depends on the cause.
std::string adviceText(const UpdateRefusal& refusal) {
  std::string advice(kNothingChanged);
  advice += refusal.changedWhileRead ? kAgainOnceSaved : kMendTheLine;
  return advice;
}

}  // namespace

void showRefusal(Screen& screen, const UpdateRefusal& refusal) {
  const std::string reason = reasonText(refusal);
  const std::string advice = adviceText(refusal);
  // The prompt above would still invite the user to go on.
  clearWindow(screen, kPlainAttribute, screenPosition(10, 1), screenPosition(13, kScreenColumns));
  // Printing has to come after the clearing, which covers these rows and would wipe the text.
  printAt(screen, kReasonPosition, attributeWord(kRefusalAttribute), reason);
  printAt(screen, kAdvicePosition, attributeWord(kRefusalAttribute), advice);
  // With a screen or without, the one to mend the file is told which it is.
  leaveMessage(plainStopLine(stopFor(refusal), refusal.fileName, refusal.lineNumber));
}

}  // namespace telvorin
