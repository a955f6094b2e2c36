#pragma once
// The engine's file probes: the input stream for a file chosen by its first
// bytes (a compressed block file begins with "ZLIB"; any other file is read
// plain) and the test for a text parameter file.
#include <misc/qnBinStream.h>
#include <misc/qnstring.h>

#include <memory>

namespace Ardeval
{
// The block reader for a "ZLIB" file, else the plain file stream (which
// throws when the file cannot be opened).
std::unique_ptr<misc::qnBinInputStream> CreateBinInputStreamForFile(const misc::qnstring& fileName);
// The file's first four bytes are "ZLIB"; false when it cannot be read.
bool IsZlibFile(const misc::qnstring& fileName);
// The first line is exactly "[ArdevalParameter]" (one trailing carriage
// return dropped); reads at most that line and its line end.
bool IsParameterFile(const misc::qnstring& fileName);
} // namespace Ardeval
