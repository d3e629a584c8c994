/*
 * Renders a finished fit as two CSV tables, a case file, a plot and a JSON summary. The text
 * builders return strings and touch no disk; drawFitPlot draws into a temporary file while holding
 * the plot mutex, since PLplot keeps its drawing state globally. writeFitOutputs prepares all five
 * files before it commits them as a set, and abandons them all if any step before the commit
 * fails. The outcome must hold an estimate for each estimated input and a fitted and an initial
 * volume for each reading, as the builders index them together; fitStartsCsvText alone copes with
 * starts that produced no curve.
 */
#include "percola/fit/outputs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>
#include <plplot/plplot.h>

#include "percola/case/case.h"
#include "percola/case/number.h"
#include "percola/results/plots.h"
#include "percola/results/png_page.h"
#include "platform/atomic_file.h"
#include "platform/platform.h"

namespace percola::fit {

namespace {

// JSON has no NaN or infinity, so a non-finite value is written as null just like a missing one.
nlohmann::json optionalNumber(const std::optional<double>& v) {
  if (v && std::isfinite(*v)) return *v;
  return nullptr;
}

}  // namespace

std::string fitJsonText(const FitSetup& setup, const StartsOutcome& starts) {
  const FitOutcome& outcome = starts.fit;
  const Verdict& verdict = starts.verdict;
  // ordered_json keeps the keys in the order they are added here; plain json would sort them.
  nlohmann::ordered_json j;
  j["names"] = nlohmann::json::array();
  nlohmann::ordered_json parameters = nlohmann::ordered_json::object();
  nlohmann::json correlation = nlohmann::json::array();
  for (std::size_t k = 0; k < setup.estimates.size(); ++k) {
    const std::string& name = setup.estimates[k].name;
    j["names"].push_back(name);
    nlohmann::ordered_json p;
    p["estimate"] = outcome.estimate[k];
    // The uncertainty may be shorter than the list of estimates. The key is written all the same,
    // with null, so a reader finds the same fields after every fit.
    p["stdError"] = k < outcome.uncertainty.stdError.size() ? optionalNumber(outcome.uncertainty.stdError[k])
                                                             : nlohmann::json(nullptr);
    parameters[name] = p;
    nlohmann::json row = nlohmann::json::array();
    for (std::size_t l = 0; l < setup.estimates.size(); ++l) {
      // Both indices are tested, so the matrix keeps its full size: three estimates without
      // correlations give three rows of three nulls.
      const bool have = k < outcome.uncertainty.correlation.size() && l < outcome.uncertainty.correlation[k].size();
      row.push_back(have ? optionalNumber(outcome.uncertainty.correlation[k][l]) : nlohmann::json(nullptr));
    }
    correlation.push_back(row);
  }
  j["parameters"] = parameters;
  j["correlation"] = correlation;
  j["rmse"] = std::isfinite(outcome.rmse) ? nlohmann::json(outcome.rmse) : nlohmann::json(nullptr);
  j["iterations"] = outcome.iterations;
  j["evaluations"] = outcome.evaluations;
  // The message leads and the termination follows in brackets, as in "message (termination)"; if
  // either is empty the other stands alone.
  j["termination"] = outcome.message.empty() ? outcome.termination
                                             : outcome.message + (outcome.termination.empty() ? "" : " (" + outcome.termination + ")");
  j["notIdentifiable"] = outcome.uncertainty.notIdentifiable;
  j["converged"] = verdict.converged;
  j["reason"] = verdict.converged ? nlohmann::json(nullptr) : nlohmann::json(verdict.reason);
  j["relativeRmse"] = std::isfinite(verdict.relativeRmse) ? nlohmann::json(verdict.relativeRmse) : nlohmann::json(nullptr);
  j["atBound"] = verdict.atBound;
  j["starts"] = starts.starts.size();
  return j.dump(2) + "\n";
}

std::string fitCsvText(const FitSetup& setup, const FitOutcome& outcome) {
  using casefile::realText;
  std::string text = "elapsed_s,measured,fitted,initial,residual\n";
  for (std::size_t i = 0; i < setup.data.seconds.size(); ++i) {
    // The residual is fitted minus measured, so it is positive where the model lies above the
    // data: 1.2 fitted against 1.0 measured gives 0.2.
    const double fitted = outcome.fittedVolume[i];
    text += realText(setup.data.seconds[i]) + "," + realText(setup.data.volume[i]) + "," + realText(fitted) + "," +
            realText(outcome.initialVolume[i]) + "," + realText(fitted - setup.data.volume[i]) + "\n";
  }
  return text;
}

namespace {

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text) {
  // Plain text passes through unchanged, without quotes.
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    // A quote inside a quoted field is doubled: a "b" c becomes "a ""b"" c".
    if (c == '"') quoted += '"';
    // Line breaks become blanks, which keeps each start on a single line of the table.
    quoted += c == '\n' || c == '\r' ? ' ' : c;
  }
  return quoted + "\"";
}

}  // namespace

