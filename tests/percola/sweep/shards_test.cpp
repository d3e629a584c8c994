/*
 * Checks how a sweep's runs are split into shards, written as CSV tables and joined again, along
 * with the texts that go with it: Slurm scripts, job counts, run folder names and progress lines.
 * A sweep of n runs is cut into blocks of consecutive run numbers, and a shard file holds its
 * identity line, a header and the rows of its block. The merge tests build such texts in memory
 * with shardText, parse them with shard and pass the results to mergeShards, so no files are
 * touched. kHeader and row must agree on the number of columns, because the table, shard and merge
 * tests share both.
 */
#include "percola/sweep/shards.h"

#include <gtest/gtest.h>

#include "percola/sweep/command.h"
#include "percola/sweep/progress.h"
#include "percola/sweep/runner.h"
#include "percola/sweep/slurm.h"
#include "percola/sweep/table.h"

namespace percola::sweeps {
namespace {

// Walks the shards in order and demands that each block begins where the previous one ended, which
// rules out gaps and overlaps at once. Block sizes may differ by at most one: 7 runs over 3 shards
// give blocks of 2 or 3. With more shards than runs some blocks are empty, and an empty block has
// last = first - 1, so the walk still holds; 0 runs end with next = 1.
TEST(Shards, ParseAndBlocksCoverEveryRunOnce) {
  EXPECT_EQ(parseShard("0/1")->count, 1);
  EXPECT_EQ(parseShard("3/4")->index, 3);
  for (const char* bad : {"4/4", "-1/4", "1/0", "1", "a/2", "1/2x", "/2", "1/"}) EXPECT_FALSE(parseShard(bad)) << bad;
  for (int64_t runs : {0, 1, 7, 100, 1001}) {
    for (int n : {1, 2, 3, 8, 13}) {
      int64_t next = 1;
      for (int k = 0; k < n; ++k) {
        const RunBlock b = shardRuns(runs, {k, n});
        EXPECT_EQ(b.first, next) << runs << " runs, shard " << k << " of " << n;
        const int64_t size = b.last - b.first + 1;
        EXPECT_GE(size, runs / n);
        EXPECT_LE(size, runs / n + 1);
        next = b.last + 1;
      }
      EXPECT_EQ(next, runs + 1);
    }
  }
  EXPECT_EQ(shardFileName({2, 5}), "2-of-5.csv");
}

// An identity must survive being written and parsed, since shards are matched by it at the merge.
// The hashes cover contents: changing the base's hash alone already makes it a different sweep,
// even with the same paths and run count. A text with just the run count is no identity.
TEST(Shards, IdentityRoundTripAndHash) {
  Identity id{"/a/s.toml", contentHash("abc"), "[base]", contentHash(""), 12};
  const auto back = parseIdentity(identityText(id));
  ASSERT_TRUE(back);
  EXPECT_TRUE(sameSweep(*back, id));
  EXPECT_EQ(back->sweepFile, "/a/s.toml");
  EXPECT_EQ(contentHash("abc").size(), 16u);
  EXPECT_NE(contentHash("abc"), contentHash("abd"));
  EXPECT_FALSE(parseIdentity("runs 3\n"));
  Identity other = id;
  other.baseHash = contentHash("x");
  EXPECT_FALSE(sameSweep(other, id));
}

// Layout of a sweep with one varied input, x, and no output times: eight columns.
const std::string kHeader = "run,x,status,error_step,error_message,data_errors,final_volume_m3,first_unstable_step";

// x is ten times the run number, so row(3) is "3,30,ok,,,0,0.5,". The closing comma is needed: it
// makes the empty eighth field, without which the row would not match kHeader.
std::string row(int64_t run) { return std::to_string(run) + "," + std::to_string(run * 10) + ",ok,,,0,0.5,"; }

TEST(Table, QuotedFields) {
  struct Split {
    std::string line;
    std::vector<std::string> fields;
  };
  // A trailing comma yields one more empty field, a doubled quote inside quotes yields a single
  // one, and an empty line is one empty field, not none.
  const Split cases[] = {
      {"1,ok,,", {"1", "ok", "", ""}},
      {"2,205,3,\"Error, with a comma\",0", {"2", "205", "3", "Error, with a comma", "0"}},
      {"3,\"say \"\"no\"\"\",x", {"3", "say \"no\"", "x"}},
      {"", {""}},
  };
  for (const Split& c : cases) EXPECT_EQ(splitFields(c.line), c.fields) << c.line;
  // Quoting and splitting must be inverses, also for an empty text and for one with a line break
  // inside.
  for (const char* text : {"plain", "a, b", "say \"no\"", "", "line\nend"}) {
    const std::string line = "1," + csvField(text) + ",2";
    EXPECT_EQ(splitFields(line), (std::vector<std::string>{"1", text, "2"})) << line;
  }
  EXPECT_EQ(csvField("plain"), "plain");
  EXPECT_EQ(csvField("a, b"), "\"a, b\"");
  EXPECT_TRUE(isFormerLayout("run,x,status,data_errors"));
  EXPECT_FALSE(isFormerLayout(kHeader));
}

TEST(Table, ReadBackRowsAndRefusals) {
  // Rows 3 and 1 count, row 2 does not: without its newline it can't be told from a half-written
  // line, even though its text is whole here. The map then orders the rest by run number, so the
  // rewritten table has row 1 before row 3.
  std::string text = kHeader + "\n" + row(3) + "\n" + row(1) + "\n" + row(2);  // last line cut short
  auto t = parseTable(text, "p.csv", kHeader, 5);
  ASSERT_TRUE(t.ok()) << t.error().message;
  const Table& table = t.value();
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.rows.begin()->first, 1);
  EXPECT_EQ(tableText(kHeader, table.rows), kHeader + "\n" + row(1) + "\n" + row(3) + "\n");

