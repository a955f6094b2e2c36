// The stock records: the workpiece base, the 3-axis stock with its height
// field, the three-direction stock with its render manager, list surfaces and
// turning-field instance.
#include <qnArdevalCore/persistence/qnStockRecords.h>
#include <qnArdevalCore/persistence/qnvCompressedFileStream.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/rendering/qnvWorkpieceRenderer.h>
#include <qnArdevalCore/stock/qnSimulationCopyStream.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/triangulation/qnvDataModelFactories.h>
#include <qnArdevalCore/triangulation/qnvTriangulator.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include "persistence/qnProgressSection.h"

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>
#include <misc/qnNullPointer.h>
#include <misc/qnmiscException.h>

#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <typeinfo>

namespace Ardeval
{
namespace
{
constexpr std::uint64_t kHeightFieldProgressShare = 900;
constexpr std::uint64_t kSurfaceProgressShare = 300;
// LoadHeightField decodes whole records only from streams of this version. A change to the encoded
// layout under the same number would make existing streams decode wrongly.
constexpr unsigned int kWrittenElementVersion = 7;
// The fewest bytes a height-field element takes in any layout: height,
// normal, a move index, the two flag bytes, the deviation and an int.
constexpr std::uint64_t kFewestElementBytes = 30;

// Elements gathered per stream call.
constexpr std::size_t kElementsPerPiece = 1524;

// Sorts each axis on its own, so the corners may come in any order: (5,0,2) and (1,4,2) give min
// (1,0,2) and max (5,4,2).
qnvWorkpiece::Box BoxOfCorners(const qnvWorkpiece::Point& a, const qnvWorkpiece::Point& b)
{
    qnvWorkpiece::Box box;
    box.min = qnvWorkpiece::Point(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    box.max = qnvWorkpiece::Point(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    return box;
}

// Min lies above max on each axis, so no point is inside, and widening the box by a first point
// gives just that point.
qnvWorkpiece::Box EmptyBox()
{
    qnvWorkpiece::Box box;
    box.min = qnvWorkpiece::Point(3e38f, 3e38f, 3e38f);
    box.max = qnvWorkpiece::Point(-3e38f, -3e38f, -3e38f);
    return box;
}

// A grid more cells long than the stream can hold is damaged: refused as a
// short read before its cells are allocated.
void CheckCellsFit(misc::qnBIBoostArchive& archive, std::int32_t countU, std::int32_t countV,
                   std::uint64_t fewestBytes)
{
    // Must come before the casts below, which would turn a negative count into a huge one. Two
    // non-negative 32-bit counts cannot overflow the 64-bit product.
    if (countU < 0 || countV < 0)
        throw misc::qnException(0, L"Ardeval::qnvWorkpiece: negative nail count in the stream");
    // A stream that does not know its remaining length skips the size test; only the sign test has
    // then been made.
    const std::uint64_t remaining = archive.GetStream()->GetRemainingBytes();
    if (remaining == misc::qnBinInputStream::kUnknownRemaining)
        return;
    // Each axis alone too: the render sub-volumes are laid out along both
    // axes even when the other one holds no nail.
    const std::uint64_t cells = std::uint64_t(countU) * std::uint64_t(countV);
    // Example: 3000 bytes left and 30 per cell fit 100 cells. A 10 by 10 grid passes, 10 by 11 is
    // refused, and so is 0 by 101 because of its single axis.
    const std::uint64_t fit = remaining / fewestBytes;
    if (cells > fit || std::uint64_t(countU) > fit || std::uint64_t(countV) > fit)
        throw ::qnmiscException(misc::kUnexpectedEndOfBinaryLogStream);
}

// Loaded blocks of the turning fields, kept until the archive ends: the
// archive knows a block by its address until then.
struct KeptFieldBlocks
{
    std::vector<misc::qnAutoPointer<qnvRotationalField>> kept;
    // The address of the static is the key, so every request made with it on one archive reaches
    // the same helper.
    static void* Key()
    {
        static char key;
        return &key;
    }
};
// Null means that workpieces are written in the current layout. Being per thread, it does not
// affect a save running on another thread.
thread_local const misc::qnAutoPointer<cadcam::qnTMesh<float>>* g_olderStoredMesh = nullptr;
} // namespace

// Keeps the address of the given pointer, not a copy, so the pointer must outlive this object. The
// previous value is remembered to allow nesting; nested objects must end in reverse order and on
// the thread that made them.
qnvOlderWorkpieceRecord::qnvOlderWorkpieceRecord(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& storedMesh)
    : m_previous(g_olderStoredMesh)
{
    g_olderStoredMesh = &storedMesh;
}

qnvOlderWorkpieceRecord::~qnvOlderWorkpieceRecord() { g_olderStoredMesh = m_previous; }

const misc::qnAutoPointer<cadcam::qnTMesh<float>>* qnvOlderWorkpieceRecord::StoredMesh()
{
    return g_olderStoredMesh;
}

// Holds the record layouts; the free save and load functions at the end forward to it. The fields
// are written without names, so each load must read them in exactly the order and with the types
// its save wrote. A new field needs a version test in the load, or existing streams are read out
// of step.
struct StockRecordAccess
{
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

    // Writes the layout that LoadWorkpiece reads for version 5 and up, unless a
    // qnvOlderWorkpieceRecord is alive on this thread.
    static void SaveWorkpiece(misc::qnBOBoostArchive& archive, const qnvWorkpiece& w)
    {
        archive << w.m_initialVolume;
        archive << w.m_tolerance;
        archive << w.m_requestedPrecision;
        archive << w.m_precision;
        archive << w.m_fieldBox;
        archive << w.m_size;
        archive << w.m_initialGeometry;
        archive << w.m_storedValue;
        // Both axis scalings travel as one grid object, which the loader splits again.
        const qnvGridScalings grid(w.m_xyScalings[0], w.m_xyScalings[1]);
        archive << grid;
        archive << w.m_nailCountX;
        archive << w.m_nailCountY;
        archive << w.m_triangulationPrecisionDivisor;
        archive << w.m_worldBox;
        if (const misc::qnAutoPointer<cadcam::qnTMesh<float>>* mesh = qnvOlderWorkpieceRecord::StoredMesh())
        {
            // Class version 3: two dropped bytes and the stored mesh, no second flag.
            const std::uint8_t dropped = 0;
            archive << dropped;
            archive << dropped;
            archive << *mesh;
            archive << w.m_storedFlag;
            return;
        }
        archive << w.m_storedFlag;
        archive << w.m_storedSecondFlag;
    }

    // Version 0 has an extra byte, an origin instead of the field box, and a flag with two corners
    // instead of the world box. Versions below 4 carry two unused bytes, and versions 2 and 3 the
    // stored mesh. The first flag exists from version 3, the second from version 5. Whatever a
    // version lacks is derived or set to a fixed value, so nothing remains from the object's
    // former state.
    static void LoadWorkpiece(misc::qnBIBoostArchive& archive, qnvWorkpiece& w, unsigned int v)
    {
        archive >> w.m_initialVolume;
        if (v == 0)
        {
            std::uint8_t ignored = 0;
            archive >> ignored;
        }
        archive >> w.m_tolerance;
        archive >> w.m_requestedPrecision;
        if (v >= 1)
        {
            archive >> w.m_precision;
            archive >> w.m_fieldBox;
        }
        else
            w.m_precision = w.m_requestedPrecision;
        archive >> w.m_size;
        if (v == 0)
        {
            // The origin follows the size in the stream, so the field box can be built only now:
            // origin (1,2,0) and size (10,5,3) give a box from (1,2,0) to (11,7,3).
            qnvWorkpiece::Point origin;
            archive >> origin;
            w.m_fieldBox = BoxOfCorners(origin, origin + w.m_size);
        }
        archive >> w.m_initialGeometry;
        archive >> w.m_storedValue;
        qnvGridScalings grid;
        archive >> grid;
        w.m_xyScalings[0] = grid.xScaling;
        w.m_xyScalings[1] = grid.yScaling;
        archive >> w.m_nailCountX;
        archive >> w.m_nailCountY;
        archive >> w.m_triangulationPrecisionDivisor;
        if (v >= 1)
            archive >> w.m_worldBox;
        else
        {
            // The corners are in the stream even when the flag says there is no box, so they must
            // be read to keep the position.
            bool present = false;
            qnvWorkpiece::Point lo;
            qnvWorkpiece::Point hi;
            archive >> present;
            archive >> lo;
            archive >> hi;
            w.m_worldBox = present ? BoxOfCorners(lo, hi) : EmptyBox();
        }
        if (v < 4)
        {
            std::uint8_t ignored = 0;
            archive >> ignored;
            archive >> ignored;
        }
        if (v == 2 || v == 3)
            archive >> w.m_storedMesh;
        else
            w.m_storedMesh.Reset();
        // Fixed values for versions without these flags; they are set first so that the reads
        // below can replace them.
        w.m_storedFlag = 0;
        w.m_storedSecondFlag = 1;
        if (v >= 3)
            archive >> w.m_storedFlag;
        if (v >= 5)
            archive >> w.m_storedSecondFlag;
        // A geometry that is only a box stores no box: it is the box the
        // field was initialised with, the world box.
        const qnvInitStockGeometry* geometry = w.m_initialGeometry.Get();
        // typeid compares the exact type, so a geometry of a derived class keeps its own loaded
        // data. The null test must come first, because typeid on a dereferenced null pointer to a
        // polymorphic type throws.
        if (geometry != nullptr && typeid(*geometry) == typeid(qnvInitStockGeometry))
        {
            // Falls back on the field box when the world box is not initialised, as can follow
            // from a version 0 stream without a box.
            const qnvWorkpiece::Box& box = w.m_worldBox.IsInitialized() ? w.m_worldBox : w.m_fieldBox;
            w.m_initialGeometry = misc::qnAutoPointer<qnvInitStockGeometry>(new qnvInitStockGeometry(box));
        }
        // The engine attaches its shared data again when it takes the stock.
        w.SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>());
        if (w.m_subVolumes.IsNull())
            misc::ThrowNullPointerAccess();
        // The sub-volumes are not in the record. The list is emptied here and filled again by the
        // derived stock's loader.
        w.m_subVolumes->clear();
        w.ResetIntersectionStructures();
    }

    // What Initialize lays out for the 3-axis stock, from the stored grid.
    static void LoadFieldWorkpiece(misc::qnBIBoostArchive& archive, qnvFieldWorkpiece& w, unsigned int)
    {
        // The base comes first: its grid scalings and field box lay out the height field below.
        archive >> boost::serialization::base_object<qnvWorkpiece>(w);
        const Scaling(&xy)[2] = w.GetXYScalings();
        CheckCellsFit(archive, xy[0].count, xy[1].count, kFewestElementBytes);
        // Stays false until everything derived has been rebuilt, so an exception on the way leaves
        // the stock marked as uninitialised.
        w.m_initialized = false;
        // Sizes the element vector. It must precede the read, which refuses a stream whose element
        // count differs from the laid-out one.
        w.m_heightField.Init(xy[0], xy[1], w.GetFieldBox().min.z);
        archive >> w.m_heightField;
        archive >> w.m_changed;
        const qnvWorkpiece::Point& size = w.GetSize();
        // Receives the address of the elements, so it must follow Init, which sizes their vector.
        // Loading fills the elements in place and does not move them.
        InitRasterGrid(w.m_rasterGrid, xy[0].count, xy[1].count, size.z, qnvWorkpiece::Point(0.0f, 0.0f, 0.0f),
                       size, w.m_heightField.GetElements().data(), 0);
        w.m_fieldStructures->Recreate();
        w.BuildSubVolumes();
        w.BuildNeighbourAdapter();
        w.ResetVolumeTracker();
        w.m_initialized = true;
        QNV_DEBUG_LINE(L"3x Workpiece Precision: " << w.GetRequestedPrecision() << L" Array Size is ("
                                                   << xy[0].count << L"/" << xy[1].count << L")");
        // 1 is the data model of the 3-axis stock; LoadExtWorkpiece uses 2 or 3.
        w.SetTriangulator(CreateTriangulatorForDataModel(1));
        w.SetRenderer(CreateRendererForDataModel(1));
        // No triangles are stored, so every nail and sub-volume is marked as changed after a load.
        w.MarkAllNailsChanged();
        w.MarkAllSubVolumesChanged();
        w.ClearIntersectionStructures();
    }

    // Saving changes the stock although the parameter is const: the flush writes pending cuts into
    // the nails. It must come before the first write, or the record would lack those cuts.
    static void SaveFieldWorkpiece(misc::qnBOBoostArchive& archive, const qnvFieldWorkpiece& w)
    {
        // The intersectors may still hold cuts that are not in the nails.
        const_cast<qnvFieldWorkpiece&>(w).FlushPendingCuts();
        archive << boost::serialization::base_object<qnvWorkpiece>(w);
        archive << w.m_heightField;
        archive << w.m_changed;
    }

    static void SaveHeightField(misc::qnBOBoostArchive& archive, const qnvHeightField2d& field)
    {
        const std::vector<qnvSurfaceElement>& elements = field.GetElements();
        const std::uint64_t n = elements.size();
        // The count goes first so that the loader can compare it with its grid before reading any
        // element.
        archive << n;
        qnProgressSection<misc::qnBOBoostArchive> progress(archive, n, kHeightFieldProgressShare);
        // The primitives' bytes of whole pieces of elements in one stream call.
        misc::qnBinOutputStream* stream = archive.GetStream();
        // One buffer serves all pieces, and the last piece may be shorter: 4000 elements are
        // written as 1524, 1524 and 952.
        std::vector<std::uint8_t> piece(kElementsPerPiece * nailrecords::kElementRecordBytes);
        for (std::size_t first = 0; first < elements.size(); first += kElementsPerPiece)
        {
            const std::size_t count = std::min(kElementsPerPiece, elements.size() - first);
            for (std::size_t k = 0; k < count; ++k)
            {
                nailrecords::EncodeElement(elements[first + k], piece.data() + k * nailrecords::kElementRecordBytes);
                progress.Step();
            }
            stream->Write(piece.data(), count * nailrecords::kElementRecordBytes);
        }
    }

    // Into a field laid out from the stock's grid scalings.
    static void LoadHeightField(misc::qnBIBoostArchive& archive, qnvHeightField2d& field, unsigned int v)
    {
        // There are three ways to read, and all fill the laid-out elements in place. Streams of
        // the written version are read in large pieces when the archive takes whole records, or
        // decoded from the block reader's current block. Everything else goes element by element
        // through the archive, which handles the older layouts. Each way advances the progress
        // once per element.
        std::vector<qnvSurfaceElement>& elements = field.GetElements();
        std::uint64_t n = 0;
        archive >> n;
        if (n != elements.size())
            throw misc::qnException(0, L"Cannot deserialize FieldWorkpiece: Different nailcount.");
        qnProgressSection<misc::qnBIBoostArchive> progress(archive, n, kHeightFieldProgressShare);
        if (v != kWrittenElementVersion || !nailrecords::TakesWholeRecords(archive))
        {
            // Whole records straight from a block reader's current block
            // while it holds them, else field by field.
            qnvBinInputZLIB* block = v == kWrittenElementVersion ? nailrecords::BlockReaderOf(archive) : nullptr;
            constexpr std::uint64_t kElementBytes = nailrecords::kElementRecordBytes;
            for (std::size_t k = 0; k < elements.size();)
            {
                // The division rounds down, so a record cut by the end of the block does not
                // count. At 0 a single element is read through the archive, which moves past the
                // cut, and the next round looks at the block again.
                const std::uint64_t inBlock = block != nullptr ? block->GetBytesInBlock() / kElementBytes : 0;
                if (inBlock == 0)
                {
                    boost::serialization::load(archive, elements[k++], v);
                    progress.Step();
                    continue;
                }
                const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(elements.size() - k, inBlock));
                const std::uint8_t* bytes = block->GetBlockBytes();
                for (std::size_t r = 0; r < take; ++r, bytes += kElementBytes)
                {
                    nailrecords::DecodeElement(bytes, elements[k++]);
                    progress.Step();
                }
                // Skips only after decoding, since the bytes are read in place; the next round
                // asks for the address again.
                block->SkipInBlock(take * kElementBytes);
            }
            return;
        }
        // The archive reads nothing ahead: the elements are the stream's next bytes.
        misc::qnBinInputStream* stream = archive.GetStream();
        std::vector<std::uint8_t> piece(kElementsPerPiece * nailrecords::kElementRecordBytes);
        for (std::size_t first = 0; first < elements.size(); first += kElementsPerPiece)
        {
            const std::size_t count = std::min(kElementsPerPiece, elements.size() - first);
            for (std::uint64_t done = 0, bytes = count * nailrecords::kElementRecordBytes; done < bytes;)
            {
                // Goes in as the number of bytes wanted and comes back as the number read. Short
                // reads are continued from where they ended, and a read of nothing counts as the
                // end of the stream.
                std::uint64_t got = bytes - done;
                stream->Read(piece.data() + done, got);
                if (got == 0)
                    throw ::qnmiscException(misc::kUnexpectedEndOfBinaryLogStream);
                done += got;
            }
            for (std::size_t k = 0; k < count; ++k)
            {
                nailrecords::DecodeElement(piece.data() + k * nailrecords::kElementRecordBytes, elements[first + k]);
                progress.Step();
            }
        }
    }

