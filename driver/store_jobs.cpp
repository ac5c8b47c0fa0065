#include "driver/store_jobs.h"

#include "driver/texts.h"

namespace telvorin {

namespace {

constexpr uint16_t kWaitPosition = screenPosition(12, 33);
constexpr int kWaitAttribute = 14;

}  // namespace

void openBlockStore(BlockStore& store, Screen& screen, int16_t lastIndex, const NameTable& names) {
  openBlockFile(store);
  const bool rebuild = hasName(lastIndex, kIndexFileName, names) == 0;
  if (rebuild) printAt(screen, kWaitPosition, attributeWord(kWaitAttribute), kWaitText);
  indexBlockFile(store, rebuild);
}

}  // namespace telvorin