  // The row with "a, b" has eight fields only if the quoted comma is not taken as a separator; a
  // plain split would stop at the field count before reaching the repeated run 1. Run 9 is refused
  // because the sweep has 5 runs.
  const std::pair<std::string, const char*> bad[] = {
      {"run,y\n", "not this sweep's"},
      {kHeader + "\n" + row(1) + "\n" + row(1) + "\n", "twice"},
      {kHeader + "\n" + row(9) + "\n", "not a run number"},
      {kHeader + "\n1,2,ok\n", "fields"},
      {kHeader + "\n1,2,205,3,\"a, b\",0,,\n1,3,ok,,,0,0.5,\n", "twice"},
      {"run,x,status,data_errors,final_volume_m3,first_unstable_step\n1,10,ok,0,0.5,\n",
       "p.csv:1: a table of an earlier percola, whose rows have no error_step and error_message"},
      {"", "no header"},
  };
  for (const auto& [input, message] : bad) {
    auto r = parseTable(input, "p.csv", kHeader, 5);
    ASSERT_FALSE(r.ok()) << input;
    EXPECT_NE(r.error().message.find(message), std::string::npos) << r.error().message;
    EXPECT_EQ(r.error().message.rfind("p.csv", 0), 0u);
  }
}

// The text of shard k of n of a sweep of runs rows.
std::string shardText(const Identity& id, int k, int n, int drop = 0) {
  // drop leaves out that many rows at the end of the block while the identity line still claims
  // the full shard, which imitates a job that was cut off.
  const RunBlock b = shardRuns(id.runs, {k, n});
  std::string text = shardLine({k, n}, id) + "\n" + kHeader + "\n";
  for (int64_t r = b.first; r <= b.last - drop; ++r) text += row(r) + "\n";
  return text;
}

// A parse error is recorded as a test failure and an empty ShardFile is returned, so the caller
// carries on to its own checks.
ShardFile shard(const std::string& name, const std::string& text) {
  auto f = readShardFile(name, text);
  if (!f) {
    ADD_FAILURE() << f.error().message;
    return {};
  }
  return f.value();
}

TEST(Merge, JoinsShardsInRunOrder) {
  const Identity id{"/s.toml", contentHash("s"), "[base]", contentHash(""), 10};
  std::map<int64_t, std::string> all;
  for (int64_t r = 1; r <= 10; ++r) all[r] = row(r);
  // In any order of files.
  const std::vector<ShardFile> shards{shard("2", shardText(id, 2, 3)), shard("0", shardText(id, 0, 3)),
                                      shard("1", shardText(id, 1, 3))};
  auto merged = mergeShards(shards, id);
  ASSERT_TRUE(merged.ok()) << merged.error().message;
  EXPECT_EQ(merged.value(), tableText(kHeader, all));
  // With no expected identity the shards need only agree with one another.
  EXPECT_TRUE(mergeShards(shards, std::nullopt).ok());
}

TEST(Merge, Refusals) {
  const Identity id{"/s.toml", contentHash("s"), "[base]", contentHash(""), 10};
  Identity changed = id;
  changed.sweepHash = contentHash("s2");
  Identity otherBase = id;
  otherBase.baseHash = contentHash("b");
  const auto s0 = shard("a/0-of-3.csv", shardText(id, 0, 3)), s1 = shard("a/1-of-3.csv", shardText(id, 1, 3)),
             s2 = shard("a/2-of-3.csv", shardText(id, 2, 3));
  struct Case {
    std::vector<ShardFile> shards;
    std::optional<Identity> expected;
    const char* message;
  };
  // The two nullopt and changed cases differ in where the mismatch lies: otherBase clashes with
  // its fellow shards, while s0, s1 and s2 agree among themselves but not with the expected sweep.
  // A shard from a split in 2 repeats index 0, yet must be reported for its different count.
  const Case cases[] = {
      {{s0, s2}, id, "shard 1 of 3 missing"},
      {{s0}, id, "shards 1, 2 of 3 missing"},
      {{s0, s1, s2, shard("b/1-of-3.csv", shardText(id, 1, 3))}, id, "shard 1 twice"},
      {{s0, s1, s2, shard("c/0-of-2.csv", shardText(id, 0, 2))}, id, "splits the sweep"},
      {{s0, s1, shard("x/2-of-3.csv", shardText(changed, 2, 3))}, id, "another sweep"},
      {{s0, s1, shard("x/2-of-3.csv", shardText(otherBase, 2, 3))}, std::nullopt, "another sweep"},
      {{s0, s1, s2}, changed, "another sweep"},
      {{s0, shard("a/1-of-3.csv", shardText(id, 1, 3, 1)), s2}, id, "incomplete"},
      {{}, id, "no shards"},
  };
  for (const Case& c : cases) {
    auto merged = mergeShards(c.shards, c.expected);
    ASSERT_FALSE(merged.ok()) << c.message;
    EXPECT_NE(merged.error().message.find(c.message), std::string::npos) << merged.error().message;
  }
  // A run of another shard's block inside a shard file.
  std::string wrong = shardText(id, 0, 3);
  // Run 9 is a valid run of this sweep, so the shard still parses; shard 0 of 3 holds at most runs
  // 1 to 4, and it is the merge that notices.
  wrong += row(9) + "\n";
  auto merged = mergeShards({shard("w", wrong), s1, s2}, id);
  ASSERT_FALSE(merged.ok());
  EXPECT_NE(merged.error().message.find("not in its shard"), std::string::npos);
  // Not a shard at all.
  const pc::Result<ShardFile> notShard = readShardFile("n.csv", kHeader + "\n");
  ASSERT_FALSE(notShard.ok());
  EXPECT_NE(notShard.error().message.find("not a shard"), std::string::npos) << notShard.error().message;
}

// Sixteen shards become array indices 0 to 15, matching the k of "k/16". The path with a space is
// quoted for the shell, while the task index sits in double quotes so that it is expanded when the
// task runs.
TEST(Slurm, ScriptNamesEverythingByAbsolutePath) {
  SlurmJob job{"percola-s", "/opt/pc/bin/percola", "/home/u/my sweeps/s.toml", "/scratch/u/out", 16, 8, false};
  const std::string s = slurmScript(job);
  EXPECT_EQ(s.rfind("#!/bin/bash\n", 0), 0u);
  EXPECT_NE(s.find("#SBATCH --array=0-15\n"), std::string::npos) << s;
  EXPECT_NE(s.find("#SBATCH --cpus-per-task=8\n"), std::string::npos) << s;
  EXPECT_NE(s.find("#SBATCH --output=/scratch/u/out/shards/slurm-%A_%a.out\n"), std::string::npos) << s;
  EXPECT_NE(s.find("exec /opt/pc/bin/percola sweep '/home/u/my sweeps/s.toml' --out /scratch/u/out "
                   "--shard \"$SLURM_ARRAY_TASK_ID/16\" --resume\n"),
            std::string::npos)
      << s;
  // sbatch --parsable may print the job number followed by ";" and a cluster name, so the second
  // command strips from the first ";" on. afterok holds the merge back until the array's tasks
  // have succeeded.
  const std::string c = submitCommands(job, "/scratch/u/out/sweep.sbatch");
  EXPECT_EQ(c, "jobid=$(sbatch --parsable /scratch/u/out/sweep.sbatch)\n"
               "sbatch --dependency=afterok:${jobid%%;*} --job-name=percola-s-merge --ntasks=1 --cpus-per-task=1 "
               "--output=/scratch/u/out/merge-%j.out --wrap='/opt/pc/bin/percola merge /scratch/u/out'\n");
  // A single quote can't be escaped inside single quotes, so the word is closed, an escaped quote
  // added and the word reopened. An empty word needs its own quotes or the shell would drop the
  // argument.
  EXPECT_EQ(shellWord("it's"), "'it'\\''s'");
  EXPECT_EQ(shellWord(""), "''");
  job.keepRuns = true;
  EXPECT_NE(slurmScript(job).find("--resume --keep-runs\n"), std::string::npos);
}

// A job count of 0 means not given. The Slurm text then counts if it is a number from 1; a
// missing, unreadable or zero text falls back to defaultJobs.
TEST(Jobs, OptionThenSlurmCpusThenEveryCore) {
  EXPECT_EQ(jobsFor(3, "8"), 3);
  EXPECT_EQ(jobsFor(0, "8"), 8);
  EXPECT_EQ(jobsFor(0, nullptr), defaultJobs());
  EXPECT_EQ(jobsFor(0, "zero"), defaultJobs());
  EXPECT_EQ(jobsFor(0, "0"), defaultJobs());
  EXPECT_GE(defaultJobs(), 1);
}

// Padding to the digits of the run count keeps the folders in run order when sorted by name: with
// 1000 runs, run 3 becomes 0003.
TEST(RunFolders, PaddedToTheWidthOfTheRuns) {
  EXPECT_EQ(runFolderName(1, 9), "1");
  EXPECT_EQ(runFolderName(7, 12), "07");
  EXPECT_EQ(runFolderName(12, 12), "12");
  EXPECT_EQ(runFolderName(3, 1000), "0003");
}

// The rate is the third argument over the fourth, not the first, so rows that were already there
// don't inflate it. For 600 of 1000 with 20 runs in 1 s, the 400 left take 20 s, and the bar of 4
// rounds 2.4 down to 2 marks. Nothing timed yet means no rate, and a finished sweep shows no time
// left.
TEST(Progress, Line) {
  EXPECT_EQ(progressLine(0, 4, 0, 0, 8), "[........] 0/4 runs");
  EXPECT_EQ(progressLine(2, 4, 2, 1.0, 8), "[####....] 2/4 runs  2 runs/s  1 s left");
  EXPECT_EQ(progressLine(3, 4, 1, 2.0, 8), "[######..] 3/4 runs  0.5 runs/s  2 s left");
  EXPECT_EQ(progressLine(600, 1000, 20, 1.0, 4), "[##..] 600/1000 runs  20 runs/s  20 s left");
  EXPECT_EQ(progressLine(4, 4, 4, 2.0, 8), "[########] 4/4 runs  2 runs/s");
  EXPECT_EQ(progressLine(0, 7200, 1, 1.0, 4), "[....] 0/7200 runs  1 runs/s  2 h 00 min left");
}

}  // namespace
}  // namespace percola::sweeps
