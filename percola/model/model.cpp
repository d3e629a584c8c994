/*
 * Runs a simulation by the scheme its inputs belong to and returns one Result for both. run()
 * looks at which alternative the variant holds and hands over to runFaithful or runConservative.
 * Each times its solver, keeps the scheme's full result and copies the stop flag, volumes and any
 * failure into the common fields.
 */
#include "percola/model/model.h"

#include <chrono>
#include <memory>

namespace percola::model {

namespace {

Result runFaithful(const percola::SolverInputs& in, const Observer& observer) {
  Result r;
  r.scheme = Scheme::Faithful;
  std::unique_ptr<percola::Solver> own;
  percola::Solver* solver = observer.faithfulSolver;
  if (!solver) {
    // own keeps a solver made here alive to the end of the function, as periodSteps is read from
    // it after the run. A solver from the observer stays with the caller.
    own = std::make_unique<percola::Solver>();
    solver = own.get();
  }
  const auto start = std::chrono::steady_clock::now();
  r.faithful = percola::run(*solver, in, observer);
  r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.periodSteps = solver->periodSteps;
  r.stopped = r.faithful.stopped;
  r.volumes = r.faithful.volumes;
  if (r.faithful.failure)
    r.error = RunError{r.faithful.failure->code, r.faithful.failure->message, r.faithful.failure->step,
                       static_cast<double>(r.faithful.elapsedSeconds), -1, -1};
  return r;
}

Result runConservative(const conservative::Inputs& in, const std::vector<double>& times, const Observer& observer) {
  Result r;
  r.scheme = Scheme::Conservative;
  // Only these three members reach the conservative scheme; the observer's other hooks are not
  // called from here.
  const conservative::Observer o{observer.stop, observer.output, observer.progress};
  const auto start = std::chrono::steady_clock::now();
  // An empty list means the times that follow from outputInterval and endTime.
  r.conservative = conservative::run(in, times.empty() ? outputTimes(in) : times, fieldTimes(in), o);
  r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.stopped = r.conservative.stopped;
  for (const conservative::Output& out : r.conservative.outputs) r.volumes.push_back({out.time, out.pitInflow});
  // Code and step stay 0 here, while the cell is filled in; a faithful failure does the reverse
  // and gives -1 for the cell.
  if (const auto& f = r.conservative.failure)
    r.error = RunError{0, f->message, 0, f->time, f->cellColumn, f->cellRow};
  return r;
}

}  // namespace

std::string_view schemeName(Scheme s) { return s == Scheme::Faithful ? "faithful" : "conservative"; }

std::optional<Scheme> schemeNamed(std::string_view name) {
  if (name == "faithful") return Scheme::Faithful;
  if (name == "conservative") return Scheme::Conservative;
  return std::nullopt;
}

Scheme schemeOf(const Inputs& in) {
  return std::holds_alternative<percola::SolverInputs>(in) ? Scheme::Faithful : Scheme::Conservative;
}

std::vector<double> outputTimes(const conservative::Inputs& in) {
  return conservative::intervalTimes(in.outputInterval, in.endTime);
}

std::vector<double> fieldTimes(const conservative::Inputs& in) {
  return conservative::intervalTimes(in.fieldsInterval, in.endTime);
}

Result run(const Inputs& in, const std::vector<double>& times, const Observer& observer) {
  if (const auto* f = std::get_if<percola::SolverInputs>(&in)) return runFaithful(*f, observer);
  return runConservative(std::get<conservative::Inputs>(in), times, observer);
}

}  // namespace percola::model
