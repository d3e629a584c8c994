/*
 * Turns a case written for either scheme into matching inputs for both, and later lines up the
 * results of the three runs by time. A faithful case has its conservative inputs derived from it,
 * and a conservative case the reverse, with a refusal where one scheme cannot express what the
 * other was given. conservativeRunInputs then puts the fixed section, a cell size and an end time
 * on top. stepTimes and compareRows belong together: the rows are found by exact equality of
 * times, so both must convert a step's time in the same way. Errors are returned to the caller,
 * not printed.
 */
#include "percola/compare/compare.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "percola/case/number.h"

namespace percola::compare {

namespace {

// A refusal of key, at its place in the table when it is written there.
pc::Error at(const toml::table& table, const std::string& file, const std::string& key, const std::string& message) {
  // Line and column stay 0 when the key is not written in the table, as for a value left at its
  // default.
  pc::Place e{file, 0, 0, key, message};
  if (const toml::node* n = table.get(key)) {
    e.line = static_cast<int>(n->source().begin.line);
    e.column = static_cast<int>(n->source().begin.column);
  }
  return pc::inputError(std::move(e));
}

// A conservative case's keys that the faithful problem fixes: ignored.
const char* const kIgnoredKeys[] = {"geometry",   "thickness", "domainWidth", "domainDepth",    "cellSize",
                                    "pitWidth",   "pitDepth",  "bottom",      "zoneWeights",    "endTime",
                                    "outputInterval", "fieldsInterval"};

// A faithful case: its own inputs, and the conservative scheme's Burdine
// soil and start state on the faithful section.
pc::Result<Problem> fromFaithfulCase(const casefile::Case& c, const toml::table& table,
                                                            const std::string& file) {
  Problem p;
  p.faithful = c.inputs;
  for (const char* key : {"spacingX", "spacingZ"}) {
    const double v = casefile::getInput(c.inputs, key);
    // An exact comparison with no tolerance: a spacing of 0.0101 is refused.
    if (v != kFaithfulSpacing)
      return at(table, file, key, "compare runs the faithful section, whose spacing is 0.01 m, not " + casefile::realText(v));
  }
  if (c.inputs.pondDepth > kMaxPond)
    return at(table, file, "pondDepth", "compare takes a pond of at most 30 cm, not " + std::to_string(c.inputs.pondDepth));
  // Only the soil, the start, the pond and the weights are set here. The section, cell size and
  // times come later from conservativeRunInputs.
  conservative::Inputs& in = p.conservative;
  in.soil.model = conservative::SoilModel::Burdine;
  in.soil.thetaSat = c.inputs.thetaSat;
  in.soil.thetaRes = c.inputs.thetaRes;
  in.soil.condSat = c.inputs.condSat;
  in.soil.headScale = c.inputs.headScale;
  in.soil.shapeN = c.inputs.shapeN;
  in.thetaInitial = c.inputs.thetaInitial;
  in.pondDepth = c.inputs.pondDepth;
  in.weightBelowPit = c.inputs.weightBelowPit;
  in.weightBelowSide = c.inputs.weightBelowSide;
  in.weightBesideWater = c.inputs.weightBesideWater;
  in.weightBesideDry = c.inputs.weightBesideDry;
  p.warnings = c.warnings;
  return p;
}

// What of a conservative case the faithful run cannot take: another soil
// model, an air-entry head, a pond that is not whole cm up to 30.
pc::Result<void> faithfulRefusal(const conservative::Inputs& in, const toml::table& table, const std::string& file) {
  const conservative::Soil& soil = in.soil;
  // The checks run in a fixed order and the first that fails is the one reported, wherever the
  // keys stand in the file.
  if (soil.model != conservative::SoilModel::Burdine)
    return at(table, file, "soilModel",
              std::string("compare takes the faithful program's soil functions (\"burdine\"), not a ") +
                  (soil.model == conservative::SoilModel::Mualem ? "Mualem" : "Gardner") + " soil");
  if (soil.airEntryHead != 0)
    return at(table, file, "airEntryHead",
              "the faithful scheme has no air-entry correction: compare takes airEntryHead = 0 only");
  // Written as a negated whole so that a NaN is refused too. A pond of 12 passes; 12.5 differs
  // from its floor, 12, and is refused. faithfulInputs relies on this range for its narrowing
  // cast.
  if (!(in.pondDepth >= 0 && in.pondDepth <= kMaxPond && in.pondDepth == std::floor(in.pondDepth)))
    return at(table, file, "pondDepth",
              "the faithful run takes a pond of a whole number of cm up to 30, not " + casefile::realText(in.pondDepth));
  return {};
}

// The faithful inputs of a conservative case (the default periods and
// spacings), starting from the water content theta.
percola::SolverInputs faithfulInputs(const conservative::Inputs& in, double theta) {
  percola::SolverInputs f;
  f.thetaInitial = theta;
  f.thetaSat = in.soil.thetaSat;
  f.thetaRes = in.soil.thetaRes;
  f.condSat = in.soil.condSat;
  f.headScale = in.soil.headScale;
  f.shapeN = in.soil.shapeN;
  f.weightBelowPit = in.weightBelowPit;
  f.weightBelowSide = in.weightBelowSide;
  f.weightBesideWater = in.weightBesideWater;
  f.weightBesideDry = in.weightBesideDry;
  // Loses nothing, provided faithfulRefusal has passed: the pond is then a whole number from 0 to
  // 30.
  f.pondDepth = static_cast<uint8_t>(in.pondDepth);
  return f;
}

// A conservative case: its own inputs started from a water content, the
// one both schemes start from; the keys the faithful problem fixes are
// said to be ignored.
pc::Result<Problem> fromConservativeCase(const casefile::Case& c, const toml::table& table,
                                                                const std::string& file) {
  const conservative::Inputs& in = c.conservative;
  // Must come before faithfulInputs, which copies the soil values without looking at the soil
  // model or the air-entry head.
  if (auto taken = faithfulRefusal(in, table, file); !taken) return taken.error();
  Problem p;
  p.conservative = in;
  // A start given as a head takes precedence and is turned into a water content by the case's own
  // soil curve.
  const double theta = in.initialHead ? conservative::waterContent(in.soil, *in.initialHead) : in.thetaInitial;
  // Without this the conservative run would still carry the head besides the water content. in is
  // the untouched original, so the tests of in.initialHead below still tell how the case was
  // written.
  p.conservative.initialHead.reset();
  p.conservative.thetaInitial = theta;
  p.faithful = faithfulInputs(in, theta);
  if (const pc::Result<void> runnable = casefile::checkRunnable(p.faithful); !runnable) {
    const pc::Place& refused = *runnable.error().place;
    // The faithful check knows only thetaInitial. If that value was worked out from a head, the
    // refusal names initialHead, the key the user wrote.
    return at(table, file, refused.key == "thetaInitial" && in.initialHead ? "initialHead" : refused.key,
              "the faithful run cannot use it: " + refused.reason);
  }
  for (const char* key : kIgnoredKeys)
    if (table.contains(key)) {
      // Borrows the error only for its message, which is kept as a warning; the case goes on.
      p.warnings.push_back(at(table, file, key, "ignored: compare runs the faithful problem").message);
    }
  // Judged on the derived faithful inputs, so a start given as a head is covered by its water
  // content.
  for (const std::string& w : casefile::physicalWarnings(p.faithful)) p.warnings.push_back(w);
  return p;
}

}  // namespace

pc::Result<Problem> problemOf(const casefile::Case& c, const toml::table& table,
                                                     const std::string& file) {
  // The case's scheme decides which inputs are taken as they stand and which are derived.
  return c.scheme == model::Scheme::Faithful ? fromFaithfulCase(c, table, file) : fromConservativeCase(c, table, file);
}

pc::Result<Problem> readProblem(const std::string& path) {
  auto read = casefile::readInputText(path, 1, "a case file");
  if (!read) return read.error();
  auto parsed = casefile::parseToml(read.value(), path);
  if (!parsed) return parsed.error();
  // A reference into parsed, which has to stay alive while the later steps look up keys for their
  // messages.
  const toml::table& table = parsed.value();
  auto c = casefile::readCaseTable(table, path);
  if (!c) return c.error();
  // The case must first pass the checks for a run of its own scheme; what compare itself refuses
  // comes after that.
  if (auto run = casefile::checkRunIn(c.value(), table, path); !run) return run.error();
  return problemOf(c.value(), table, path);
}

conservative::Inputs conservativeRunInputs(const conservative::Inputs& base, double cellSize, double endTime) {
  // The fields overwritten below are the ones named in kIgnoredKeys. A field added here needs its
  // key there, or a user's value would be dropped without a warning.
  conservative::Inputs in = base;
  in.bottom = conservative::Bottom::WaterTable;
  in.zoneWeights = true;
  in.geometry = conservative::Geometry::Plane;
  in.thickness = 0.01;
  // With 0.01 m cells the section is 40 by 100, or 4000 cells; with 0.005 m cells it is 80 by 200,
  // or 16000.
  in.domainWidth = 0.40;
  in.domainDepth = 1.00;
  in.pitWidth = 0.20;
  // The same depth as kMaxPond, 30 cm: the deepest pond allowed just fills the pit.
  in.pitDepth = 0.30;
  in.cellSize = cellSize;
  in.endTime = endTime;
  // Intervals as long as the run ask for nothing before its end; the times to compare at are
  // handed to the run separately.
  in.outputInterval = endTime;
  in.fieldsInterval = endTime;
  return in;
}

std::vector<double> stepTimes(const results::RunRecord& faithful) {
  std::vector<double> t;
  t.reserve(faithful.steps.size());
  for (const results::StepRecord& s : faithful.steps) {
    const double e = static_cast<double>(s.elapsedSeconds);
    // Keeps a time only if it is above 0 and above the last one kept: steps at 0, 60, 60 and 120 s
    // give 60 and 120. The result is strictly rising.
    if (t.empty() ? e > 0 : e > t.back()) t.push_back(e);
  }
  return t;
}

pc::Result<std::vector<Row>> compareRows(const results::RunRecord& faithful, const conservative::Result& coarse,
                                         const conservative::Result& fine) {
  auto outputAt = [&](const conservative::Result& r, double t) -> const conservative::Output* {
    // A binary search, so the outputs must be in rising order of time.
    const auto it = std::lower_bound(r.outputs.begin(), r.outputs.end(), t,
                                     [](const conservative::Output& o, double v) { return o.time < v; });
    // Only an output at exactly t will do. The nearest one is not used in its place, since it
    // would compare volumes of different moments.
    return it != r.outputs.end() && it->time == t ? &*it : nullptr;
  };
  auto missing = [](const char* which, double t) {
    return pc::Error{std::string("the ") + which + " run has no output at " + casefile::realText(t) + " s"};
  };
  std::vector<Row> rows;
  rows.reserve(faithful.steps.size());
  // Gives one row for each faithful step, including steps that share a time, which stepTimes lists
  // once.
  for (const results::StepRecord& s : faithful.steps) {
    const double t = static_cast<double>(s.elapsedSeconds);
    Row row;
    row.elapsedSeconds = s.elapsedSeconds;
    row.faithful = s.volume;
    // stepTimes leaves out time 0, so no output is looked for there and the conservative columns
    // stay 0.
    if (t > 0) {
      // Both missing at one time: the fine run's is said.
      const conservative::Output* c = outputAt(coarse, t);
      const conservative::Output* f = outputAt(fine, t);
      if (!f) return missing("0.005 m", t);
      if (!c) return missing("0.01 m", t);
      row.storage = c->storageChange;
      row.storageFine = f->storageChange;
      row.pitInflowFine = f->pitInflow;
    }
    // Relative to the fine grid: a faithful 0.0021 against 0.0020 gives +5. A storage change of 0,
    // as at the start, leaves the percentage unset.
    if (row.storageFine != 0) row.differencePct = 100 * (row.faithful - row.storageFine) / row.storageFine;
    rows.push_back(row);
  }
  return rows;
}

std::string compareCsv(const std::vector<Row>& rows) {
  std::string t = "elapsed_s,faithful_m3,storage_m3,storage_fine_m3,pit_inflow_fine_m3,difference_pct\n";
  for (const Row& r : rows) {
    t += std::to_string(r.elapsedSeconds);
    // The order here must match the column names in the heading line.
    for (double v : {r.faithful, r.storage, r.storageFine, r.pitInflowFine}) {
      t += ',';
      t += casefile::realText(v);
    }
    // The comma is written even when no percentage follows, so each line has six fields: a row of
    // zeros at the start reads 0,0,0,0,0, with the last one empty.
    t += ',';
    if (r.differencePct) t += casefile::realText(*r.differencePct);
    t += '\n';
  }
  return t;
}

}  // namespace percola::compare
