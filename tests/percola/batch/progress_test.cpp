/*
 * Checks the exact text of progressText for a count, a total, seconds elapsed and a bar width.
 */
#include "percola/batch/progress.h"

#include <gtest/gtest.h>

TEST(ProgressText, BarCountsAndTimes) {
  using percola::batch::progressText;
  EXPECT_EQ(progressText(0, 178, 0, 10), "[----------]   0/178  0:00 elapsed, --:-- left");
  EXPECT_EQ(progressText(89, 178, 30, 10), "[#####-----]  89/178  0:30 elapsed, 0:30 left");
  EXPECT_EQ(progressText(178, 178, 61, 10), "[##########] 178/178  1:01 elapsed, 0:00 left");
  // One of 30000 in 2 s leaves 2 x 29999 = 59998 s, which is 16:39:58.
  EXPECT_EQ(progressText(1, 30000, 2, 4), "[----]     1/30000  0:02 elapsed, 16:39:58 left");
  EXPECT_EQ(progressText(0, 0, 0, 4), "[----] 0/0  0:00 elapsed, --:-- left");
}
