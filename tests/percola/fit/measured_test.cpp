// The measured-data reader: the rows it takes and the lines it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "percola/fit/measured.h"

namespace percola::fit {
namespace {

TEST(MeasuredData, ReadsRowsPassingOverCommentsAndBlankLines) {
  // The text mixes CRLF and LF line ends, blanks around the comma, a plus sign and a last row
  // without a line end, and the three readings must come out the same.
  const auto r = parseMeasuredData(
      "# pit 3, 2024-05-02\n"
      "elapsed_s,volume_m3\r\n"
      "\n"
      "  # first reading\n"
      "30, 1.5e-6\r\n"
      "60,+3.25e-6\n"
      "90 , 4e-6",
      "m.csv");
  ASSERT_TRUE(r.ok()) << r.error().message;
  const auto& d = r.value();
  EXPECT_EQ(d.seconds, (std::vector<double>{30, 60, 90}));
  EXPECT_EQ(d.volume, (std::vector<double>{1.5e-6, 3.25e-6, 4e-6}));
  EXPECT_EQ(d.line, (std::vector<int>{5, 6, 7}));
}

TEST(MeasuredData, RefusesBadFilesWithTheirLine) {
  // The \0 ends at the e, which is no octal digit, so a NUL stands inside the number. An array
  // keeps its full length for sizeof; a plain C string would stop at "30,1", which reads as a good
  // row.
  static const char kBinary[] = "elapsed_s,volume_m3\n30,1\0e-6\n";
  struct Case {
    const char* what;
    std::string text;
    int line;
    // Only a part of the reason has to match, so the wording around it may change.
    const char* message;
  };
  const Case cases[] = {
      {"empty", "", 0, "empty"},
      {"comments only", "# nothing\n\n", 0, "empty"},
      {"header only", "elapsed_s,volume_m3\n", 0, "no data rows"},
      {"wrong header", "time,volume\n30,1e-6\n", 1, "header 'elapsed_s,volume_m3'"},
      {"header missing", "30,1e-6\n60,2e-6\n", 1, "header"},
      {"non-numeric time", "elapsed_s,volume_m3\n30,1e-6\nsixty,2e-6\n", 3, "elapsed_s is not a number: 'sixty'"},
      {"non-numeric volume", "elapsed_s,volume_m3\n30,1e-6\n60,2e-6x\n", 3, "volume_m3 is not a number: '2e-6x'"},
      {"empty field", "elapsed_s,volume_m3\n30,\n", 2, "volume_m3 is not a number"},
      {"not finite", "elapsed_s,volume_m3\n30,nan\n", 2, "volume_m3 is not a number"},
      {"infinite time", "elapsed_s,volume_m3\ninf,1e-6\n", 2, "elapsed_s is not a number"},
      {"one field", "elapsed_s,volume_m3\n30\n", 2, "two numbers"},
      {"three fields", "elapsed_s,volume_m3\n30,1e-6,7\n", 2, "two numbers"},
      {"decreasing times", "elapsed_s,volume_m3\n30,1e-6\n90,2e-6\n60,3e-6\n", 4, "increase strictly: '60' follows line 3"},
      {"repeated time", "elapsed_s,volume_m3\n30,1e-6\n30,2e-6\n", 3, "increase strictly"},
      {"negative time", "elapsed_s,volume_m3\n-30,1e-6\n", 2, "negative"},
      {"binary", std::string(kBinary, sizeof kBinary - 1), 2, "NUL"},
  };
  for (const Case& c : cases) {
    const auto r = parseMeasuredData(c.text, "m.csv");
    ASSERT_FALSE(r.ok()) << c.what;
    const pc::Place& e = r.error().place.value();
    EXPECT_EQ(e.file, "m.csv") << c.what;
    EXPECT_EQ(e.line, c.line) << c.what;
    EXPECT_NE(e.reason.find(c.message), std::string::npos) << c.what << ": " << e.reason;
  }
}

TEST(MeasuredData, FilesThatCannotBeRead) {
  const auto missing = readMeasuredData("/nonexistent/measured.csv");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().place.value().reason.find("cannot read"), std::string::npos);
  // This path exists, so it is a different failure from the missing file; the text looked for is
  // the system's own message for reading a directory.
  const auto folder = readMeasuredData(std::filesystem::temp_directory_path().string());
  ASSERT_FALSE(folder.ok());
  EXPECT_NE(folder.error().place.value().reason.find("Is a directory"), std::string::npos);
}

}  // namespace
}  // namespace percola::fit
