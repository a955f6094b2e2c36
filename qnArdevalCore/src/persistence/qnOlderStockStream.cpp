/*
 * Reads stock streams of older layouts into a new workpiece and swaps it into the caller's pointer
 * once all of it has been read. The header string selects the layout: one kind builds its grids
 * from stored scalings, the others create a workpiece by data model and let a visitor read the
 * body that fits its type. Surface and element counts are compared with the bytes left in the
 * input, where the stream can tell, and surface counts also with the grid that was built. Cells
 * carry no position, so the order of the reads alone decides where each one goes.
 */
#include "qnArdevalCore/persistence/qnOlderStockStream.h"

#include "qnArdevalCore/diagnostics/qnvEngineDebug.h"
#include "qnArdevalCore/diagnostics/qnvEngineLog.h"
#include "qnArdevalCore/persistence/qnNailRecords.h"
#include "qnArdevalCore/stock/qnvExtFieldWorkpiece.h"
#include "qnArdevalCore/stock/qnvFieldWorkpiece.h"
#include "qnArdevalCore/stock/qnvInitStockGeometry.h"
#include "qnArdevalCore/stock/qnvListSurface.h"
#include "qnArdevalCore/triangulation/qnvDataModelFactories.h"

#include <misc/qnBinStream.h>
#include <misc/qnException.h>
#include <moves/qnBinBasicTypes.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Ardeval
{
namespace
{
using Point = qnvWorkpiece::Point;
using Box = qnvWorkpiece::Box;
using Scaling = qnvWorkpiece::Scaling;

// Height 4, normal 12, stamp 4, flag 1 and deviation 4 bytes, as ReadOlderElement takes them; the
// two must change together.
constexpr std::uint64_t kOlderElementBytes = 25;

[[noreturn]] void Corrupt()
{
    throw misc::qnException(0, L"Load File corrupt.");
}

float ReadFloat(misc::qnBIBasicTypes& in)
{
    float value = 0.0f;
    in.ReadFloat(value);
    return value;
}

Point ReadPoint(misc::qnBIBasicTypes& in)
{
    // Separate statements fix the order x, y, z; as arguments of one call the reads could run in
    // any order.
    const float x = ReadFloat(in);
    const float y = ReadFloat(in);
    const float z = ReadFloat(in);
    return Point(x, y, z);
}

// Four bytes as stored, whatever the archive's compact mode says.
std::int32_t ReadInt4(misc::qnBIBasicTypes& in)
{
    // The lowest byte comes first: 1, 2, 0, 0 gives 1 + 2 * 256 = 513, and four bytes of 255 give
    // -1. The unsigned type keeps the shift into the top bit well defined.
    std::uint32_t bits = 0;
    for (int b = 0; b < 4; ++b)
    {
        std::uint8_t byte = 0;
        in.ReadUChar(byte);
        bits |= static_cast<std::uint32_t>(byte) << (8 * b);
    }
    return static_cast<std::int32_t>(bits);
}

std::uint64_t Remaining(misc::qnBIBasicTypes& in)
{
    return in.GetStream()->GetRemainingBytes();
}

// Whether `count` records of at least `bytes` each can still be in the
// input; a stream that cannot tell passes and hits the short read instead.
bool Fits(misc::qnBIBasicTypes& in, std::uint64_t count, std::uint64_t bytes)
{
    // Dividing the remaining bytes, not multiplying the count, keeps a huge count from
    // overflowing: with 100 bytes left and 25 per record, 4 pass and 5 do not. `bytes` must not be
    // 0.
    const std::uint64_t remaining = Remaining(in);
    return remaining == misc::qnBinInputStream::kUnknownRemaining || count <= remaining / bytes;
}

bool ElementsFit(misc::qnBIBasicTypes& in, std::uint64_t count)
{
    return Fits(in, count, kOlderElementBytes);
}

std::uint64_t SizeBytes(const misc::qnBIBasicTypes& in)
{
    return in.sizes64 ? 8 : 4;
}

// Height, normal, stamp, first flag byte and deviation; the rest stays.
void ReadOlderElement(misc::qnBIBasicTypes& in, qnvSurfaceElement& element)
{
    // flag1 is not set here. ReadSurfaceCells clears it on its fresh element, while the field
    // stock reads straight into its existing nails and keeps the value they have.
    element.height = ReadFloat(in);
    qnvVertexData& d = element.vertexData;
    for (float& n : d.normal)
        n = ReadFloat(in);
    d.stamp = nailrecords::StampOfMoveIndex(ReadInt4(in));
    in.ReadUChar(d.flag0);
    const float deviation = ReadFloat(in);
    // Copies the float's bits unchanged, with no conversion to the type of the field.
    std::memcpy(&d.deviation, &deviation, sizeof deviation);
}

std::uint64_t ReadSurfaceSize(misc::qnBIBasicTypes& in)
{
    std::uint64_t n = 0;
    in.ReadSize(n);
    QNV_DEBUG_LINE(L"nSurfaceSize: " << n);
    return n;
}

std::uint64_t CellCount(const qnvListSurface& surface)
{
    return static_cast<std::uint64_t>(surface.GetCountU()) * static_cast<std::uint64_t>(surface.GetCountV());
}

void CheckSurfaceSize(misc::qnBIBasicTypes& in, std::uint64_t n, std::uint64_t cells)
{
    // A count of 0 is accepted whatever the grid's size; ReadSurfaceCells then reads nothing and
    // leaves the nails as they are.
    if (n == 0)
        return;
    // Every cell holds at least its count.
    if (!Fits(in, n, SizeBytes(in)))
        Corrupt();
    if (n != cells)
        throw misc::qnException(0, L"Cannot deserialize ListSurface: Different nailcount.");
}

// The body of one surface after its count.
void ReadSurfaceCells(misc::qnBIBasicTypes& in, qnvListSurface& surface, std::uint64_t n)
{
    if (n == 0)
        return;
    CheckSurfaceSize(in, n, CellCount(surface));
    // U runs fastest. With 3 cells along U, the fifth stored cell goes to i = 1, j = 1.
    for (int j = 0; j < surface.GetCountV(); ++j)
        for (int i = 0; i < surface.GetCountU(); ++i)
        {
            std::uint64_t k = 0;
            in.ReadSize(k);
            if (!ElementsFit(in, k))
                Corrupt();
            qnvSurfaceElementList* nail = surface.GetNailForWrite(i, j);
            // The stock was initialized before this, so a nail may already hold elements; without
            // the clear the stored ones would be added to them.
            nail->clear();
            nail->reserve(static_cast<std::size_t>(misc::BoundedReservation(k, sizeof(qnvSurfaceElement))));
            for (std::uint64_t e = 0; e < k; ++e)
            {
                qnvSurfaceElement element;
                ReadOlderElement(in, element);
                element.vertexData.flag1 = 0;
                nail->push_back(element);
            }
        }
}

void ReadSurface(misc::qnBIBasicTypes& in, qnvListSurface& surface)
{
    ReadSurfaceCells(in, surface, ReadSurfaceSize(in));
}

// Z first, then X and Y when all three directions are there; the first
// count was read (and checked) before the stock was sized.
void ReadSurfaces(misc::qnBIBasicTypes& in, qnvExtFieldWorkpiece& stock, std::uint64_t firstSize)
{
    ReadSurfaceCells(in, stock.GetSurface(2), firstSize);
    // Reports the mode the caller set before sizing the stock, so that mode also decides how many
    // surfaces are taken from the stream.
    if (stock.IsAllDirections())
    {
        ReadSurface(in, stock.GetSurface(0));
        ReadSurface(in, stock.GetSurface(1));
    }
    stock.MarkAllSubVolumes(true);
}

// The first surface's count against what the input can hold, before the
// stock is sized from the stored box.
void PrecheckSurfaceSize(misc::qnBIBasicTypes& in, std::uint64_t n)
{
    if (n != 0 && !Fits(in, n, SizeBytes(in)))
        Corrupt();
}

// A lower bound on the nails a field over `box` at `precision` gets along X
// and Y, without building it (the sizing may add a nail per axis); beyond
// what any input holds when the step is degenerate.
std::uint64_t LeastNails(const Box& box, float precision)
{
    std::uint64_t product = 1;
    for (const float length : {box.max.x - box.min.x, box.max.y - box.min.y})
    {
        // Rounding down keeps this a lower bound: 10.5 by 4.2 at precision 1 gives 10 * 4 = 40.
        const double n = std::floor(static_cast<double>(length) / static_cast<double>(precision));
        // The negated test also catches NaN, as from a length and precision of 0, and the second
        // one catches infinity. Factors of at most 1e9 keep the product within 64 bits.
        if (!(n >= 0.0) || n > 1e9)
            return ~std::uint64_t(0);
        product *= static_cast<std::uint64_t>(n);
    }
    return product;
}

// Accept selects the overload for the workpiece's type, and with it the layout to read. The two
// points were consumed before the visit; only the field stock uses them, as the corners of its
// initial cube.
class BodyReader final : public qnvWorkpieceVisitor
{
public:
    BodyReader(misc::qnBIBasicTypes& in, const Point& first, const Point& second)
        : m_in(in), m_first(first), m_second(second)
    {
    }

    void Visit(qnvExtFieldWorkpiece& stock) override
    {
        std::uint8_t all = 0;
        m_in.ReadUChar(all);
        stock.SetDirectionMode(all != 0);
        const float precision = ReadFloat(m_in);
        const Point a = ReadPoint(m_in);
        const Point b = ReadPoint(m_in);
        const Box world(a, b);
        const std::uint64_t firstSize = ReadSurfaceSize(m_in);
        PrecheckSurfaceSize(m_in, firstSize);
        // Every cell of the Z grid holds at least its count.
        if (firstSize != 0 && !Fits(m_in, LeastNails(world, precision), SizeBytes(m_in)))
            Corrupt();
        stock.InitializeFromGeometry(qnvInitStockCube(world.min, world.max), 0.0f, world, precision, Box());
        ReadSurfaces(m_in, stock, firstSize);
    }

    void Visit(qnvFieldWorkpiece& stock) override
    {
        const float precision = ReadFloat(m_in);
        const Point size = ReadPoint(m_in);
        const Point origin = ReadPoint(m_in);
        // This layout stores an origin and a size where the other stores two corners: origin 1 and
        // size 4 span 1 to 5.
        const Box world(origin, origin + size);
        std::uint64_t n = 0;
        m_in.ReadSize(n);
        // A field has one element per nail and no count per nail, so the whole count is measured
        // in elements. Unlike for a surface, 0 is refused.
        if (n == 0 || !ElementsFit(m_in, n))
            Corrupt();
        if (!ElementsFit(m_in, LeastNails(world, precision)))
            Corrupt();
        stock.InitializeFromGeometry(qnvInitStockCube(m_first, m_second), 0.0f, world, precision, Box());
        const int nx = stock.GetNailCountX();
        const int ny = stock.GetNailCountY();
        // The exact grid is known only after the sizing, which may add nails to the estimate, so
        // this comparison has to wait until here.
        if (n != static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(ny))
            throw misc::qnException(0, L"Cannot deserialize FieldWorkpiece: Different nailcount.");
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                ReadOlderElement(m_in, stock.GetNail(i, j));
        stock.MarkAllNailsChanged();
        stock.MarkAllSubVolumesChanged();
    }

private:
    misc::qnBIBasicTypes& m_in;
    Point m_first;
    Point m_second;
};

// The grid comes from stored origins, spacings and counts, not from a box and a precision. There
// is no direction flag in this layout; all three surfaces are expected.
misc::qnAutoPointer<qnvWorkpiece> ReadTreskalKq(misc::qnBIBasicTypes& in)
{
    const Point origin = ReadPoint(in);
    const Point spacing = ReadPoint(in);
    std::uint64_t counts[3] = {0, 0, 0};
    for (std::uint64_t& c : counts)
        in.ReadSize(c);
    Scaling s[3];
    const float origins[3] = {origin.x, origin.y, origin.z};
    const float spacings[3] = {spacing.x, spacing.y, spacing.z};
    for (int a = 0; a < 3; ++a)
    {
        // 2147483647 is the largest int, so the cast below keeps the value.
        if (counts[a] > 2147483647u)
            Corrupt();
        const int count = static_cast<int>(counts[a]);
        // The length runs from the first nail to the last: 5 nails at spacing 0.5 give 4 * 0.5 =
        // 2.
        s[a] = Scaling(count, spacings[a], static_cast<float>(count - 1) * spacings[a], origins[a]);
    }
    std::uint64_t firstSize = ReadSurfaceSize(in);
    PrecheckSurfaceSize(in, firstSize);
    misc::qnAutoPointer<qnvWorkpiece> created = CreateWorkpieceForDataModel(ArdevalUtil::QNV_FM_DEXELBLOCK);
    auto& stock = static_cast<qnvExtFieldWorkpiece&>(*created);
    stock.SetDirectionMode(true);
    Box world;
    stock.InitializeWorldFromScaling(s[0], s[1], s[2], world,
                                     std::max(spacings[0], std::max(spacings[1], spacings[2])));
    ReadSurfaces(in, stock, firstSize);
    return created;
}
} // namespace

// Headers must match exactly, trailing blank included. The result is still unsized; the body
// reader initializes it.
misc::qnAutoPointer<qnvWorkpiece> CreateWorkpieceFromStreamHeader(const std::wstring& header)
{
    if (header == L"Ardeval field-workpiece ")
        return CreateWorkpieceForDataModel(ArdevalUtil::QNV_FM_FIELD);
    if (header == L"Ardeval ext-field-workpiece ")
        return CreateWorkpieceForDataModel(ArdevalUtil::QNV_FM_DEXELBLOCK);
    throw misc::qnException(0, L"qnvWorkpiece::CreateFromStreamHeader: Unknown static workpiece-header!");
}

void ReadOlderStockStream(misc::qnBIBasicTypes& in, misc::qnAutoPointer<qnvWorkpiece>& stock)
{
    std::wstring header;
    in.ReadWString(header);
    misc::qnAutoPointer<qnvWorkpiece> read;
    if (header == L"Ardeval treskal-kq-workpiece ")
        read = ReadTreskalKq(in);
    else
    {
        read = CreateWorkpieceFromStreamHeader(header);
        // These points precede the body in both remaining layouts and must be consumed even when
        // the body does not use them.
        const Point first = ReadPoint(in);
        const Point second = ReadPoint(in);
        BodyReader body(in, first, second);
        read->Accept(body);
    }
    // Swapping only after the last read means an exception anywhere above leaves the caller's
    // stock as it was.
    stock.Swap(read);
}
} // namespace Ardeval
