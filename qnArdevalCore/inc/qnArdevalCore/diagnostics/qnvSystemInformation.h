#pragma once
// The text that describes the machine a simulation ran on, stored in every
// recording: plain text for people, nothing parses it. Sections in order:
// "ARDEVAL" (the build, the report's first line), "\nWINDOWS" (the operating
// system), "\nHARDWARE", "\nMEMORY", "\nOPENGL" and "\nVIDEO DRIVER" (the
// calling thread's current OpenGL context). Every line after a header
// begins with "\n" and one blank; there is no final line feed. Nothing is
// kept between calls and no failure leaves it: a probe that fails gives its
// fallback line or no line.
#include <misc/qnstring.h>

#include <iosfwd>
#include <string>

namespace Ardeval
{
misc::qnstring GetSystemInformationString();

// The section writers, in the report's order of their sections.
void WriteArdevalBuildInformation(std::ostream& out);
// " version: " with the PRETTY_NAME of os-release and the kernel's name and
// release, "<pretty name>, <system> <release>"; " failed to detect windows
// version" when neither can be read; then " variant: 64 bit".
void WriteWindowsInformation(std::ostream& out);
// The name (vendor and renderer) and the version of the current context,
// which stands for the first video controller. False, writing nothing,
// without a current context or without glGetString.
bool WriteVideoDriverInformation(std::ostream& out);

// PRETTY_NAME of an os-release file, unquoted; empty when the file or the
// key is missing.
std::string ReadOsReleasePrettyName(const std::string& path);
} // namespace Ardeval
