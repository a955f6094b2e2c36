#pragma once
// The engine's file probes: the input stream for a file chosen by its first
// bytes (a compressed block file begins with "ZLIB"; any other file is read
// plain) and the test for a text parameter file; and the stock section: its
// archive's header, the present flag and the stock's auto pointer.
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

// The block reader for a "ZLIB" file, else the plain file stream (which
// throws when the file cannot be opened).
std::unique_ptr<misc::qnBinInputStream> CreateBinInputStreamForFile(const misc::qnstring& fileName);
// The stock section of the holder's stock, or of none ("Saving Stock..."
// to the handler, which may be null); cuts still pending reach the nails first.
void SaveStockToBinStream(const misc::qnAutoPointer<qnvWorkpiece>& holder, misc::qnBinOutputStream& stream,
                          qnDravikArdevalProgressHandler* handler);
// The stock section as files up to version 498 held it: the workpiece
// record in class version 3 with the stored mesh. Written under the current
// header; a reader takes the mesh from a header of version 498 or lower (as
// the targets of such files).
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
