// Splitting a sweep into shards, recording which sweep a folder or a shard
// belongs to, and joining the shards back into one table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "percola/sweep/table.h"

namespace percola::sweeps {

// Shard index (0-based) of count.
struct Shard {
  int index = 0;
  int count = 1;
};

// "K/N" with 0 <= K < N; nullopt for anything else.
std::optional<Shard> parseShard(std::string_view text);

// The runs of a shard: a contiguous block [first, last] of 1..runs (empty
// when last < first). The blocks of 0..N-1 cover 1..runs once, in order,
// their sizes differing by at most one.
struct RunBlock {
  int64_t first = 1;
  int64_t last = 0;
};
RunBlock shardRuns(int64_t runs, const Shard& shard);

// "K-of-N.csv"
std::string shardFileName(const Shard& shard);

// A 64-bit FNV-1a hash of bytes, as 16 hex digits: enough to tell that a
// file changed.
std::string contentHash(std::string_view bytes);

// Which sweep made a folder's results: kept in DIR/sweep-id.txt and in the
// first line of every shard.
struct Identity {
  std::string sweepFile;  // absolute path, for messages
  std::string sweepHash;
  std::string baseFile;   // absolute path, or "[base]" for a table in the sweep file
  std::string baseHash;
  int64_t runs = 0;
};
std::string identityText(const Identity& id);
std::optional<Identity> parseIdentity(std::string_view text);
// Same sweep file, same base case, same number of runs.
bool sameSweep(const Identity& a, const Identity& b);

// A shard's first line: "# percola sweep shard K-of-N runs R sweep-hash H base-hash H".
std::string shardLine(const Shard& shard, const Identity& id);

// One shard file read back.
struct ShardFile {
  std::string path;
  Shard shard;
  Identity id;  // hashes and runs only
  Table table;
};
// Reads a shard file's first line and table; the header is checked against
// the shard's own (every shard of one sweep has the same one).
pc::Result<ShardFile> readShardFile(const std::string& path, std::string_view text);

// Joins shards into the text of sweep.csv. Refuses (the message says which
// file and why) shards of different sweeps or of a sweep other than expected
// (when given), a shard index missing or present twice, and a shard without
// every run of its block.
pc::Result<std::string> mergeShards(const std::vector<ShardFile>& shards, const std::optional<Identity>& expected);

}  // namespace percola::sweeps