    static void SaveRenderManager(misc::qnBOBoostArchive& archive, const qnvExtFieldRenderManager& m)
    {
        archive << m.m_lastMoveKnown;
        archive << m.m_lastMoveStart;
        archive << m.m_lastMoveEnd;
        archive << m.m_subVolumeSize;
        archive << m.m_geometryOption;
        archive << m.m_disableParallelTriangulation;
    }

    static void LoadRenderManager(misc::qnBIBoostArchive& archive, qnvExtFieldRenderManager& m)
    {
        // Read into locals first, so a refused size leaves the manager's members unchanged.
        bool known = false;
        qnvExtFieldRenderManager::Frame start;
        qnvExtFieldRenderManager::Frame end;
        std::int32_t size = 0;
        archive >> known;
        archive >> start;
        archive >> end;
        archive >> size;
        // The next instance divides the nail counts by the size.
        if (size <= 0)
            throw misc::qnException(0, L"Velmor: Invalid sub-volume size! Please set sub-volume size to 2^x.");
        archive >> m.m_geometryOption;
        archive >> m.m_disableParallelTriangulation;
        m.m_lastMoveKnown = known;
        m.m_lastMoveStart = start;
        m.m_lastMoveEnd = end;
        m.LoadSubVolumeSize(size);
    }