std::string fitStartsCsvText(const FitSetup& setup, const StartsOutcome& starts) {
  using casefile::realText;
  // The header and the rows must list the same columns in the same order. With two estimates there
  // are nine: the number, two initial and two final values, cost, rmse, iterations and
  // termination. s.initial therefore needs one value per estimate.
  std::string text = "start";
  for (const Estimate& e : setup.estimates) text += ",initial_" + e.name;
  for (const Estimate& e : setup.estimates) text += ",final_" + e.name;
  text += ",cost,rmse,iterations,termination\n";
  for (const StartResult& s : starts.starts) {
    const FitOutcome& o = s.outcome;
    // A start without a fitted curve leaves its final values, cost and rmse empty instead of
    // showing numbers that no completed evaluation backs; its number, initial point and
    // termination are still listed.
    const bool fitted = !o.fittedVolume.empty();
    text += std::to_string(s.number);
    for (const double v : s.initial) text += "," + realText(v);
    for (std::size_t k = 0; k < setup.estimates.size(); ++k)
      text += "," + (fitted && k < o.estimate.size() ? realText(o.estimate[k]) : std::string());
    text += "," + (fitted && std::isfinite(o.cost) ? realText(o.cost) : std::string());
    text += "," + (fitted && std::isfinite(o.rmse) ? realText(o.rmse) : std::string());
    text += "," + std::to_string(o.iterations);
    const std::string why = o.message.empty() ? o.termination
                                              : o.message + (o.termination.empty() ? "" : " (" + o.termination + ")");
    text += "," + csvField(why) + "\n";
  }
  return text;
}

std::string fittedCaseText(const FitSetup& setup, const FitOutcome& outcome, const std::string& fitFile) {
  std::string heading = "The inputs fitted by percola fit to " + fitFile + ":";
  for (std::size_t k = 0; k < setup.estimates.size(); ++k)
    heading += "\n  " + setup.estimates[k].name + " = " + casefile::realText(outcome.estimate[k]);
  if (setup.scheme == model::Scheme::Conservative) {
    // As the fit ran it: its fixed steps and its end at the last reading.
    conservative::Inputs inputs;
    applyEstimates(setup, outcome.estimate, inputs);
    // maxTimeStep gives the step length because fixedStepInputs made the smallest and largest step
    // equal.
    heading += "\n(run at fixed steps of " + casefile::realText(inputs.maxTimeStep) + " s to " +
               casefile::realText(inputs.endTime) + " s, as the fit ran it)";
    return casefile::conservativeCaseFileText(inputs, heading);
  }
  SolverInputs inputs;
  applyEstimates(setup, outcome.estimate, inputs);
  return casefile::caseFileText(inputs, heading);
}

namespace {

// Needs at least one value, as it dereferences the extremes; the callers append a 0 first. The
// range is widened by 5 % on both sides: 0 to 2 becomes -0.1 to 2.1.
void limits(const std::vector<double>& values, double& low, double& high) {
  low = *std::min_element(values.begin(), values.end());
  high = *std::max_element(values.begin(), values.end());
  // PLplot refuses a window of no height, so a flat series is padded first. All zeros give -1 to
  // 1, then -1.1 to 1.1 with the margin; all fives give 4.5 to 5.5, then 4.45 to 5.55.
  if (high - low <= 0) {
    const double pad = high != 0 ? std::fabs(high) * 0.1 : 1.0;
    low -= pad;
    high += pad;
  }
  const double margin = (high - low) * 0.05;
  low -= margin;
  high += margin;
}

}  // namespace

