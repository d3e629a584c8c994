// The program run from start-up to the closing line, and what the solver
// reports to it.
#include <atomic>
#include <string>

#include "percola/app/app.h"
#include "percola/results/printout.h"
#include "platform/platform.h"

namespace percola::app {

// What the solver reports, into a: its steps, schedule line and notices.
percola::SolverHooks observerOf(App& a) {
  percola::SolverHooks h;
  h.reportStep = [&a](const percola::Solver& s) {
    reportStep(a, s);
    reportVolume(a, s);
  };
  h.screenText = [](std::string_view text) { pc::consoleWrite(text); };
  h.showDataError = [&a] { showDataError(a); };
  return h;
}

void startUp(App& a, const std::string& printerPath) {
  forms::initScreenUnit(a.unit);
  pc::printerOpen(printerPath);
  a.printOption = 0;
}

void runProgram(App& a, const std::string& screenFileName) {
  forms::openScreenFile(a.unit, a.screenFile, screenFileName);
  if (!sf::isOpen(a.screenFile)) {
    // The program cannot show a single screen: say which file and where.
    const int err = a.unit.screenStatus;
    pc::runtimeError(pc::rte::FileNotOpen, "cannot open the screen file " + screenFileName + ": " +
                                               pc::errorText(err) + pc::dataFileSearched(screenFileName, err));
  }
  enterData(a);
  percola::SolverHooks observer = observerOf(a);
  // The print question comes once the initial state is there: its grid
  // table is the first thing printed.
  observer.prepared = [&a](const percola::Solver&) { askPrinting(a); };
  // A step cap ends the run after that step, as if it were the last.
  std::atomic<bool> capReached{false};
  a.stepsSeen = 0;
  if (a.stepCap > 0) {
    observer.stop = &capReached;
    observer.reportStep = [&a, &capReached, report = observer.reportStep](const percola::Solver& s) {
      report(s);
      if (++a.stepsSeen >= a.stepCap) capReached = true;
    };
  }
  const percola::SolverInputs inputs = a.solver.inputs;
  const percola::RunResult result = percola::run(a.solver, inputs, observer);
  // The run's run-time error ends the program with the platform's report.
  if (result.failure) pc::runtimeError(result.failure->code, result.failure->message);
  finishRun(a);
}

void finishRun(App& a) {
  // The last result lines are shown before the screen is cleared, whatever
  // the rate at which the run showed the page.
  pc::present();
  pc::consoleClear();
  const std::string closing = percola::results::closingText();
  if (a.printOption == 2) {
    pc::printerWrite(closing);
    pc::printerClose();  // a failure to write it out is a run-time error
    pc::exitProgram(0);
  }
  // Nothing else was printed: a printer that cannot take the closing line
  // does not spoil a run whose results were on the screen.
  const std::string failed = pc::printerWriteLast(closing);
  if (failed.empty()) pc::exitProgram(0);
  pc::exitProgram(0, {}, "percola: " + failed + "; the closing line was not printed.\n");
}

}  // namespace percola::app