    static void SaveSurface(misc::qnBOBoostArchive& archive, const qnvListSurface& s)
    {
        // Lengths and origins are grouped into points for the stream; the loader takes them apart
        // in the same order, with the base offset as the origin's third value.
        const cadcam::qnTPoint3d<float> extent(s.m_lengthU, s.m_lengthV, s.m_lengthW);
        archive << extent;
        const qnvGridScalings grid(s.m_scalingU, s.m_scalingV);
        archive << grid;
        archive << s.m_countU;
        archive << s.m_countV;
        const cadcam::qnTPoint3d<float> origin(s.m_originU, s.m_originV, s.m_baseOffset);
        archive << origin;
        archive << s.m_precision;
        archive << s.m_extent;
        // The copy fixes the width in the stream at 32 bits, whatever type the member has.
        const std::int32_t edge = s.m_subVolumeEdge;
        archive << edge;
        archive << s.m_storedFlag;
        archive << *s.m_default;
        archive << *s.m_empty;
        // Stored so that numbering continues after a load instead of handing out ids again.
        const qnvVertexId next{s.m_vertexIds.GetNextFreeId()};
        archive << next;
        s.Save(archive, kWrittenElementVersion);
    }

    // The header is read into locals, and the grid is checked against the stream before the
    // surface is laid out. The laying out comes before the nails, because they are read into
    // existing cells.
    static void LoadSurface(misc::qnBIBoostArchive& archive, qnvListSurface& s, unsigned int v)
    {
        cadcam::qnTPoint3d<float> extent;
        qnvGridScalings grid;
        float countU = 0;
        float countV = 0;
        cadcam::qnTPoint3d<float> origin;
        float precision = 0;
        std::int32_t edge = 0;
        std::uint8_t flag = 0;
        qnvSurfaceElementList defaultNail;
        qnvSurfaceElementList emptyNail;
        archive >> extent;
        archive >> grid;
        archive >> countU;
        archive >> countV;
        archive >> origin;
        archive >> precision;
        // Streams before version 7 lack this value, so it is derived as the largest absolute
        // coordinate of the two corners. Origin (-50,0,0) with extent (20,30,10) has its far
        // corner at (-30,30,10) and gives 50.
        float magnitude = std::max({std::fabs(origin.x + extent.x), std::fabs(origin.y + extent.y),
                                    std::fabs(origin.z + extent.z), std::fabs(origin.x), std::fabs(origin.y),
                                    std::fabs(origin.z)});
        if (v >= 7)
            archive >> magnitude;
        archive >> edge;
        archive >> flag;
        archive >> defaultNail;
        archive >> emptyNail;
        std::uint64_t nextFreeId = 0;
        // The id counter is in the stream only if both the class version and the file version are
        // new enough. Otherwise nothing is read, and the surface's counter is not set here.
        const bool hasCreator = v >= 1 && archive.GetFileVersion() > nailrecords::kLastSplitFileVersion;
        if (hasCreator)
        {
            qnvVertexId next;
            archive >> next;
            nextFreeId = next.value;
        }
        // The two flag bytes of every cell take at least two bytes.
        CheckCellsFit(archive, grid.xScaling.count, grid.yScaling.count, 2);
        // An unsized surface (the X and Y directions of a Z-only stock) stays unsized.
        const bool unsized = grid.xScaling.count == 0 && grid.yScaling.count == 0 && s.m_cells.empty();
        if (!unsized)
            s.Initialize(grid.xScaling, grid.yScaling, origin.z, extent.z);
        // Assigned after Initialize, so that the stored numbers replace whatever the layout step
        // has put there.
        s.m_lengthU = extent.x;
        s.m_lengthV = extent.y;
        s.m_lengthW = extent.z;
        s.m_countU = countU;
        s.m_countV = countV;
        s.m_originU = origin.x;
        s.m_originV = origin.y;
        s.m_baseOffset = origin.z;
        s.m_precision = precision;
        s.m_extent = magnitude;
        s.m_storedFlag = flag;
        if (!unsized)
            s.SetSubVolumes(edge, grid.xScaling, grid.yScaling);
        s.m_subVolumeEdge = edge;
        // Swaps the contents and keeps the two objects, since cells refer to the shared default
        // and empty nails by address.
        s.m_default->swap(defaultNail);
        s.m_empty->swap(emptyNail);
        if (v >= 2)
            s.Load(archive, v);
        else
            LoadOlderNails(archive, s);
        // Comes after the nails, so the stored counter has the last word over anything done while
        // loading them.
        if (hasCreator)
            s.m_vertexIds.SetNextFreeId(nextFreeId);
        s.ResetIntersectionStructures();
    }

