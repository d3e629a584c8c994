// The volume line as the interactive program writes it after every step's
// report: on the console always, on the printer with print option 2.
#include "percola/results/printout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

namespace results = percola::results;

TEST(Printout, VolumeLine) {
  EXPECT_EQ(results::volumeLine(0.5), "EL VOLUMEN DE AGUA CONSUMIDO ES:         0.500000000000000\r\n\r\n");
  EXPECT_EQ(results::volumeLine(-1.25e-7), "EL VOLUMEN DE AGUA CONSUMIDO ES:        -0.000000125000000\r\n\r\n");
}

TEST(Printout, VolumeReportOnThePrinterWithOptionTwo) {
  auto s = std::make_unique<percola::Solver>();
  s->volumeConsumed = 3.5e-5;
  const std::string line = results::volumeLine(s->volumeConsumed);
  struct Case {
    int16_t option;
    bool printed;
  };
  for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}}) {
    std::string screen, printer;
    results::volumeReport(*s, c.option, [&](std::string_view t) { screen += t; }, [&](std::string_view t) { printer += t; });
    EXPECT_EQ(screen, line) << c.option;
    EXPECT_EQ(printer, c.printed ? line : "") << c.option;
  }
}

}  // namespace
