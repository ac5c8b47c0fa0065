// errno to run-time error number: the one table. The first row that fits
// wins, so the rows for one kind of call come before those for any call.
#include <cerrno>

#include "services/system.h"

namespace telvorin {

namespace {

constexpr SystemCall kAnyCall = SystemCall::count;
constexpr int kAnyErrno = -1;

struct ErrorRow {
  SystemCall call;
  int errnoValue;
  int number;
};

constexpr ErrorRow kErrorRows[] = {
    // Another run holds the directory: DOS's sharing violation.
    {SystemCall::lock, EWOULDBLOCK, kErrorAccessConflict},
    // A short write with no reason given is a full disk.
    {SystemCall::write, 0, kErrorDiskFull},
    // Read, write and sync take no names: EINVAL is the device's.
    {SystemCall::read, EINVAL, kErrorDeviceIo},
    {SystemCall::write, EINVAL, kErrorDeviceIo},
    {SystemCall::sync, EINVAL, kErrorDeviceIo},
    // A refused deletion is a refused access.
    {SystemCall::unlink, EBUSY, kErrorAccessRefused},
    // A rename, or a second name, knows only these reasons; any other
    // refusal is 5. A read-only file system and a full disk are the same for
    // them as for every call: no room for a name is a full disk to the user.
    {SystemCall::rename, EROFS, kErrorAccessConflict},
    {SystemCall::rename, ENOSPC, kErrorDiskFull},
    {SystemCall::rename, EDQUOT, kErrorDiskFull},
    {SystemCall::rename, ENOENT, kErrorFileNotFound},
    {SystemCall::rename, EEXIST, kErrorFileExists},
    {SystemCall::rename, ENOTEMPTY, kErrorFileExists},
    {SystemCall::rename, EXDEV, kErrorRenameAcrossDisks},
    {SystemCall::rename, ENOTDIR, kErrorPathNotFound},
    {SystemCall::rename, ENAMETOOLONG, kErrorBadFileName},
    {SystemCall::rename, EINVAL, kErrorBadFileName},
    {SystemCall::rename, EILSEQ, kErrorBadFileName},
    {SystemCall::rename, EIO, kErrorDeviceIo},
    {SystemCall::rename, kAnyErrno, kErrorIllegalFunctionCall},
    {SystemCall::link, EROFS, kErrorAccessConflict},
    {SystemCall::link, ENOSPC, kErrorDiskFull},
    {SystemCall::link, EDQUOT, kErrorDiskFull},
    {SystemCall::link, ENOENT, kErrorFileNotFound},
    {SystemCall::link, EEXIST, kErrorFileExists},
    {SystemCall::link, EXDEV, kErrorRenameAcrossDisks},
    {SystemCall::link, ENOTDIR, kErrorPathNotFound},
    {SystemCall::link, ENAMETOOLONG, kErrorBadFileName},
    {SystemCall::link, EINVAL, kErrorBadFileName},
    {SystemCall::link, EILSEQ, kErrorBadFileName},
    {SystemCall::link, EIO, kErrorDeviceIo},
    {SystemCall::link, kAnyErrno, kErrorIllegalFunctionCall},

    {kAnyCall, ENOENT, kErrorFileNotFound},
    {kAnyCall, EEXIST, kErrorFileExists},
    {kAnyCall, ENOSPC, kErrorDiskFull},
    {kAnyCall, EDQUOT, kErrorDiskFull},
    {kAnyCall, EFBIG, kErrorDiskFull},
    {kAnyCall, EXDEV, kErrorRenameAcrossDisks},
    {kAnyCall, EACCES, kErrorAccessRefused},
    {kAnyCall, EPERM, kErrorAccessRefused},
    {kAnyCall, EISDIR, kErrorAccessRefused},
    {kAnyCall, ENXIO, kErrorAccessRefused},  // a FIFO with no reader
    {kAnyCall, ELOOP, kErrorAccessRefused},  // a link where the program opens no link
    {kAnyCall, EROFS, kErrorAccessConflict},
    {kAnyCall, ETXTBSY, kErrorAccessConflict},
    {kAnyCall, EAGAIN, kErrorAccessConflict},  // a lock held by another process
    {kAnyCall, EWOULDBLOCK, kErrorAccessConflict},
    {kAnyCall, ENOTDIR, kErrorPathNotFound},
    {kAnyCall, EMFILE, kErrorTooManyFiles},
    {kAnyCall, ENFILE, kErrorTooManyFiles},
    {kAnyCall, ENAMETOOLONG, kErrorBadFileName},
    {kAnyCall, EINVAL, kErrorBadFileName},
    {kAnyCall, EILSEQ, kErrorBadFileName},
    {kAnyCall, EIO, kErrorDeviceIo},
    // The reader of a pipe went away (SIGPIPE ignored): the device failed.
    {kAnyCall, EPIPE, kErrorDeviceIo},
    {kAnyCall, kAnyErrno, kErrorDeviceIo},
};

bool fits(const ErrorRow& row, SystemCall call, int errnoValue) {
  return (row.call == call || row.call == kAnyCall) &&
         (row.errnoValue == errnoValue || row.errnoValue == kAnyErrno);
}

}  // namespace

int errorNumberFor(SystemCall call, int errnoValue) {
  for (const ErrorRow& row : kErrorRows)
    if (fits(row, call, errnoValue)) return row.number;
  return kErrorDeviceIo;
}

void raiseSystemError(SystemCall call, int errnoValue, Where where, std::string_view fileName) {
  raiseFileError(errorNumberFor(call, errnoValue), fileName, where, errnoValue);
}

}  // namespace telvorin