    // Nails of versions 0 and 1: flag pairs and element lists as archive objects.
    static void LoadOlderNails(misc::qnBIBoostArchive& archive, qnvListSurface& s)
    {
        std::uint64_t n = 0;
        archive >> n;
        if (n != s.m_cells.size())
            throw misc::qnException(0, L"Ardeval::qnvListSurface::Load: nail grid size does not match the stream");
        qnProgressSection<misc::qnBIBoostArchive> progress(archive, n, kSurfaceProgressShare);
        // Must precede the fill, which overwrites the cells' pointers and would leave the
        // privately owned nails without an owner.
        s.FreePrivateNails();
        // Gives each cell a valid pointer before the first read, so the handler below can reset
        // the surface wherever the stream fails.
        std::fill(s.m_cells.begin(), s.m_cells.end(), s.m_empty);
        try
        {
            for (auto& cell : s.m_cells)
            {
                // Both bytes are read for every cell, and the default flag wins. The bytes 1,0
                // give the shared default nail and 0,1 keep the shared empty one. After 0,0 an
                // element list follows, which the cell owns alone.
                std::uint8_t isDefault = 0;
                std::uint8_t isEmpty = 0;
                archive >> isDefault;
                archive >> isEmpty;
                if (isDefault != 0)
                    cell = s.m_default;
                else if (isEmpty == 0)
                {
                    // Owned by the unique_ptr until it is read completely, so a failing read frees
                    // it; release then passes it to the cell.
                    std::unique_ptr<qnvSurfaceElementList> nail(new qnvSurfaceElementList);
                    archive >> *nail;
                    cell = nail.release();
                }
                progress.Step();
            }
        }
        catch (...)
        {
            // Frees nothing by halves: the surface ends with all nails empty, and the caller still
            // gets the original exception.
            s.ResetAllToEmpty();
            throw;
        }
    }

