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

// Every form of an input file's refusal: the parts not known are left out,
// and the error's message is always its place's text.
TEST(Result, PlacesOfRefusedInput) {
  struct Case {
    pc::Place place;
    const char* text;
  };
  const Case cases[] = {
      {{"a.toml", 3, 7, "pondDepth", "bad"}, "a.toml:3:7: key 'pondDepth': bad"},
      {{"a.toml", 3, 7, "", "bad"}, "a.toml:3:7: bad"},
      {{"a.toml", 3, 0, "", "bad"}, "a.toml:3: bad"},
      {{"a.toml", 3, 0, "k", "bad"}, "a.toml:3: key 'k': bad"},
      {{"a.toml", 0, 7, "", "bad"}, "a.toml: bad"},  // a column without its line says nothing
      {{"a.toml", 0, 0, "", "bad"}, "a.toml: bad"},
      {{"a.toml", 0, 0, "base", "bad"}, "a.toml: key 'base': bad"},
      {{"", 0, 0, "k", "bad"}, "key 'k': bad"},
      {{"", 0, 0, "", "bad"}, "bad"},
      {{"", 2, 5, "", "bad"}, ":2:5: bad"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::placeText(c.place), c.text);
    const pc::Error e = pc::inputError(c.place);
    EXPECT_EQ(e.message, c.text);
    EXPECT_EQ(e.kind, pc::ErrorKind::None);
    ASSERT_TRUE(e.place.has_value()) << c.text;
    EXPECT_EQ(e.place->file, c.place.file);
    EXPECT_EQ(e.place->line, c.place.line);
    EXPECT_EQ(e.place->column, c.place.column);
    EXPECT_EQ(e.place->key, c.place.key);
    EXPECT_EQ(e.place->reason, c.place.reason);
  }
}

// An error moved to another file's key keeps its kind and takes the new
// place's text whole.
TEST(Result, AnErrorPlacedElsewhere) {
  const pc::Error read = pc::inputError({"base.toml", 0, 0, "", "cannot read: gone"}, pc::ErrorKind::Missing);
  const pc::Error moved = pc::placedAt(read, {"sweep.toml", 2, 1, "base", "base case base.toml: cannot read: gone"});
  EXPECT_EQ(moved.message, "sweep.toml:2:1: key 'base': base case base.toml: cannot read: gone");
  EXPECT_EQ(moved.kind, pc::ErrorKind::Missing);
  ASSERT_TRUE(moved.place.has_value());
  EXPECT_EQ(moved.place->file, "sweep.toml");
  EXPECT_EQ(moved.place->line, 2);
  EXPECT_FALSE(pc::systemError(ENOENT, "x").place.has_value());
}

// The short "key: reason" of a refusal leaves the file and line out, and
// falls back to what is known.
TEST(Result, KeyedTextOfARefusal) {
  struct Case {
    pc::Error error;
    const char* text;
  };
  const Case cases[] = {
      {pc::inputError({"a.toml", 3, 7, "pondDepth", "must be 0 or more"}), "pondDepth: must be 0 or more"},
      {pc::inputError({"", 0, 0, "cellSize", "must divide pitDepth"}), "cellSize: must divide pitDepth"},
      {pc::inputError({"a.toml", 3, 0, "", "not a table"}), "not a table"},
      {pc::systemError(ENOENT, "a.toml"), "a.toml: No such file or directory"},
      {pc::Error("whole message"), "whole message"},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::keyedText(c.error), c.text) << c.text;
  // A layer's own code is 0 unless the layer sets it, and stays with the
  // failure when it is reported at another place.
  EXPECT_EQ(pc::inputError({"", 0, 0, "k", "r"}).detail, 0);
  pc::Error coded("x");
  coded.detail = 4;
  EXPECT_EQ(pc::placedAt(coded, {"", 0, 0, "k", "r"}).detail, 4);
}

}  // namespace
