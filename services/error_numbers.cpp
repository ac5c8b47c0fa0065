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
    {SystemCall::lock, EWOULDBLOCK, 70},
    // A short write with no reason given is a full disk.
    {SystemCall::write, 0, 61},
    // Read, write, truncate and sync take no names: EINVAL is the device's.
    {SystemCall::read, EINVAL, 57},
    {SystemCall::write, EINVAL, 57},
    {SystemCall::truncate, EINVAL, 57},
    {SystemCall::sync, EINVAL, 57},
    // A refused deletion is a refused access.
    {SystemCall::unlink, EBUSY, 75},
    // A rename, or a second name, knows only these reasons; any other
    // refusal is 5. A read-only file system and a full disk are the same for
    // them as for every call: no room for a name is a full disk to the user.
    {SystemCall::rename, EROFS, 70},
    {SystemCall::rename, ENOSPC, 61},
    {SystemCall::rename, EDQUOT, 61},
    {SystemCall::rename, ENOENT, 53},
    {SystemCall::rename, EEXIST, 58},
    {SystemCall::rename, ENOTEMPTY, 58},
    {SystemCall::rename, EXDEV, 74},
    {SystemCall::rename, ENOTDIR, 76},
    {SystemCall::rename, ENAMETOOLONG, 64},
    {SystemCall::rename, EINVAL, 64},
    {SystemCall::rename, EILSEQ, 64},
    {SystemCall::rename, EIO, 57},
    {SystemCall::rename, kAnyErrno, 5},
    {SystemCall::link, EROFS, 70},
    {SystemCall::link, ENOSPC, 61},
    {SystemCall::link, EDQUOT, 61},
    {SystemCall::link, ENOENT, 53},
    {SystemCall::link, EEXIST, 58},
    {SystemCall::link, EXDEV, 74},
    {SystemCall::link, ENOTDIR, 76},
    {SystemCall::link, ENAMETOOLONG, 64},
    {SystemCall::link, EINVAL, 64},
    {SystemCall::link, EILSEQ, 64},
    {SystemCall::link, EIO, 57},
    {SystemCall::link, kAnyErrno, 5},

    {kAnyCall, ENOENT, 53},
    {kAnyCall, EEXIST, 58},
    {kAnyCall, ENOSPC, 61},
    {kAnyCall, EDQUOT, 61},
    {kAnyCall, EFBIG, 61},
    {kAnyCall, EXDEV, 74},
    {kAnyCall, EACCES, 75},
    {kAnyCall, EPERM, 75},
    {kAnyCall, EISDIR, 75},
    {kAnyCall, ENXIO, 75},  // a FIFO with no reader
    {kAnyCall, ELOOP, 75},  // a link where the program opens no link
    {kAnyCall, EROFS, 70},
    {kAnyCall, ETXTBSY, 70},
    {kAnyCall, EAGAIN, 70},  // a lock held by another process
    {kAnyCall, EWOULDBLOCK, 70},
    {kAnyCall, ENOTDIR, 76},
    {kAnyCall, EMFILE, 67},
    {kAnyCall, ENFILE, 67},
    {kAnyCall, ENAMETOOLONG, 64},
    {kAnyCall, EINVAL, 64},
    {kAnyCall, EILSEQ, 64},
    {kAnyCall, EIO, 57},
    // The reader of a pipe went away (SIGPIPE ignored): the device failed.
    {kAnyCall, EPIPE, 57},
    {kAnyCall, kAnyErrno, 57},
};

bool fits(const ErrorRow& row, SystemCall call, int errnoValue) {
  return (row.call == call || row.call == kAnyCall) &&
         (row.errnoValue == errnoValue || row.errnoValue == kAnyErrno);
}

}  // namespace

int errorNumberFor(SystemCall call, int errnoValue) {
  for (const ErrorRow& row : kErrorRows)
    if (fits(row, call, errnoValue)) return row.number;
  return 57;
}

void raiseSystemError(SystemCall call, int errnoValue, Where where, std::string_view fileName) {
  raiseFileError(errorNumberFor(call, errnoValue), fileName, where, errnoValue);
}

}  // namespace telvorin
