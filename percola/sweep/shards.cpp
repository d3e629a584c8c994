/*
 * Divides a sweep's run numbers into contiguous blocks and joins the finished blocks into one
 * table. A sweep is identified by a hash of its own text, a hash of the base case's text and the
 * number of runs. That identity is written out in full as text and parsed back, and a shorter form
 * without paths makes up a shard's first line. Shards pass through readShardFile before
 * mergeShards, which first checks that they agree with one another and only then collects their
 * rows. A failure comes back as nullopt or as an error saying what was refused.
 */
#include "percola/sweep/shards.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <sstream>

namespace percola::sweeps {

namespace {

// The whole text has to be one number: from_chars stops at the first foreign character, so "12x"
// fails the pointer test, and a number too large for int64_t fails on ec. A minus sign is
// accepted, so limits are left to the caller.
bool parseInt(std::string_view text, int64_t& value) {
  if (text.empty()) return false;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && p == text.data() + text.size();
}

}  // namespace

std::optional<Shard> parseShard(std::string_view text) {
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  int64_t k = 0, n = 0;
  if (!parseInt(text.substr(0, slash), k) || !parseInt(text.substr(slash + 1), n)) return std::nullopt;
  // The bounds also make both casts to int fit. "2/8" is the third of eight shards; "8/8" is
  // refused because indexes end at count - 1.
  if (n < 1 || n > 1000000 || k < 0 || k >= n) return std::nullopt;
  return Shard{static_cast<int>(k), static_cast<int>(n)};
}

// One shard's last and the next one's first come from the same rounded-down product, so no run is
// lost or doubled. For 10 runs in 3 shards the products are 0, 3, 6 and 10, giving 1..3, 4..6 and
// 7..10. For 2 runs in 3 shards the first block is 1..0, which is empty.
RunBlock shardRuns(int64_t runs, const Shard& shard) {
  const int64_t k = shard.index, n = shard.count;
  return RunBlock{runs * k / n + 1, runs * (k + 1) / n};
}

std::string shardFileName(const Shard& shard) {
  return std::to_string(shard.index) + "-of-" + std::to_string(shard.count) + ".csv";
}

std::string contentHash(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  // Read as unsigned: a signed char from 0x80 up would be sign-extended and give another hash.
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

std::string identityText(const Identity& id) {
  std::ostringstream out;
  out << "percola sweep\n"
      << "sweep-file " << id.sweepFile << "\n"
      << "sweep-hash " << id.sweepHash << "\n"
      << "base-file " << id.baseFile << "\n"
      << "base-hash " << id.baseHash << "\n"
      << "runs " << id.runs << "\n";
  return out.str();
}

// A line is split at its first blank only, so a path holding blanks comes back whole. Lines with
// other keys are passed over.
std::optional<Identity> parseIdentity(std::string_view text) {
  Identity id;
  bool magic = false, haveRuns = false;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    if (line == "percola sweep") {
      magic = true;
      continue;
    }
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string key = line.substr(0, space), value = line.substr(space + 1);
    if (key == "sweep-file") id.sweepFile = value;
    else if (key == "sweep-hash") id.sweepHash = value;
    else if (key == "base-file") id.baseFile = value;
    else if (key == "base-hash") id.baseHash = value;
    else if (key == "runs") haveRuns = parseInt(value, id.runs);
  }
  if (!magic || !haveRuns || id.sweepHash.empty()) return std::nullopt;
  return id;
}

// Paths are not compared, so files that were moved but not edited still count as the same sweep.
bool sameSweep(const Identity& a, const Identity& b) {
  return a.sweepHash == b.sweepHash && a.baseHash == b.baseHash && a.runs == b.runs;
}

std::string shardLine(const Shard& shard, const Identity& id) {
  return "# percola sweep shard " + std::to_string(shard.index) + "-of-" + std::to_string(shard.count) + " runs " +
         std::to_string(id.runs) + " sweep-hash " + id.sweepHash + " base-hash " + id.baseHash;
}

pc::Result<ShardFile> readShardFile(const std::string& path, std::string_view text) {
  // Without a newline this is the whole text, and headerStart then lies past the end, which is
  // refused below as a missing header.
  const std::string_view first = text.substr(0, text.find('\n'));
  std::istringstream in{std::string(first)};
  std::string hash, percola, sweep, word, kofn, runsWord, sweepHashWord, baseHashWord;
  ShardFile file;
  file.path = path;
  in >> hash >> percola >> sweep >> word >> kofn >> runsWord >> file.id.runs >> sweepHashWord >> file.id.sweepHash >>
      baseHashWord >> file.id.baseHash;
  const size_t of = kofn.find("-of-");
  int64_t k = -1, n = 0;
  // The stream fails when a word is lacking. The test of of comes before the substr calls that use
  // it; for "2-of-8" it is 1, so the index is "2" and the count starts at position 5.
  if (!in || hash != "#" || percola != "percola" || sweep != "sweep" || word != "shard" || runsWord != "runs" ||
      sweepHashWord != "sweep-hash" || baseHashWord != "base-hash" || of == std::string::npos ||
      !parseInt(std::string_view(kofn).substr(0, of), k) || !parseInt(std::string_view(kofn).substr(of + 4), n) ||
      n < 1 || k < 0 || k >= n)
    return pc::Error{path + ":1: not a shard of a percola sweep"};
  file.shard = Shard{static_cast<int>(k), static_cast<int>(n)};
  // The header is the line after the shard's own.
  const size_t headerStart = first.size() + 1;
  if (headerStart >= text.size()) return pc::Error{path + ": no header line"};
  const std::string header(text.substr(headerStart, text.find('\n', headerStart) - headerStart));
  // Tested before the table is parsed, so that an old shard gets the advice to run it again and
  // not a complaint about its columns.
  if (isFormerLayout(header))
    return pc::Error{path +
                     ":2: a shard of an earlier percola, whose rows have no error_step and error_message; run this "
                     "shard again (--shard " +
                     kofn.substr(0, of) + "/" + kofn.substr(of + 4) + ") before merging"};
  pc::Result<Table> table = parseTable(text, path, header, file.id.runs);
  if (!table) return table.error();
  file.table = std::move(table.value());
  return file;
}

pc::Result<std::string> mergeShards(const std::vector<ShardFile>& shards, const std::optional<Identity>& expected) {
  auto refuse = [](std::string message) { return pc::Result<std::string>(pc::Error{std::move(message)}); };
  if (shards.empty()) return refuse("no shards to merge");
  const ShardFile& first = shards.front();
  if (expected && !sameSweep(first.id, *expected))
    return refuse(first.path + " is from another sweep than " + expected->sweepFile);
  // Holds pointers into shards, sorted by index, which also makes the later checks go through the
  // blocks in run order.
  std::map<int, const ShardFile*> byIndex;
  for (const ShardFile& s : shards) {
    if (!sameSweep(s.id, first.id)) return refuse(s.path + " is from another sweep than " + first.path);
    if (s.shard.count != first.shard.count)
      return refuse(s.path + " splits the sweep into " + std::to_string(s.shard.count) + " shards, " + first.path +
                    " into " + std::to_string(first.shard.count));
    if (s.table.header != first.table.header) return refuse(s.path + " has other columns than " + first.path);
    // emplace keeps the entry already there, so at still points to the earlier file and the
    // message can name both.
    auto [at, fresh] = byIndex.emplace(s.shard.index, &s);
    if (!fresh) return refuse("shard " + std::to_string(s.shard.index) + " twice: " + at->second->path + " and " + s.path);
  }
  std::string missing;
  for (int k = 0; k < first.shard.count; ++k)
    if (!byIndex.count(k)) missing += (missing.empty() ? "" : ", ") + std::to_string(k);
  if (!missing.empty())
    return refuse("shard" + std::string(missing.find(',') == std::string::npos ? " " : "s ") + missing + " of " +
                  std::to_string(first.shard.count) + " missing");
  std::map<int64_t, std::string> rows;
  for (const auto& [k, s] : byIndex) {
    const RunBlock block = shardRuns(first.id.runs, s->shard);
    for (const auto& [run, row] : s->table.rows)
      if (run < block.first || run > block.last)
        return refuse(s->path + " holds run " + std::to_string(run) + ", which is not in its shard");
    // The rows are known to lie inside the block by now, so comparing counts is enough to find a
    // shard that was cut short.
    const int64_t have = static_cast<int64_t>(s->table.rows.size());
    if (have != block.last - block.first + 1)
      return refuse(s->path + " is incomplete: " + std::to_string(have) + " of " +
                    std::to_string(block.last - block.first + 1) + " runs");
    rows.insert(s->table.rows.begin(), s->table.rows.end());
  }
  return tableText(first.table.header, rows);
}

}  // namespace percola::sweeps
