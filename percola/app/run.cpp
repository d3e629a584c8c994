// The program run from start-up to the closing line, and the solver's hooks.
#include <cstring>
#include <string>

#include "percola/app/app.h"
#include "percola/results/printout.h"
#include "platform/platform.h"

namespace percola::app {

namespace {

App& of(void* context) { return *static_cast<App*>(context); }

void hookReportStep(void* context, const percola::Solver& s) { reportStep(of(context), s); }
void hookScreenText(void*, std::string_view text) { pc::consoleWrite(text); }
void hookPrinterText(void*, std::string_view text) { pc::printerWrite(text); }
int16_t hookPrintOption(void* context) { return of(context).printOption; }
void hookDataError(void* context) { showDataError(of(context)); }
void hookRuntimeError(void*, int code, std::string_view what) { pc::runtimeError(code, what); }
// The print question comes once the initial state is there: its grid table
// is the first thing printed.
void hookPrepared(void* context, const percola::Solver&) { askPrinting(of(context)); }
bool hookStepCap(void* context) {
  App& a = of(context);
  return ++a.stepsSeen >= a.stepCap;
}

}  // namespace

void connectSolver(App& a) {
  percola::SolverHooks& h = a.solver.hooks;
  h.context = &a;
  h.reportStep = hookReportStep;
  h.screenText = hookScreenText;
  h.printerText = hookPrinterText;
  h.printOption = hookPrintOption;
  h.showDataError = hookDataError;
  h.runtimeError = hookRuntimeError;
}

void startUp(App& a, const std::string& printerPath) {
  forms::initScreenUnit(a.unit);
  pc::printerOpen(printerPath);
  a.printOption = 0;
  connectSolver(a);
}

void runProgram(App& a, const std::string& screenFileName) {
  forms::openScreenFile(a.unit, a.screenFile, screenFileName);
  if (!sf::isOpen(a.screenFile)) {
    // The program cannot show a single screen: say which file and where.
    const int err = a.unit.screenStatus;
    pc::runtimeError(pc::rte::FileNotOpen, "cannot open the screen file " + screenFileName + ": " +
                                               std::strerror(err) + pc::dataFileSearched(screenFileName, err));
  }
  enterData(a);
  percola::SolverHooks observer = a.solver.hooks;
  observer.prepared = hookPrepared;
  a.stepsSeen = 0;
  if (a.stepCap > 0) observer.stopRequested = hookStepCap;
  const percola::SolverInputs inputs = a.solver.inputs;
  const percola::RunResult result = percola::run(a.solver, inputs, observer);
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