    static void SaveExtWorkpiece(misc::qnBOBoostArchive& archive, const qnvExtFieldWorkpiece& constStock)
    {
        // The cast is needed because the flush below changes the stock, although saving takes it
        // as const.
        auto& w = const_cast<qnvExtFieldWorkpiece&>(constStock);
        // A copy stream reserves the surfaces' memory before it is written into.
        if (auto* copy = dynamic_cast<qnSimulationCopyStream*>(archive.GetStream()))
            copy->GetBuffer().Reserve(w.m_surfaceZ->GetMemoryUsage() + w.m_surfaceX->GetMemoryUsage() +
                                      w.m_surfaceY->GetMemoryUsage());
        // The intersectors may still hold cuts that are not in the nails.
        w.FlushPendingCuts();
        archive << boost::serialization::base_object<qnvWorkpiece>(w);
        archive << *w.m_renderManager;
        archive << *w.m_surfaceZ;
        archive << *w.m_surfaceX;
        archive << *w.m_surfaceY;
        qnvTurningInstanceRecord turning;
        qnvUpdatedRenderable_RotationalFieldInstance& instance = *w.m_rotational;
        if (instance.HasField())
        {
            // A view of the instance's own field: the auto pointer never deletes it.
            turning.field = misc::qnAutoPointer<qnvRotationalField>(&instance.GetFieldUnsafe());
            turning.field.Detach();
        }
        // The record names these values differently: changeIndex carries the turning axis,
        // firstMask the ortho nails and secondMask the parallel nails. The loader must undo
        // exactly this mapping.
        const qnvUpdatedRenderable_RotationalFieldInstance::SavedState state = instance.GetSavedState();
        turning.needsUpdate = state.needsUpdate;
        turning.rotationalChangesPending = state.rotationalChangesPending;
        turning.changeIndex = state.turningAxis;
        turning.firstMask = instance.GetChangedOrthoNails();
        turning.secondMask = instance.GetChangedParallelNails();
        turning.spindle = instance.spindleState;
        archive << turning;
        // The two mode bytes: the check-stock and smoothing switches.
        archive << w.m_checkStock;
        archive << w.m_smoothing;
        // Decides on loading whether the X surface supplies the Z scaling and which data model is
        // used.
        archive << w.m_allDirections;
    }

