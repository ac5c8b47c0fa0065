// --find KEY...: looks codes and addresses up, as text lines on standard
// output: "565-0871,大阪府吹田市山田丘" LF, in the locale's character set.
#include <optional>

#include "console/terminal.h"
#include "driver/plain_messages.h"
#include "driver/read_commands.h"
#include "services/cp932_chars.h"
#include "services/directory_lock.h"
#include "services/files.h"
#include "services/locale_charset.h"
#include "services/places.h"
#include "services/run_state.h"
#include "services/utf8_form.h"
#include "store/lookup.h"
#include "store/own_files.h"

namespace telvorin {

namespace {

RunOutcome stopFind(OwnStop stop) {
  leaveMessage(plainStopLine(stop));
  return RunOutcome::failed;
}

// A code in ASCII, written out as the store has it, needs no converter to
// be read: the quickest lookup opens none but the one that shows its lines
// in a UTF-8 locale.
bool needsConverter(const std::vector<std::string_view>& arguments) {
  for (const std::string_view argument : arguments) {
    if (!asciiCodeKey(argument)) return true;
  }
  return false;
}

bool hasBlankKey(const std::vector<std::string_view>& arguments, bool utf8) {
  for (const std::string_view argument : arguments) {
    if (isBlankKey(argumentCharacters(argument, utf8))) return true;
  }
  return false;
}

std::vector<FindKey> readKeys(const std::vector<std::string_view>& arguments, bool utf8) {
  std::vector<FindKey> keys;
  for (const std::string_view argument : arguments) {
    if (std::optional<FindKey> code = asciiCodeKey(argument)) {
      keys.push_back(std::move(*code));
    } else {
      keys.push_back(makeFindKey(argumentCharacters(argument, utf8)));
    }
  }
  return keys;
}

}  // namespace

RunOutcome runFind(const std::vector<std::string_view>& arguments) {
  runState().onlyReads = true;
  if (arguments.empty()) return stopFind(OwnStop::findWithoutKey);
  lockDirectoryShared();
  const LocaleCharset charset = localeCharset();
  // An EUC-JP key is read as the same characters in UTF-8.
  const bool utf8 = charset == LocaleCharset::utf8 || charset == LocaleCharset::eucJp;
  std::vector<std::string> converted;
  std::vector<std::string_view> keyTexts = arguments;
  if (charset == LocaleCharset::eucJp) {
    for (const std::string_view argument : arguments) converted.push_back(utf8OfEucJp(argument));
    keyTexts.assign(converted.begin(), converted.end());
  }
  if (hasBlankKey(keyTexts, utf8)) return stopFind(OwnStop::findBlankKey);
  if (needsConverter(keyTexts) && !hasCp932Characters()) return stopFind(OwnStop::noFindConverter);
  const std::vector<FindKey> keys = readKeys(keyTexts, utf8);
  // Two names asked, not the directory read: nothing else of it counts here.
  const std::optional<Place> blockFile = placeOfPresentOwnFile(kBlockFileName);
  if (!blockFile) return stopFind(OwnStop::missingBlockFile);
  BlockStore store;
  // For reading only: a lookup writes nothing.
  openBlockFileToRead(store, *blockFile);
  if (store.strayBytes != 0)
    leaveMessage(plainStopLine(OwnStop::partBlockRead, {}, store.strayBytes));
  const FoundEntries found = findEntries(store, placeOfPresentOwnFile(kIndexFileName), keys);
  closeFiles();
  if (charset == LocaleCharset::utf8) {
    writeCheckedOutput(showInUtf8(found.lines));
  } else if (charset == LocaleCharset::eucJp) {
    writeCheckedOutput(eucJpOfCp932(found.lines));
  } else {
    writeCheckedOutput(found.lines);
  }
  return found.count > 0 ? RunOutcome::done : RunOutcome::noneFound;
}

}  // namespace telvorin
