#pragma once
// The engine's file probes: the input stream for a file chosen by its first
// bytes (a compressed block file begins with "ZLIB"; any other file is read
// plain) and the test for a text parameter file; and the nails of a stock
// section: the three list surfaces of a three-direction stock, or the
// element count and the elements of a 3-axis height field.
#include <misc/qnAutoPointer.h>
#include <misc/qnBinStream.h>
#include <misc/qnstring.h>

#include <memory>

namespace misc
{
class qnBOBoostArchive;
class qnBIBoostArchive;
} // namespace misc

class qnDravikArdevalProgressHandler;

namespace cadcam
{
template <typename T> class qnTMesh;
}

namespace Ardeval
{
class qnvWorkpiece;

void WriteStockNails(misc::qnBOBoostArchive& archive, const qnvWorkpiece& stock);
// Into a stock of the stored grid; a height field of another size is refused
// with "Ardeval::qnvFieldWorkpiece: nail count does not match its grid".
// Every nail and sub-volume is marked changed.
void ReadStockNails(misc::qnBIBoostArchive& archive, qnvWorkpiece& stock);
// The block reader for a "ZLIB" file, else the plain file stream (which
// throws when the file cannot be opened).
std::unique_ptr<misc::qnBinInputStream> CreateBinInputStreamForFile(const misc::qnstring& fileName);
// The stock section of the holder's stock, or of none ("Saving Stock..."
// to the handler, which may be null); cuts still pending reach the nails first.
void SaveStockToBinStream(const misc::qnAutoPointer<qnvWorkpiece>& holder, misc::qnBinOutputStream& stream,
                          qnDravikArdevalProgressHandler* handler);
// The stock section as files up to version 498 held it: the stock record
// followed by its stored mesh. Written under the current header; a reader
// takes that layout only from a header whose version is 439 to 498 (in a
// stock section or, as the targets of such files, in a targets section).
void SaveStockWithStoredMeshToBinStream(const misc::qnAutoPointer<qnvWorkpiece>& holder,
                                        const misc::qnAutoPointer<cadcam::qnTMesh<float>>& storedMesh,
                                        misc::qnBinOutputStream& stream);
// A stock section ("Loading Stock..." to the handler, which may be null)
// into the holder, as a stock of no engine until one binds it. A section
// whose present flag is false leaves the holder as it was. The vertex data
// are reset when "WhenLoadingStockResetVertexData" is positive, or, when
// it is negative, when resetVertexData is true.
void LoadStockFromBinStream(misc::qnAutoPointer<qnvWorkpiece>& holder, misc::qnBinInputStream& stream,
                            bool resetVertexData, qnDravikArdevalProgressHandler* handler);
// The first line is exactly "[ArdevalParameter]" (one trailing carriage
// return dropped); reads at most that line and its line end.
bool IsParameterFile(const misc::qnstring& fileName);
} // namespace Ardeval
