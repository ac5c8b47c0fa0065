// The run-time error numbers: every number the program raises, and so every
// number an error stop prints ("Error NN occurred") and ends the run with.
// What each stands for in this program; telvorin(1) lists those a user meets.
#pragma once

namespace telvorin {

// The program's own machinery failed: printed as "Internal error", status 255.
inline constexpr int kInternalError = 0;
// An argument out of range, no entry to pack, a block without its end mark, a refused rename.
inline constexpr int kErrorIllegalFunctionCall = 5;
// A number too large for its field: index, command tail, code field, block count.
inline constexpr int kErrorOverflow = 6;
// A number that does not fit the % or & after it.
inline constexpr int kErrorTypeMismatch = 13;
// A file number outside 1 to 255, or not open: a fault of the program.
inline constexpr int kErrorBadFileNumber = 52;
// A file to be read, renamed or deleted is not there.
inline constexpr int kErrorFileNotFound = 53;
// An operation the file's mode does not allow: a fault of the program.
inline constexpr int kErrorBadFileMode = 54;
// A file number or a name already open, or two of the program's names for one file.
inline constexpr int kErrorFileAlreadyOpen = 55;
// The device failed, a directory could not be read, or a pipe's reader went away.
inline constexpr int kErrorDeviceIo = 57;
// The new name of a rename or of a second name exists already.
inline constexpr int kErrorFileExists = 58;
// No room for data, a file or a name, or a write past the file size limit.
inline constexpr int kErrorDiskFull = 61;
// A read past the end of the data.
inline constexpr int kErrorInputPastEnd = 62;
// A record number below 1: a fault of the program.
inline constexpr int kErrorBadRecordNumber = 63;
// No plain name, a name the system refuses, or a link's target path too long.
inline constexpr int kErrorBadFileName = 64;
// No file handle left.
inline constexpr int kErrorTooManyFiles = 67;
// Another run holds the directory, a file is busy, or the file system is read-only.
inline constexpr int kErrorAccessConflict = 70;
// A rename or a second name across file systems.
inline constexpr int kErrorRenameAcrossDisks = 74;
// Access refused: permissions, a link not followed, no regular file where one is used.
inline constexpr int kErrorAccessRefused = 75;
// A directory on the path of a file is missing.
inline constexpr int kErrorPathNotFound = 76;

}  // namespace telvorin
