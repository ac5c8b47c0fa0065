// --import FILE...: Japan Post's full files (KEN_ALL or utf_ken_all, and
// JIGYOSYO) into TELVORIN.TXT, one entry a record, by code:
//
//   124511 entries written to TELVORIN.TXT, 208 records joined from split rows
#include "console/terminal.h"
#include "driver/postal_commands.h"
#include "driver/postal_lines.h"
#include "services/directory_lock.h"
#include "services/files.h"
#include "store/own_files.h"
#include "store/postal_import.h"
#include "store/postal_source.h"

namespace telvorin {

namespace {

constexpr std::string_view kImport = "import";

RunOutcome refuseImport(std::string_view what) {
  leaveMessage(postalRefusedLine(kImport, what));
  return RunOutcome::refused;
}

bool isArea(PostalKind kind) {
  return kind == PostalKind::area || kind == PostalKind::areaInUtf8;
}

// Reads the file to its end; its entries go to entries. Gives the fault
// that refuses it, empty when none.
std::string readFullFile(std::string_view path, ImportedEntries& entries, PostalSource& source) {
  openPostalSource(source, path);
  source.reader.entries = &entries;
  while (readPostalRecords(source)) {
  }
  closePostalSource(source);
  return postalFileFault(path, source, true);
}

}  // namespace

RunOutcome runImport(const std::vector<std::string_view>& paths) {
  if (paths.empty()) {
    leaveMessage(
        "telvorin: --import reads Japan Post's full files: telvorin --import KEN_ALL.CSV "
        "[JIGYOSYO.CSV], or - for standard input.\n");
    return RunOutcome::failed;
  }
  lockDirectory();
  OwnFiles names;
  scanOwnFiles(names);
  if (const std::string refusal = refusalBeforeReading(paths, names); !refusal.empty())
    return refuseImport(refusal);
  ImportedEntries entries;
  int32_t joined = 0;
  std::vector<std::pair<PostalKind, std::string_view>> kinds;
  for (const std::string_view path : paths) {
    PostalSource source;
    if (const std::string fault = readFullFile(path, entries, source); !fault.empty())
      return refuseImport(fault);
    const bool area = isArea(source.reader.kind);
    for (const auto& [kind, other] : kinds) {
      if (isArea(kind) == area) {
        return refuseImport(std::string(other) + " and " + std::string(path) + " both hold " +
                            (area ? "areas" : "offices") + ": import one of them.");
      }
    }
    kinds.emplace_back(source.reader.kind, path);
    joined += source.reader.joinedRecords;
  }
  writeImportedEntries(entries);
  commitPendingFiles();
  writeCheckedOutput(countOf(static_cast<int64_t>(entries.count), "entry", "entries") +
                     " written to TELVORIN.TXT, " + countOf(joined, "record", "records") +
                     " joined from split rows\n");
  return RunOutcome::done;
}

}  // namespace telvorin
