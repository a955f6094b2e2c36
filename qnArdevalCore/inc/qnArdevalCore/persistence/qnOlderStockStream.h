#pragma once
// Stock streams written before the stock archive records: a wide-string
// workpiece stream header, then the model's body read with the basic-type
// reader; never written. Counts are checked against the stream's remaining
// bytes (25 per older element) before anything is sized from them, so a
// crafted precision or count is "Load File corrupt." rather than a field of
// billions of nails. The stock is read into a holder of its own and handed
// over only when read whole; on failure the caller's holder is untouched.
#include <misc/qnAutoPointer.h>

#include <string>

namespace misc
{
class qnBIBasicTypes;
}

namespace Ardeval
{
class qnvWorkpiece;

// "Ardeval field-workpiece " gives the 3-axis stock, "Ardeval
// ext-field-workpiece " the three-direction stock; any other header throws
// "qnvWorkpiece::CreateFromStreamHeader: Unknown static workpiece-header!".
misc::qnAutoPointer<qnvWorkpiece> CreateWorkpieceFromStreamHeader(const std::wstring& header);

void ReadOlderStockStream(misc::qnBIBasicTypes& in, misc::qnAutoPointer<qnvWorkpiece>& stock);
} // namespace Ardeval
