#include "store/lookup.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "services/files.h"
#include "services/places.h"
#include "store/index_lines.h"
#include "store/index_search.h"
#include "store/text_line.h"

namespace telvorin {

namespace {

// The number a code key's digits give, as the index's numbers are read:
// no locale is asked, which the C library's conversion would do.
int numberOf(std::string_view digits) {
  int number = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return number;
}

// The prefixes whose code fields begin with the key's digits.
PrefixRange prefixesOf(const FindKey& key) {
  const size_t given = std::min(key.digits.size(), kPrefixDigits);
  int scale = 1;
  for (size_t i = given; i < kPrefixDigits; ++i) scale *= 10;
  const int lead = numberOf(std::string_view(key.digits).substr(0, given));
  return {std::max(lead * scale, kLowestPrefix),
          std::min(lead * scale + scale - 1, kHighestPrefix)};
}

bool codeMatches(const FindKey& key, const std::array<uint8_t, kCodeFieldWidth>& field) {
  const std::string_view code(reinterpret_cast<const char*>(field.data()), field.size());
  const std::string_view digits = key.digits;
  if (digits.size() <= kPrefixDigits) return code.starts_with(digits);
  return code.starts_with(digits.substr(0, kPrefixDigits)) && code[kPrefixDigits] == '-' &&
         code.substr(kPrefixDigits + 1).starts_with(digits.substr(kPrefixDigits));
}

std::array<uint8_t, kCodeFieldWidth> codeFieldAt(const uint8_t* entry) {
  return codeFieldOf({prefixWordAt(entry), suffixWordAt(entry)});
}

constexpr int kHighestSuffix = 9999;

struct SuffixRange {
  int lowest = 0;
  int highest = kHighestSuffix;
};

// The suffixes of four digits whose code fields go on with the key's
// digits after its prefix.
SuffixRange suffixesOf(const FindKey& key) {
  if (key.digits.size() <= kPrefixDigits) return {};
  const std::string_view given = std::string_view(key.digits).substr(kPrefixDigits);
  int scale = 1;
  for (size_t i = given.size(); i < kCodeFieldWidth - kPrefixDigits - 1; ++i) scale *= 10;
  const int lead = numberOf(given);
  return {lead * scale, lead * scale + scale - 1};
}

// Whether the code field of an entry of the key's prefixes begins with the
// key's digits, by its suffix where that has four digits: a prefix of 1 to
// 999 has three.
bool codeMatchesAt(const FindKey& key, SuffixRange suffixes, const uint8_t* entry) {
  if (key.digits.size() <= kPrefixDigits) return true;
  const uint16_t word = suffixWordAt(entry);
  const int suffix = complementSuffix(word);
  if (word != 0 && suffix <= kHighestSuffix)
    return suffix >= suffixes.lowest && suffix <= suffixes.highest;
  return codeMatches(key, codeFieldAt(entry));
}

// A byte search for an anchor: memchr for its rarest byte, which the
// system does many bytes at a time, then the anchor compared around it.
struct AnchorSearch {
  std::string_view anchor;
  size_t rareAt = 0;  // the place of the rarest byte in the anchor
};

// How often each byte value occurs in a sample of the store's bytes.
using ByteCounts = std::array<uint32_t, 256>;

AnchorSearch searchFor(std::string_view anchor, const ByteCounts& counts) {
  AnchorSearch search{anchor, 0};
  for (size_t i = 1; i < anchor.size(); ++i) {
    if (counts[static_cast<uint8_t>(anchor[i])] <
        counts[static_cast<uint8_t>(anchor[search.rareAt])])
      search.rareAt = i;
  }
  return search;
}

// The first place from at on where the anchor begins; end when none.
const char* findAnchor(const AnchorSearch& search, const char* at, const char* end) {
  const size_t size = search.anchor.size();
  const char rare = search.anchor[search.rareAt];
  for (const char* from = at + search.rareAt; end - from > 0;) {
    const void* hit = std::memchr(from, rare, end - from);
    if (hit == nullptr) break;
    const char* begin = static_cast<const char*>(hit) - search.rareAt;
    if (end - begin >= static_cast<ptrdiff_t>(size) &&
        std::memcmp(begin, search.anchor.data(), size) == 0)
      return begin;
    from = static_cast<const char*>(hit) + 1;
  }
  return end;
}

struct Search {
  const std::vector<FindKey>& keys;
  // The byte search of each key that has an anchor, made with the first
  // bytes read.
  std::vector<AnchorSearch> anchors;
  std::vector<PrefixRange> prefixes;  // of each code key, at its place
  std::vector<SuffixRange> suffixes;  // likewise
  bool walkEveryBlock = false;        // a key without a byte search of its own
  BlockWalk walk;
  FoundEntries found;
};

Search startSearch(const std::vector<FindKey>& keys) {
  Search search{keys, {}, {}, {}, false, {}, {}};
  for (const FindKey& key : keys) {
    search.prefixes.push_back(isCodeKey(key) ? prefixesOf(key) : PrefixRange{1, 0});
    search.suffixes.push_back(suffixesOf(key));
    search.walkEveryBlock =
        search.walkEveryBlock || isCodeKey(key) || (key.anchor.empty() && !key.matchesNothing);
  }
  return search;
}

bool entryMatches(const Search& search, const uint8_t* entry, std::string_view text) {
  const int prefix = prefixWordAt(entry);
  for (size_t k = 0; k < search.keys.size(); ++k) {
    const FindKey& key = search.keys[k];
    if (isCodeKey(key)) {
      const PrefixRange range = search.prefixes[k];
      if (prefix >= range.lowest && prefix <= range.highest &&
          codeMatchesAt(key, search.suffixes[k], entry))
        return true;
    } else if ((key.anchor.empty() || text.find(key.anchor) != std::string_view::npos) &&
               textHoldsKey(text, key)) {
      return true;
    }
  }
  return false;
}

void addLine(FoundEntries& found, const std::array<uint8_t, kCodeFieldWidth>& field,
             std::string_view text) {
  found.lines.append(reinterpret_cast<const char*>(field.data()), field.size());
  found.lines += ',';
  found.lines += text;
  found.lines += '\n';
  ++found.count;
}

// The entries an export can reach: a prefix 1 to 999 and the whole text
// before the block end (a block that lost its terminator ends in none).
void searchBlock(Search& search, const uint8_t* block) {
  const std::string_view bytes(reinterpret_cast<const char*>(block), kBlockSize);
  walkEntries({block, static_cast<size_t>(kBlockSize)}, search.walk);
  const BlockWalk& walk = search.walk;
  for (size_t i = 0; i < walk.entryCount; ++i) {
    const uint8_t* entry = block + walk.marks[i];
    const int prefix = prefixWordAt(entry);
    if (prefix < kLowestPrefix || prefix > kHighestPrefix || walk.marks[i + 1] == kBlockSize)
      continue;
    const std::string_view text = bytes.substr(
        walk.marks[i] + kEntryHeaderSize, walk.marks[i + 1] - walk.marks[i] - kEntryHeaderSize);
    if (entryMatches(search, entry, text)) addLine(search.found, codeFieldAt(entry), text);
  }
}

// The byte counts of the first blocks read stand for the whole store: the
// bytes of one region's names are much like another's.
void chooseRareBytes(Search& search, const uint8_t* bytes, int32_t count) {
  constexpr int32_t kSampleBlocks = 4;
  ByteCounts counts{};
  const size_t sample = static_cast<size_t>(std::min(count, kSampleBlocks)) * kBlockSize;
  for (size_t i = 0; i < sample; ++i) ++counts[bytes[i]];
  for (const FindKey& key : search.keys) {
    if (!key.anchor.empty()) search.anchors.push_back(searchFor(key.anchor, counts));
  }
}

// The blocks of the piece in which a key's byte search finds its anchor:
// an entry that matches holds the anchor whole, inside its block.
void markAnchoredBlocks(Search& search, const uint8_t* bytes, int32_t count,
                        std::vector<bool>& marked) {
  marked.assign(count, search.walkEveryBlock);
  if (search.walkEveryBlock) return;
  if (search.anchors.empty()) chooseRareBytes(search, bytes, count);
  const char* const start = reinterpret_cast<const char*>(bytes);
  const char* const end = start + static_cast<size_t>(count) * kBlockSize;
  for (const AnchorSearch& anchor : search.anchors) {
    for (const char* at = start; at < end;) {
      const char* hit = findAnchor(anchor, at, end);
      if (hit == end) break;
      const size_t block = static_cast<size_t>(hit - start) / kBlockSize;
      marked[block] = true;
      at = start + (block + 1) * kBlockSize;
    }
  }
}

// Reads the blocks in pieces; false, with nothing searched past it, when a
// block's first prefix is not the one the index gives.
bool searchBlocks(Search& search, const BlockStore& store, BlockRange range, bool indexed) {
  ByteBuffer buffer;
  std::vector<bool> marked;
  for (int32_t first = range.first; first <= range.last; first += kBlocksPerRead) {
    const int32_t count = std::min(kBlocksPerRead, range.last - first + 1);
    readRecordRun(kBlockFileNumber, first, count, buffer);
    const uint8_t* const bytes = buffer.bytes.get();
    markAnchoredBlocks(search, bytes, count, marked);
    for (int32_t n = 0; n < count; ++n) {
      const uint8_t* block = bytes + static_cast<size_t>(n) * kBlockSize;
      if (indexed && prefixWordAt(block) != store.index[first + n]) return false;
      if (marked[n]) searchBlock(search, block);
    }
  }
  return true;
}

// The blocks that hold the entries of the prefixes by the index: from the
// start block of the lowest on while a block's first prefix is at most the
// highest, as the export walks them.
BlockRange blocksOf(const BlockStore& store, PrefixRange prefixes) {
  BlockRange range{store.startBlocks[prefixes.lowest], store.startBlocks[prefixes.lowest]};
  while (range.last < store.blockCount && store.index[range.last + 1] <= prefixes.highest)
    ++range.last;
  return range;
}

// The ranges in file order, those that meet or touch joined, so that no
// block is searched twice.
std::vector<BlockRange> joinedRanges(std::vector<BlockRange> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](BlockRange a, BlockRange b) { return a.first < b.first; });
  std::vector<BlockRange> joined;
  for (const BlockRange& range : ranges) {
    if (!joined.empty() && range.first <= joined.back().last + 1) {
      joined.back().last = std::max(joined.back().last, range.last);
    } else {
      joined.push_back(range);
    }
  }
  return joined;
}

