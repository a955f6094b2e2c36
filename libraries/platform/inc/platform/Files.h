#pragma once
// File-system services of the operating system that the library needs in a
// form of its own: exclusive creation in shared folders, the temp folder and
// the program's folder.
#include <string>

namespace platform
{
// Creates a new, empty file with O_CREAT | O_EXCL and mode 0600 and closes it.
// Returns 0 on success, otherwise the errno value (EEXIST when the name is taken).
int CreateExclusiveFile(const std::string& nativePath);

// As CreateExclusiveFile, but returns the open descriptor (write-only), or -1
// with errno set.
int OpenExclusiveFile(const std::string& nativePath);

// TMPDIR when it is set and not empty, else "/tmp"; without a trailing '/'.
std::string TempFolder();

// The folder of the running program, read from /proc/self/exe, ending with
// '/'; empty when it cannot be read.
std::string ProgramFolder();
} // namespace platform