std::pair<double, double> fitPlotVolumeRange(const FitSetup& setup, const FitOutcome& outcome) {
  // The data and the fitted curve set the scale; PLplot clips the initial
  // curve to it, so a start far off cannot flatten the rest.
  std::vector<double> all = setup.data.volume;
  all.insert(all.end(), outcome.fittedVolume.begin(), outcome.fittedVolume.end());
  // Keeps the origin, where both curves begin, inside the panel.
  all.push_back(0);
  double low, high;
  limits(all, low, high);
  return {low, high};
}

namespace {

// What fit.png shows: the readings, the curves from (0, 0), where the
// model starts, and the residuals, with the scales of both panels.
struct FitSeries {
  // One entry per reading, while the curve vectors below have one more, their leading 0. The two
  // groups must not be plotted against each other's minutes.
  std::vector<double> minutes, measured, residual;
  std::vector<double> curveMinutes{0}, fittedCurve{0}, initialCurve{0};
  double xLow = 0, xHigh = 0, yLow = 0, yHigh = 0, rLow = 0, rHigh = 0;
};

FitSeries fitSeries(const FitSetup& setup, const FitOutcome& outcome) {
  const std::size_t n = setup.data.seconds.size();
  FitSeries f;
  f.minutes.resize(n);
  f.measured.resize(n);
  f.residual.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The data stay in seconds; minutes are used for the plot's axis alone.
    f.minutes[i] = setup.data.seconds[i] / 60.0;
    f.measured[i] = setup.data.volume[i];
    f.residual[i] = outcome.fittedVolume[i] - f.measured[i];
  }
  f.curveMinutes.insert(f.curveMinutes.end(), f.minutes.begin(), f.minutes.end());
  f.fittedCurve.insert(f.fittedCurve.end(), outcome.fittedVolume.begin(), outcome.fittedVolume.end());
  f.initialCurve.insert(f.initialCurve.end(), outcome.initialVolume.begin(), outcome.initialVolume.end());
  // Needs at least one reading, which drawFitPlot checks beforehand. The 3 % keeps the last point
  // off the frame: 60 minutes give an axis to 61.8.
  f.xHigh = f.minutes.back() * 1.03;
  std::tie(f.yLow, f.yHigh) = fitPlotVolumeRange(setup, outcome);
  std::vector<double> residualRange = f.residual;
  // Brings the zero line into the lower panel even when all residuals have the same sign.
  residualRange.push_back(0);
  limits(residualRange, f.rLow, f.rHigh);
  return f;
}

// The legend, top left of the curves' panel.
void drawLegend() {
  // The arrays run in parallel, one index per legend entry. Colours, line styles and widths repeat
  // what drawCurves sets, so a change there has to be made here too.
  const char* texts[] = {"measured", "fitted", "initial"};
  // Chooses a symbol or a line for each entry; the attributes of the kind not chosen are fillers.
  // No entry asks for a colour box, hence the zeros in the box arrays.
  PLINT opts[] = {PL_LEGEND_SYMBOL, PL_LEGEND_LINE, PL_LEGEND_LINE};
  PLINT textColors[] = {15, 15, 15};
  PLINT lineColors[] = {15, 1, 9};
  PLINT lineStyles[] = {1, 1, 2};
  PLFLT lineWidths[] = {1, 2, 1};
  PLINT symbolColors[] = {15, 15, 15};
  PLFLT symbolScales[] = {1.5, 1, 1};
  PLINT symbolNumbers[] = {1, 1, 1};
  const char* symbols[] = {"#(229)", "", ""};
  PLINT boxColors[] = {0, 0, 0}, boxPatterns[] = {0, 0, 0};
  PLFLT boxScales[] = {0, 0, 0}, boxLineWidths[] = {0, 0, 0};
  PLFLT legendWidth = 0, legendHeight = 0;
  pllegend(&legendWidth, &legendHeight, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX, PL_POSITION_LEFT | PL_POSITION_TOP | PL_POSITION_INSIDE,
           0.02, 0.02, 0.1, 0, 15, 1, 0, 0, 3, opts, 1.0, 1.0, 2.0, 0.0, textColors, texts, boxColors, boxPatterns,
           boxScales, boxLineWidths, lineColors, lineStyles, lineWidths, symbolColors, symbolScales, symbolNumbers,
           symbols);
}