// The blocks of every code key by the index the whole file gives.
std::vector<BlockRange> codeBlocks(const BlockStore& store, const Search& search) {
  std::vector<BlockRange> ranges;
  for (const PrefixRange& prefixes : search.prefixes) {
    if (prefixes.lowest <= prefixes.highest) ranges.push_back(blocksOf(store, prefixes));
  }
  return joinedRanges(std::move(ranges));
}

// The blocks of every code key by a search in the index file; none where
// the lines it reads are not in order.
std::optional<std::vector<BlockRange>> searchedCodeBlocks(BlockStore& store, const Search& search,
                                                          const Place& indexFile) {
  openRecordsToReadAt(indexFile, kTextFileNumber, 1);
  std::vector<BlockRange> ranges;
  bool inOrder = true;
  for (const PrefixRange& prefixes : search.prefixes) {
    if (prefixes.lowest > prefixes.highest) continue;
    const std::optional<BlockRange> range = searchIndexFile(store, prefixes);
    inOrder = inOrder && range;
    if (!inOrder) break;
    ranges.push_back(*range);
  }
  closeFiles({kTextFileNumber});
  if (!inOrder) return std::nullopt;
  return joinedRanges(std::move(ranges));
}

// The index file's lines where they describe every block; else none, and
// the find reads every block.
std::optional<std::vector<BlockRange>> wholeIndexBlocks(BlockStore& store, const Search& search) {
  std::optional<std::vector<int16_t>> index = wholeIndexOf(readIndexLines(), store.blockCount);
  if (!index) return std::nullopt;
  store.index = std::move(*index);
  findStartBlocks(store);
  return codeBlocks(store, search);
}

bool onlyCodeKeys(const std::vector<FindKey>& keys) {
  return std::all_of(keys.begin(), keys.end(), isCodeKey);
}

// The found entries of the blocks; false where a block read belies the
// index.
bool searchRanges(Search& search, const BlockStore& store, const std::vector<BlockRange>& ranges) {
  for (const BlockRange& range : ranges) {
    if (!searchBlocks(search, store, range, true)) return false;
  }
  return true;
}

}  // namespace

FoundEntries findEntries(BlockStore& store, const std::optional<Place>& indexFile,
                         const std::vector<FindKey>& keys) {
  Search search = startSearch(keys);
  if (store.blockCount <= 0) return {};
  if (indexFile && onlyCodeKeys(keys)) {
    std::optional<std::vector<BlockRange>> ranges = searchedCodeBlocks(store, search, *indexFile);
    if (!ranges) ranges = wholeIndexBlocks(store, search);
    if (ranges && searchRanges(search, store, *ranges)) return std::move(search.found);
    search.found = {};
  }
  searchBlocks(search, store, {1, store.blockCount}, false);
  return std::move(search.found);
}

}  // namespace telvorin
