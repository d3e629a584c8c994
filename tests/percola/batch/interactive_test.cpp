// A batch run gives the interactive program's printer output byte for byte
// (print option 2, the same inputs typed into the forms), and volumes.csv
// holds the volumes that output prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include "percola/batch/run.h"
#include "percola/case/case.h"
#include "percola/results/tables.h"
#include "tests/percola/app/app_fixture.h"

namespace {

using namespace afx;

struct Typed {
  int field;         // 1-based on its form
  const char* text;
};

struct InteractiveCase {
  const char* name;
  std::vector<Typed> first, second;
  int runtimeError;  // the code the run ends with, 0 for none
};

std::vector<int> formKeys(const std::vector<Typed>& typed, int fields) {
  std::vector<int> keys;
  for (int f = 1; f <= fields; ++f) {
    for (const Typed& t : typed)
      if (t.field == f) {
        keys.push_back(-pc::scan::CtrlHome);
        keys.push_back(CtrlY);
        for (const char* c = t.text; *c; ++c) keys.push_back(*c);
      }
    keys.push_back(Down);  // the last Down wraps to field 1, where the next form starts
  }
  keys.push_back(F3);
  return keys;
}

void push(const std::vector<int>& keys) {
  for (int k : keys) script({k});
}

// The volume lines of a printout.
std::vector<std::string> volumeLines(const std::string& printed) {
  std::vector<std::string> v;
  const std::string mark = "EL VOLUMEN DE AGUA CONSUMIDO ES: ";
  for (size_t p = printed.find(mark); p != std::string::npos; p = printed.find(mark, p + 1))
    v.push_back(printed.substr(p + mark.size(), printed.find("\r\n", p) - p - mark.size()));
  return v;
}

struct BatchEqualsInteractive : AppTest {};

TEST_F(BatchEqualsInteractive, PrinterBytesAndVolumes) {
  const InteractiveCase cases[] = {
      {"the defaults", {}, {}, 0},
      {"pond depth 5: notices late in the run", {{13, "5"}}, {}, 0},
      {"dry soil: notices before the first step", {{1, "0.01"}}, {}, 0},
      {"steps ending two periods, other soil",
       {{4, "0.00001"}, {10, "0.75"}},
       {{1, "30"}, {2, "3"}, {5, "40"}, {6, "0"}, {8, "20"}},
       0},
      {"a run-time error in step 9", {{4, "1"}}, {}, 205},
      // Values a case file refuses: the interactive program runs them into
      // their run-time errors, as it always did.
      {"spacing 0: a division by zero in step 1", {{7, "0"}}, {}, 200},
      {"time step 0: a division by zero in the schedule", {}, {{3, "0"}}, 200},
  };
  for (const InteractiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The same inputs as a batch run first: it tells how many notices
    // will wait for Enter, and when.
    pc::headless::start(3);
    percola::app::startUp(a, printerPath);
    push(formKeys(c.first, 13));
    push(formKeys(c.second, 8));
    percola::app::enterData(a);
    const percola::SolverInputs inputs = a.solver.inputs;
    // The typed values reached the inputs.
    const std::vector<std::string>& names = percola::casefile::scalarInputNames();
    for (const Typed& t : c.first) EXPECT_EQ(percola::casefile::getInput(inputs, names[t.field - 1]), std::atof(t.text));
    for (const Typed& t : c.second) {
      const std::string name = (t.field % 2 ? "periodStep" : "periodMinutes") + std::to_string((t.field + 1) / 2);
      EXPECT_EQ(percola::casefile::getInput(inputs, name), std::atof(t.text)) << name;
    }
    const percola::results::RunRecord r = percola::batch::recordRun(inputs);
    size_t before = 0, after = 0;
    for (int32_t step : r.dataErrors) ++(step == 0 ? before : after);

    pc::headless::start(3);
    std::filesystem::remove(printerPath);  // a new printout, not one after the last case's
    pc::printerOpen(printerPath);
    percola::app::startUp(a, printerPath);
    push(formKeys(c.first, 13));
    push(formKeys(c.second, 8));
    pc::headless::keys(std::string(before, '\r'));
    push({Enter, '2'});
    pc::headless::keys(std::string(after, '\r'));
    int code = 0;
    try {
      EXPECT_EQ(exitStatusOf([&] { percola::app::runProgram(a, dir + "/PERCOLA.MEN"); }), 0);
    } catch (const pc::RuntimeError& e) {
      code = e.code;
    }
    if (pc::printerIsOpen()) pc::printerClose();
    EXPECT_EQ(code, c.runtimeError);
    EXPECT_EQ(pc::headless::keysLeft(), 0u);
    ASSERT_EQ(r.failure.has_value(), c.runtimeError != 0);
    if (r.failure) {
      EXPECT_EQ(r.failure->code, c.runtimeError);
    }

    const std::string printed = readFile(printerPath);
    ASSERT_GT(printed.size(), 1000u);
    EXPECT_TRUE(printed == r.printer) << "interactive " << printed.size() << " bytes, batch " << r.printer.size();

    // volumes.csv: each row's volume, read back, prints as the volume line.
    const std::vector<std::string> lines = volumeLines(printed);
    std::istringstream csv(percola::results::volumesCsv(r));
    std::string row;
    std::getline(csv, row);
    size_t k = 0;
    while (std::getline(csv, row)) {
      ASSERT_LT(k, lines.size());
      std::vector<std::string> cols;
      std::stringstream cells(row);
      for (std::string cell; std::getline(cells, cell, ',');) cols.push_back(cell);
      ASSERT_EQ(cols.size(), 5u) << row;
      EXPECT_EQ(cols[0], std::to_string(k + 1));
      const double v = std::strtod(cols[3].c_str(), nullptr);
      EXPECT_EQ(v, r.steps[k].volume) << row;
      char text[64];
      std::snprintf(text, sizeof text, "%25.15f", v);
      EXPECT_EQ(text, lines[k]) << "step " << k + 1;
      ++k;
    }
    EXPECT_EQ(k, lines.size());
    EXPECT_EQ(k, r.steps.size());
  }
}

}  // namespace