// The upper panel: the initial curve dashed blue, the fitted one red, the
// readings as points, titled with the verdict.
void drawCurves(const FitSeries& f, const Verdict& verdict) {
  // Fractions of the page. drawResiduals uses the same 0.12 to 0.95 across and the same time
  // limits, so a residual stands directly below its reading.
  plvpor(0.12, 0.95, 0.42, 0.92);
  plwind(f.xLow, f.xHigh, f.yLow, f.yHigh);
  plcol0(15);
  // Frame, ticks and numbers on both axes, with the vertical axis's numbers upright; the zeros let
  // PLplot choose the tick spacing.
  plbox("bcnst", 0, 0, "bcnstv", 0, 0);
  char title[160];
  // relativeRmse is a fraction, shown in percent: 0.0312 prints as "3.12 %". A non-finite one is
  // left out of the title.
  if (std::isfinite(verdict.relativeRmse))
    std::snprintf(title, sizeof title, "Fitted infiltration curve: relative rmse %.3g %%, %s", verdict.relativeRmse * 100,
                  verdict.converged ? "converged" : "not converged");
  else
    std::snprintf(title, sizeof title, "Fitted infiltration curve: %s", verdict.converged ? "converged" : "not converged");
  // #u and #d move up and back down, which makes the 3 a superscript. The time label is left to
  // the lower panel.
  pllab("", "cumulative volume (m#u3#d)", title);
  plcol0(9);  // blue: initial, dashed
  pllsty(2);
  plline(static_cast<PLINT>(f.curveMinutes.size()), f.curveMinutes.data(), f.initialCurve.data());
  // Line style and width persist in PLplot between calls, so each is set back to 1 before the next
  // item is drawn.
  pllsty(1);
  plcol0(1);  // red: fitted
  plwidth(2);
  plline(static_cast<PLINT>(f.curveMinutes.size()), f.curveMinutes.data(), f.fittedCurve.data());
  plwidth(1);
  plcol0(15);
  // Drawn after the curves, so that the points lie on top of them.
  plpoin(static_cast<PLINT>(f.minutes.size()), f.minutes.data(), f.measured.data(), 17);
  drawLegend();
}

// The lower panel: the residuals about a dotted zero line.
void drawResiduals(const FitSeries& f) {
  plvpor(0.12, 0.95, 0.10, 0.30);
  plwind(f.xLow, f.xHigh, f.rLow, f.rHigh);
  plcol0(15);
  plbox("bcnst", 0, 0, "bcnstv", 0, 0);
  pllab("elapsed time (min)", "residual (m#u3#d)", "");
  // Two points are enough for a line across the whole width of the panel.
  const double zeroX[] = {f.xLow, f.xHigh}, zeroY[] = {0, 0};
  pllsty(3);
  plline(2, zeroX, zeroY);
  pllsty(1);
  plcol0(1);
  plpoin(static_cast<PLINT>(f.minutes.size()), f.minutes.data(), f.residual.data(), 17);
}

// Draws fit.png into file's temporary file, whole.
pc::Result<void> drawFitPlot(pc::AtomicFile& file, const std::string& path, const FitSetup& setup, const FitOutcome& outcome,
                        const Verdict& verdict) {
  const std::size_t n = setup.data.seconds.size();
  // Guards the indexing in fitSeries and its use of the last reading. A failed fit without curves
  // ends here, before a temporary file is begun.
  if (n == 0 || outcome.fittedVolume.size() != n || outcome.initialVolume.size() != n) return pc::Error{"nothing to plot"};
  const FitSeries series = fitSeries(setup, outcome);
  // Held until the function returns, so that no other plot taking this mutex can change PLplot's
  // state midway. The series is computed beforehand to keep the lock short.
  const std::lock_guard<std::mutex> lock(results::plotMutex());
  // From here on a temporary file may exist. This function does not remove it on failure; the
  // caller has to abandon it.
  if (int err = pc::atomicBeginOutput(file, path)) return pc::writeError(path, err);
  if (pc::Result<void> chosen = results::choosePngPage(1000, 750); !chosen)
    return pc::Error{"cannot draw " + path + ": " + chosen.error().message};
  // The background is set before the page is opened, so that the page starts out white.
  plscolbg(255, 255, 255);
  if (pc::Result<void> opened = results::openPngPage(); !opened)
    return pc::Error{"cannot draw " + path + ": " + opened.error().message};
  plfont(1);
  // Colour 15 is white by default in PLplot and would vanish on this background; as black it
  // serves for frames, text and readings.
  plscol0(15, 0, 0, 0);
  pladv(0);
  drawCurves(series, verdict);
  drawResiduals(series);
  const pc::Result<std::string> png = results::finishPngPage();
  if (!png) return pc::Error{"cannot draw " + path + ": " + png.error().message};
  // The bytes go into the temporary file; the file at path is replaced when the caller commits.
  return results::writePlotFile(file.path, png.value(), path);
}

}  // namespace