    // Version 0 differs in three places: an extra byte before the render manager, the turning
    // record before the surfaces instead of after them, and a box at the end that is read and
    // dropped.
    static void LoadExtWorkpiece(misc::qnBIBoostArchive& archive, qnvExtFieldWorkpiece& w, unsigned int v)
    {
        archive >> boost::serialization::base_object<qnvWorkpiece>(w);
        // Set again near the end, so a stream refused before that point leaves the stock marked as
        // uninitialised.
        w.m_initialized = false;
        // Lets go of the previous field before the surfaces are replaced, so it does not linger
        // beside the new nails.
        w.m_rotational->ReleaseField();
        if (v == 0)
        {
            std::uint8_t ignored = 0;
            archive >> ignored;
        }
        archive >> *w.m_renderManager;
        qnvTurningInstanceRecord turning;
        if (v == 0)
            archive >> turning;
        archive >> *w.m_surfaceZ;
        archive >> *w.m_surfaceX;
        archive >> *w.m_surfaceY;
        if (v >= 1)
            archive >> turning;
        archive >> w.m_checkStock;
        archive >> w.m_smoothing;
        bool allDirections = false;
        archive >> allDirections;
        if (v == 0)
        {
            qnvWorkpiece::Box ignored;
            archive >> ignored;
        }
        w.SetDirectionMode(allDirections);
        const Scaling& x = w.m_surfaceZ->GetScalingU();
        const Scaling& y = w.m_surfaceZ->GetScalingV();
        // A Z-only stock has no nails along X to give a Z scaling, so an axis with count 0 stands
        // in. The conditional yields a temporary, and the reference keeps it alive to the end of
        // the function.
        const Scaling& z = allDirections ? w.m_surfaceX->GetScalingV() : Scaling(0, 1.0f, 0.0f, 0.0f);
        // Each volume takes the two axes across its own direction, in cyclic order: y,z for 0, z,x
        // for 1 and x,y for 2. Swapping a pair would exchange rows and columns.
        w.m_volume[0].Initialize(y, z);
        w.m_volume[1].Initialize(z, x);
        w.m_volume[2].Initialize(x, y);
        w.m_renderPrepared = false;
        w.ResetIntersectionStructures();
        w.m_extFieldStructures->Recreate();
        w.ClearIntersectionStructures();
        // Fills the list that the base loader emptied; the Z surface supplies it in both direction
        // modes.
        w.SubVolumeList() = w.m_surfaceZ->GetSubVolumes();
        w.m_initialized = true;
        // Triangulator and renderer must be created for the same model: 3 with all directions, 2
        // for Z only.
        w.SetTriangulator(CreateTriangulatorForDataModel(allDirections ? 3 : 2));
        w.SetRenderer(CreateRendererForDataModel(allDirections ? 3 : 2));
        w.MarkAllSubVolumes(true);
        w.MarkAllNailsChanged();
        std::unique_ptr<qnvRotationalField> owned;
        if (turning.field)
        {
            // The instance becomes the sole owner through a unique_ptr, so no other object may
            // hold the block. The test comes before the copy into the helper, which adds a holder
            // itself.
            if (turning.field.GetRefCount() != 1)
                throw misc::qnException(0, L"Ardeval::qnvRotationalField: a turning-field shared by another object");
            archive.get_helper<KeptFieldBlocks>(KeptFieldBlocks::Key()).kept.push_back(turning.field);
            owned.reset(turning.field.Detach());
        }
        qnvUpdatedRenderable_RotationalFieldInstance& instance = *w.m_rotational;
        // Starts from the instance's present state, so the marks vector keeps its size and only
        // its values are replaced.
        qnvUpdatedRenderable_RotationalFieldInstance::SavedState state = instance.GetSavedState();
        state.needsUpdate = turning.needsUpdate;
        state.rotationalChangesPending = turning.rotationalChangesPending;
        state.turningAxis = turning.changeIndex;
        // The marks are not stored: a field flagged for an update may lag
        // behind any sub-volume, one not flagged lags behind none (a cut
        // flags the field before it marks its region).
        const bool lagging = turning.needsUpdate || turning.rotationalChangesPending;
        std::fill(state.subVolumeMarks.begin(), state.subVolumeMarks.end(), std::uint8_t(lagging ? 1 : 0));
        // Moves the field and both masks out, so they may not be used after this call. The spindle
        // state is not part of the saved state and is set separately.
        instance.RestoreSavedState(std::move(owned), state, std::move(turning.firstMask),
                                   std::move(turning.secondMask));
        instance.spindleState = turning.spindle;
    }

};
} // namespace Ardeval

