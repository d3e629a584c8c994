/*
 * Translates between system error numbers and the program's own kinds of failure, and builds the
 * messages that errors carry. The number-to-kind mapping folds several codes into one, so going
 * back through errorCode gives a representative code, not always the original. Errors about input
 * take their text from a Place, which stays in the Error so that it can be worded again.
 */
#include "platform/result.h"

#include <cerrno>
#include <cstring>

namespace pc {

ErrorKind errorKind(int code) {
  switch (code) {
    case 0: return ErrorKind::None;
    case ENOENT: return ErrorKind::Missing;
    case ENOTDIR: return ErrorKind::FolderMissing;
    case EISDIR: return ErrorKind::IsFolder;
    case ENODEV: return ErrorKind::NoDevice;
    case ENXIO: return ErrorKind::NoReader;
    case EACCES: case EPERM: case EROFS: case ETXTBSY: return ErrorKind::NoAccess;
    case ENOSPC: case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return ErrorKind::DiskFull;
    case EIO: return ErrorKind::InputOutput;
    case EBADF: return ErrorKind::NotOpen;
    case ENODATA: return ErrorKind::NoData;
    case EINVAL: return ErrorKind::Invalid;
    case ENOTSUP: return ErrorKind::NotRegular;
    default: return ErrorKind::Other;
  }
}

int errorCode(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::None: return 0;
    case ErrorKind::Missing: return ENOENT;
    case ErrorKind::FolderMissing: return ENOTDIR;
    case ErrorKind::IsFolder: return EISDIR;
    case ErrorKind::NoDevice: return ENODEV;
    case ErrorKind::NoReader: return ENXIO;
    case ErrorKind::NoAccess: return EACCES;
    case ErrorKind::DiskFull: return ENOSPC;
    case ErrorKind::InputOutput: return EIO;
    case ErrorKind::NotOpen: return EBADF;
    case ErrorKind::NoData: return ENODATA;
    case ErrorKind::Invalid: return EINVAL;
    case ErrorKind::NotRegular: return ENOTSUP;
    case ErrorKind::Other: break;
  }
  // Other has no code of its own, so it comes back from errorKind as Invalid.
  return EINVAL;
}

std::string errorText(int code) { return std::strerror(code); }

std::string errorText(ErrorKind kind) { return kind == ErrorKind::None ? std::string() : errorText(errorCode(kind)); }

int lastError() { return errno; }

void clearLastError() { errno = 0; }

// EROFS counts here, although errorKind files it under NoAccess.
bool isDiskFailure(int code) {
  switch (code) {
    case ENOSPC: case EIO: case EFBIG: case EROFS:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return true;
    default: return false;
  }
}

// The words come from the code itself, so EFBIG and ENOSPC read differently though both are
// DiskFull.
Error systemError(int code, const std::string& what) { return Error{what + ": " + errorText(code), errorKind(code)}; }

Error systemError(ErrorKind kind, const std::string& what) { return Error{what + ": " + errorText(kind), kind}; }

std::string placeText(const Place& place) {
  std::string t = place.file;
  if (place.line > 0) {
    t += ':' + std::to_string(place.line);
    if (place.column > 0) t += ':' + std::to_string(place.column);
  }
  if (!t.empty()) t += ": ";
  if (!place.key.empty()) t += "key '" + place.key + "': ";
  t += place.reason;
  return t;
}

Error inputError(Place place, ErrorKind kind) {
  // Built first, since place is moved from below.
  std::string message = placeText(place);
  return Error{std::move(message), kind, std::move(place)};
}

// The old message and place are dropped, so the new place must bring its own reason.
Error placedAt(const Error& error, Place place) {
  Error moved = inputError(std::move(place), error.kind);
  moved.detail = error.detail;
  return moved;
}

std::string keyedText(const Error& error) {
  if (!error.place) return error.message;
  if (error.place->key.empty()) return error.place->reason;
  return error.place->key + ": " + error.place->reason;
}

}  // namespace pc
