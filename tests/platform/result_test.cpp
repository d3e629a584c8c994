// The result type above the platform, and the kinds of the system's error
// numbers that callers decide on.
#include "platform/result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

TEST(Result, HoldsAValueOrAnError) {
  pc::Result<int> good = 7;
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value(), 7);
  pc::Result<int> bad = pc::systemError(ENOENT, "cannot read X");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, pc::ErrorKind::Missing);
  EXPECT_EQ(bad.error().message, "cannot read X: No such file or directory");

  pc::Result<void> done;
  EXPECT_TRUE(done.ok());
  pc::Result<void> failed = pc::Error{"no"};
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "no");
  EXPECT_EQ(failed.error().kind, pc::ErrorKind::None);  // not the system's
}

TEST(Result, ErrorKindsOfTheSystemsNumbers) {
  struct Case {
    int code;
    pc::ErrorKind kind;
  };
  const Case cases[] = {
      {0, pc::ErrorKind::None},           {ENOENT, pc::ErrorKind::Missing},
      {ENOTDIR, pc::ErrorKind::FolderMissing}, {EISDIR, pc::ErrorKind::IsFolder},
      {ENODEV, pc::ErrorKind::NoDevice},  {ENXIO, pc::ErrorKind::NoReader},
      {EACCES, pc::ErrorKind::NoAccess},  {EPERM, pc::ErrorKind::NoAccess},
      {EROFS, pc::ErrorKind::NoAccess},   {ETXTBSY, pc::ErrorKind::NoAccess},
      {ENOSPC, pc::ErrorKind::DiskFull},  {EFBIG, pc::ErrorKind::DiskFull},
      {EDQUOT, pc::ErrorKind::DiskFull},  {EIO, pc::ErrorKind::InputOutput},
      {EBADF, pc::ErrorKind::NotOpen},    {ENODATA, pc::ErrorKind::NoData},
      {EINVAL, pc::ErrorKind::Invalid},   {ENOTSUP, pc::ErrorKind::NotRegular},
      {EMFILE, pc::ErrorKind::Other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::errorKind(c.code), c.kind) << c.code;
    // A kind's code is of that kind.
    if (c.kind != pc::ErrorKind::Other) {
      EXPECT_EQ(pc::errorKind(pc::errorCode(c.kind)), c.kind) << c.code;
    }
  }
  EXPECT_EQ(pc::errorText(EISDIR), std::strerror(EISDIR));
  EXPECT_EQ(pc::errorText(pc::ErrorKind::IsFolder), std::strerror(EISDIR));
  EXPECT_EQ(pc::errorText(pc::ErrorKind::None), "");
  const pc::Error found = pc::systemError(pc::ErrorKind::NoDevice, "cannot read /dev/x");
  EXPECT_EQ(found.message, std::string("cannot read /dev/x: ") + std::strerror(ENODEV));
  EXPECT_EQ(found.kind, pc::ErrorKind::NoDevice);
}

// A netCDF write names the system's reason only for a failure of the disk
// itself, never for a number left over from a call that did not matter.
TEST(Result, DiskFailuresAreTheDisksOwn) {
  for (const int code : {ENOSPC, EDQUOT, EIO, EFBIG, EROFS}) EXPECT_TRUE(pc::isDiskFailure(code)) << code;
  for (const int code : {0, ENOENT, EACCES, EPERM, EINVAL, ENOTSUP, EAGAIN}) EXPECT_FALSE(pc::isDiskFailure(code)) << code;
}

}  // namespace
