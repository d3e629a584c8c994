// How work above the platform reports failure: a value, or an Error with its
// message and, when the system failed, the kind of failure. The system's
// error numbers stay inside the platform: a caller that gets one from a
// platform call asks what kind of failure it is (errorKind) and for its
// words (errorText, systemError), and hands it back to the platform as it
// got it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace pc {

// What a system error number means to a caller.
enum class ErrorKind {
  None,            // 0
  Missing,         // nothing of that name
  FolderMissing,   // a name on the way is not a folder
  IsFolder,        // a folder where a file was wanted
  NoDevice,        // a device that is no file (ENODEV)
  NoReader,        // a device or FIFO with nothing behind it (ENXIO)
  NoAccess,        // permission, a read-only file system, a busy program file
  DiskFull,        // no space, a file too large, the quota
  InputOutput,     // the device failed
  NotOpen,         // a handle that is not open
  NoData,          // nothing there to read
  Invalid,         // an argument out of its range
  NotRegular,      // a link, FIFO, device or folder where only a regular file will do
  Other,
};

// Where in an input file (a case, sweep or fit file, a measured curve) a
// refused value stands, and why it is refused.
struct Place {
  std::string file;          // empty: not known
  int line = 0, column = 0;  // 0: not known
  std::string key;           // the refused key; empty: none
  std::string reason;        // what is wrong, without the place
};

struct Error {
  Error() = default;
  Error(std::string message, ErrorKind kind = ErrorKind::None, std::optional<Place> place = std::nullopt)
      : message(std::move(message)), kind(kind), place(std::move(place)) {}

  std::string message;                // for the user, whole (a layer whose callers name the file in
                                      // their own words may give the reason alone, and says so)
  ErrorKind kind = ErrorKind::None;   // the system's kind of failure, None when the failure is not the system's
  std::optional<Place> place;         // for input that cannot be used; message is then placeText(*place)
  int detail = 0;                     // a layer's own code for the failure, that its callers tell failures
                                      // apart by (the layer documents its values); 0 when it gives none
};

// "FILE:LINE:COL: key 'K': reason", the parts not known left out.
std::string placeText(const Place& place);
// Input that cannot be used, at place: its message is the place's text.
Error inputError(Place place, ErrorKind kind = ErrorKind::None);
// The same failure (its kind and detail kept) reported at another place, as a file
// that names another reports that one's error at its own key.
Error placedAt(const Error& error, Place place);
// "key: reason" of an input error, as a refused run's row and a run's failure
// say it; the reason alone when no key is known, the message when the error
// has no place.
std::string keyedText(const Error& error);

// "what: the system's words for code", of code's kind; or for a failure of
// that kind the platform found itself.
Error systemError(int code, const std::string& what);
Error systemError(ErrorKind kind, const std::string& what);

// A value, or the error that kept it from being made.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Work that gives no value: done, or the error.
template <>
class Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool failed_ = false;
};

ErrorKind errorKind(int code);
// A code of that kind, for a caller that reports one to the platform's
// message functions (writeErrorText, errorText).
int errorCode(ErrorKind kind);
// The system's words for a code, or for a kind ("" for None).
std::string errorText(int code);
std::string errorText(ErrorKind kind);
// The code of the last system call that failed in this thread, for a library
// called outside the platform that reports failure as the system does.
int lastError();
// Clears it, before calling such a library.
void clearLastError();
// Whether code is a failure of the disk itself: full, over the quota, a
// device error, read only.
bool isDiskFailure(int code);

}  // namespace pc
