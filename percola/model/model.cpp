#include "percola/model/model.h"

#include <chrono>
#include <memory>

namespace percola::model {

namespace {

// The faithful solver's hooks as the observer gave them, with the progress
// and the stop request chained on.
struct Chain {
  const Observer* observer = nullptr;
  const percola::SolverHooks* inner = nullptr;
  Result* result = nullptr;
};

Chain& chainOf(void* context) { return *static_cast<Chain*>(context); }

void chainedPrepared(void* c, const percola::Solver& s) {
  const Chain& ch = chainOf(c);
  if (ch.inner->prepared) ch.inner->prepared(ch.inner->context, s);
}
bool chainedStop(void* c) {
  const Chain& ch = chainOf(c);
  if (ch.observer->stop && ch.observer->stop->load()) return true;
  return ch.inner->stopRequested && ch.inner->stopRequested(ch.inner->context);
}
void chainedStep(void* c, const percola::Solver& s) {
  const Chain& ch = chainOf(c);
  ch.result->volumes.push_back({static_cast<double>(s.elapsedSeconds), s.volumeConsumed});
  if (ch.inner->reportStep) ch.inner->reportStep(ch.inner->context, s);
  if (ch.observer->progress) ch.observer->progress(s.stepNumber, s.totalSteps);
}
void chainedScreen(void* c, std::string_view t) {
  const Chain& ch = chainOf(c);
  if (ch.inner->screenText) ch.inner->screenText(ch.inner->context, t);
}
void chainedPrinter(void* c, std::string_view t) {
  const Chain& ch = chainOf(c);
  if (ch.inner->printerText) ch.inner->printerText(ch.inner->context, t);
}
int16_t chainedPrintOption(void* c) {
  const Chain& ch = chainOf(c);
  return ch.inner->printOption ? ch.inner->printOption(ch.inner->context) : 0;
}
void chainedDataError(void* c) {
  const Chain& ch = chainOf(c);
  if (ch.inner->showDataError) ch.inner->showDataError(ch.inner->context);
}

Result runFaithful(const percola::SolverInputs& in, const Observer& observer) {
  Result r;
  r.scheme = Scheme::Faithful;
  std::unique_ptr<percola::Solver> own;
  percola::Solver* solver = observer.faithfulSolver;
  if (!solver) {
    own = std::make_unique<percola::Solver>();
    solver = own.get();
  }
  Chain chain{&observer, &observer.faithfulHooks, &r};
  percola::SolverHooks hooks;
  hooks.context = &chain;
  hooks.prepared = chainedPrepared;
  hooks.stopRequested = chainedStop;
  hooks.reportStep = chainedStep;
  hooks.screenText = chainedScreen;
  hooks.printerText = chainedPrinter;
  hooks.printOption = chainedPrintOption;
  hooks.showDataError = chainedDataError;
  // runtimeError stays null: run() returns the failure instead.
  const auto start = std::chrono::steady_clock::now();
  r.faithful = percola::run(*solver, in, hooks);
  r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.periodSteps = solver->periodSteps;
  r.stopped = r.faithful.stopped;
  if (r.faithful.failure)
    r.error = RunError{r.faithful.failure->code, r.faithful.failure->message, r.faithful.failure->step,
                       static_cast<double>(r.faithful.elapsedSeconds), -1, -1};
  return r;
}

Result runConservative(const conservative::Inputs& in, const std::vector<double>& times, const Observer& observer) {
  Result r;
  r.scheme = Scheme::Conservative;
  conservative::Observer o;
  o.stop = observer.stop;
  o.output = observer.output;
  if (observer.progress) o.step = [&observer](double t, double end) { observer.progress(t, end); };
  const auto start = std::chrono::steady_clock::now();
  r.conservative = conservative::run(in, times.empty() ? outputTimes(in) : times, fieldTimes(in), o);
  r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.stopped = r.conservative.stopped;
  for (const conservative::Output& out : r.conservative.outputs) r.volumes.push_back({out.time, out.pitInflow});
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
