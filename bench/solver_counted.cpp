// Built with PERCOLA_SOLVER_COUNT_CALLS: runs the counting copy of the solver.
#include "bench/call_tally.h"
#include "percola/solver/solver.h"

namespace percola_bench {

CallTally tallyDefaultRun() {
  percola::Solver s;
  percola::transcendentalCounts = {};
  percola::prepareSolver(s);
  percola::runInfiltration(s);
  const percola::TranscendentalCounts& c = percola::transcendentalCounts;
  CallTally t;
  t.exp = c.exp;
  t.log = c.log;
  t.sqrt = c.sqrt;
  t.expArgs = c.expArgs;
  t.logArgs = c.logArgs;
  return t;
}

}  // namespace percola_bench