namespace boost
{
namespace serialization
{
// These overloads are the entry points for the archive operators. The saves ignore the version
// argument, since StockRecordAccess decides the layout; most loads pass it on.
void save(misc::qnBOBoostArchive& archive, const Ardeval::qnvWorkpiece& object, unsigned int)
{
    Ardeval::StockRecordAccess::SaveWorkpiece(archive, object);
}
void load(misc::qnBIBoostArchive& archive, Ardeval::qnvWorkpiece& object, unsigned int version)
{
    Ardeval::StockRecordAccess::LoadWorkpiece(archive, object, version);
}
void save(misc::qnBOBoostArchive& archive, const Ardeval::qnvFieldWorkpiece& object, unsigned int)
{
    Ardeval::StockRecordAccess::SaveFieldWorkpiece(archive, object);
}
void load(misc::qnBIBoostArchive& archive, Ardeval::qnvFieldWorkpiece& object, unsigned int version)
{
    // This version belongs to the 3-axis stock alone. The base object and the height field inside
    // it are loaded with versions of their own.
    Ardeval::StockRecordAccess::LoadFieldWorkpiece(archive, object, version);
}
void save(misc::qnBOBoostArchive& archive, const Ardeval::qnvExtFieldWorkpiece& object, unsigned int)
{
    Ardeval::StockRecordAccess::SaveExtWorkpiece(archive, object);
}
void load(misc::qnBIBoostArchive& archive, Ardeval::qnvExtFieldWorkpiece& object, unsigned int version)
{
    Ardeval::StockRecordAccess::LoadExtWorkpiece(archive, object, version);
}
void save(misc::qnBOBoostArchive& archive, const Ardeval::qnvHeightField2d& object, unsigned int)
{
    Ardeval::StockRecordAccess::SaveHeightField(archive, object);
}
void load(misc::qnBIBoostArchive& archive, Ardeval::qnvHeightField2d& object, unsigned int version)
{
    // The version selects between whole records and the older element layouts.
    Ardeval::StockRecordAccess::LoadHeightField(archive, object, version);
}
void save(misc::qnBOBoostArchive& archive, const Ardeval::qnvListSurface& object, unsigned int)
{
    Ardeval::StockRecordAccess::SaveSurface(archive, object);
}
void load(misc::qnBIBoostArchive& archive, Ardeval::qnvListSurface& object, unsigned int version)
{
    // The version decides whether the magnitude and the id counter are present and how the nails
    // are laid out.
    Ardeval::StockRecordAccess::LoadSurface(archive, object, version);
}
void save(misc::qnBOBoostArchive& archive, const Ardeval::qnvExtFieldRenderManager& object, unsigned int)
{
    Ardeval::StockRecordAccess::SaveRenderManager(archive, object);
}
void load(misc::qnBIBoostArchive& archive, Ardeval::qnvExtFieldRenderManager& object, unsigned int)
{
    // Drops the version because this record has a single layout; a new field would need it passed
    // on.
    Ardeval::StockRecordAccess::LoadRenderManager(archive, object);
}
} // namespace serialization
} // namespace boost