pc::Result<void> writeFitPlot(const std::string& path, const FitSetup& setup, const FitOutcome& outcome,
                              const Verdict& verdict) {
  pc::AtomicFile file;
  if (pc::Result<void> drawn = drawFitPlot(file, path, setup, outcome, verdict); !drawn) {
    // Also reached when drawing failed before the temporary file was begun; file is then still in
    // its default state.
    pc::atomicAbandon(file);
    return drawn;
  }
  if (int err = pc::atomicCommit(file)) return pc::writeError(path, err);
  return {};
}

pc::Result<void> writeFitOutputs(const std::string& dir, const FitSetup& setup, const StartsOutcome& starts,
                                 const std::string& fitFile) {
  const FitOutcome& outcome = starts.fit;
  // Comes first because the temporary files are begun for paths inside this folder. The error
  // keeps its kind as well as its text.
  if (const int err = pc::makeFolders(dir))
    return pc::Error{"cannot make the folder " + dir + ": " + pc::errorText(err), pc::errorKind(err)};
  struct Text {
    const char* name;
    std::string bytes;
  };
  // fit.json, the set's marker, goes last: a fit cut short midway has none
  // (atomicCommitSet). Nothing is replaced unless every file was made.
  const Text texts[] = {{"fit.csv", fitCsvText(setup, outcome)},
                        {"fit_starts.csv", fitStartsCsvText(setup, starts)},
                        {"fitted.toml", fittedCaseText(setup, outcome, fitFile)},
                        {"fit.json", fitJsonText(setup, starts)}};
  // Slots 0 to 2 take the first three texts, slot 3 the plot and slot 4 fit.json. The order
  // matters, since the set is committed from this array.
  std::vector<pc::AtomicFile> files(5);
  auto abandonAll = [&files] {
    for (pc::AtomicFile& f : files) pc::atomicAbandon(f);
  };
  // Stops short of texts[3], fit.json, which goes into slot 4 after the plot.
  for (size_t k = 0; k < 3; ++k) {
    const std::string path = pc::joinPath(dir, texts[k].name);
    int err = pc::atomicBeginOutput(files[k], path);
    // Skipped when the file could not be begun, so err holds the first failure and one test covers
    // both calls.
    if (!err) err = pc::atomicWrite(files[k], texts[k].bytes);
    if (err) {
      abandonAll();
      return pc::writeError(path, err);
    }
  }
  if (pc::Result<void> drawn = drawFitPlot(files[3], pc::joinPath(dir, "fit.png"), setup, outcome, starts.verdict);
      !drawn) {
    abandonAll();
    return drawn;
  }
  {
    const std::string path = pc::joinPath(dir, texts[3].name);
    int err = pc::atomicBeginOutput(files[4], path);
    if (!err) err = pc::atomicWrite(files[4], texts[3].bytes);
    if (err) {
      abandonAll();
      return pc::writeError(path, err);
    }
  }
  // Receives the index of the file that could not be put in place, so that the message names that
  // file and not the folder.
  size_t failed = files.size();
  if (int err = pc::atomicCommitSet(files.data(), files.size(), &failed)) {
    // What went into place before the failure is not a whole fit: without
    // fit.json it says so.
    return pc::writeError(files[failed].target, err);
  }
  return {};
}

}  // namespace percola::fit
