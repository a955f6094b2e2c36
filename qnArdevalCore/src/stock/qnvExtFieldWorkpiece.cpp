/*
 * Stores a stock as nail boards: Z in both modes, X and Y too in all-directions mode.
 * InitializeSaveWorld derives one scaling per axis from a box and a precision, and
 * InitializeWorldFromScaling sizes surfaces, change trackers and structures from them. Cuts are
 * buffered in intersection structures, either a single one or one per division, as chosen by
 * SetSingleThreaded and SetInterleaving, until FlushPendingCuts finishes them. Turning changes are
 * kept in m_rotational and are synced into the milling model before the division threads read it.
 */
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/InterleavedIntersectionStructuresImpl.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <qnArdevalCore/tooltrace/qnvMeshCreation.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMeshUtility.h>
#include <qnArdevalCore/turning/qnvIntersectionStructures_AllFields.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace Ardeval
{
// Instantiates the template's members in this translation unit, where the Impl header is included,
// so other units can link to them without that header.
template class InterleavedIntersectionStructures<qnvExtFieldIntersectionStructure, qnvExtFieldWorkpiece>;

namespace
{
// Waking a team from a passive wait takes 0.1 to 0.4 ms here.
constexpr std::int64_t kExtFinishInTurnBelowNs = 150000;

const qnvEngineDebug& Settings()
{
    return *qnvEngineDebug::GetInstance();
}

std::wstring Digits8(float x)
{
    std::wostringstream s;
    s << std::setprecision(8) << x;
    return s.str();
}

// One axis of the memory estimate: trunc(max(0, length / precision)) + 2, saturating.
unsigned __int128 EstimateFactor(float length, float precision)
{
    const float q = std::max(0.0f, length / precision);
    if (std::isnan(q) || q >= 4.0e18f)
        return static_cast<unsigned __int128>(4000000000000000000ull);
    return static_cast<unsigned __int128>(static_cast<std::uint64_t>(q)) + 2u;
}

float Extent(const cadcam::qn3dBoundingBox<float>& box, int axis)
{
    return axis == 0 ? box.max.x - box.min.x : axis == 1 ? box.max.y - box.min.y : box.max.z - box.min.z;
}

float Min(const cadcam::qn3dBoundingBox<float>& box, int axis)
{
    return axis == 0 ? box.min.x : axis == 1 ? box.min.y : box.min.z;
}
} // namespace

// Model kind 2 is the value SetDirectionMode sets for Z only. All three surfaces exist from the
// start, so GetSurface can return X and Y even when they have no grid yet.
qnvExtFieldWorkpiece::qnvExtFieldWorkpiece()
    : m_surfaceZ(new qnvListSurface(qnvCoordinateSelector(2))),
      m_surfaceX(new qnvListSurface(qnvCoordinateSelector(0))),
      m_surfaceY(new qnvListSurface(qnvCoordinateSelector(1))),
      m_extFieldStructures(new ExtFieldStructures(this)), m_renderManager(new qnvExtFieldRenderManager(this)),
      m_rotational(new qnvUpdatedRenderable_RotationalFieldInstance(this))
{
    SetModelKind(2);
}

qnvTurningSpindleState& qnvExtFieldWorkpiece::GetTurningSpindleState()
{
    return m_rotational->spindleState;
}

const qnvTurningSpindleState& qnvExtFieldWorkpiece::GetTurningSpindleState() const
{
    return m_rotational->spindleState;
}

qnvExtFieldWorkpiece::~qnvExtFieldWorkpiece()
{
    const std::uint64_t enhanced = m_enhancedNormalCount.load();
    if (enhanced != 0 && Settings().m_ShowDebugMessages.value)
    {
        // Rounds to a tenth of a percent: 1 of 3 gives 333.33, plus 0.5 and floored 333, so 33.3.
        // The lower bound of 1 avoids a division by zero when no normal was counted as examined.
        const double share =
            std::floor(double(enhanced) / double(std::max<std::uint64_t>(1, m_examinedNormalCount.load())) *
                           1000.0 +
                       0.5) /
            10.0;
        std::wostringstream s;
        s << std::fixed << std::setprecision(1) << share;
        QNV_DEBUG_LINE(L"Enhanced normals: " << s.str() << L" %");
    }
}

// Only sets the flag and the model kind. The X and Y surfaces get their grids in
// InitializeWorldFromScaling, and only if the flag is set by then, so the mode has to be chosen
// before the world is initialized.
void qnvExtFieldWorkpiece::SetDirectionMode(bool allDirections)
{
    m_allDirections = allDirections;
    SetModelKind(allDirections ? 3 : 2);
}

// Forwards to the const overload to keep a single switch. Casting const away is valid because this
// object is not const here.
qnvListSurface& qnvExtFieldWorkpiece::GetSurface(int direction)
{
    return const_cast<qnvListSurface&>(static_cast<const qnvExtFieldWorkpiece*>(this)->GetSurface(direction));
}

const qnvListSurface& qnvExtFieldWorkpiece::GetSurface(int direction) const
{
    switch (direction)
    {
    case 0:
        return *m_surfaceX;
    case 1:
        return *m_surfaceY;
    case 2:
        return *m_surfaceZ;
    default:
        throw misc::qnException(0, L"Ardeval::qnvExtFieldWorkpiece::GetSurface: Unknown nail direction!");
    }
}

VolumeGrid& qnvExtFieldWorkpiece::GetVolumeGrid(int direction)
{
    detail::CheckDirectionIndex(direction);
    return m_volume[direction];
}

// Compares the shortest with the longest side: 100 x 100 x 0.02 gives 2e-4 and passes, 100 x 100 x
// 0.005 gives 5e-5 and does not. A box shrunk to a point gives 0 / 0, a NaN that compares false.
bool qnvExtFieldWorkpiece::IsNotTooThin(const Box& box)
{
    const float dx = box.max.x - box.min.x, dy = box.max.y - box.min.y, dz = box.max.z - box.min.z;
    return std::min({dx, dy, dz}) / std::max({dx, dy, dz}) >= 1e-4f;
}

void qnvExtFieldWorkpiece::ResetVolumeTrackers()
{
    for (int d = 0; d < 3; ++d)
        m_volume[d].Initialize(GetSurface(d).GetScalingU(), GetSurface(d).GetScalingV());
}

const qnvSurfaceElementList* qnvExtFieldWorkpiece::GetZNailAt(float i, float j) const
{
    // Written as a negated comparison so that NaN is refused along with values too large for an
    // int, whose cast would be undefined. The cast truncates towards zero: 3.9 becomes 3 and -0.5
    // becomes 0.
    if (!(std::fabs(i) < 2.0e9f) || !(std::fabs(j) < 2.0e9f))
        return nullptr;
    return m_surfaceZ->GetNail(static_cast<int>(i), static_cast<int>(j));
}

// ---------------------------------------------------------------- sizing

qnvWorkpiece::Scaling qnvExtFieldWorkpiece::SnapScaling(float min, float extent, float precision)
{
    const std::int32_t d = NailCount(extent, precision);
    float e = (extent - 2e-6f) / static_cast<float>(d - 1);
    for (int round = 0; round < 10; ++round)
    {
        const Scaling s(d + 2, e, static_cast<float>(d + 1) * e, min + 1e-6f - e);
        // The outer nails must still enclose the box. A smaller spacing only narrows the board
        // further, so there is no point in another round.
        if (s.origin > min || min + extent > s.origin + s.length)
            break;
        if (min + extent > s.origin + static_cast<float>(d) * e)
            return s;
        e -= 5e-7f;
    }
    throw misc::qnException(0, L"Unable to snap nail board to borders");
}

// Applies the same 1e-4 limit as IsNotTooThin, but throws, so InitializeSaveWorld stops before it
// touches a surface.
void qnvExtFieldWorkpiece::CheckStockThickness(const Box& box)
{
    box.CheckInitialized();
    const float extent[3] = {Extent(box, 0), Extent(box, 1), Extent(box, 2)};
    const float largest = std::max({extent[0], extent[1], extent[2]});
    if (std::min({extent[0], extent[1], extent[2]}) / largest < 1e-4f)
        throw misc::qnException(0, L"Ardeval::qnvExtFieldWorkpiece::InitializeSaveWorld: Too thin stock!");
}

void qnvExtFieldWorkpiece::InitializeSaveWorld(const Box& box, float precision, bool snapToBorder)
{
    CheckStockThickness(box);
    float extent[3] = {Extent(box, 0), Extent(box, 1), Extent(box, 2)};
    const float largest = std::max({extent[0], extent[1], extent[2]});
    float p[3];
    for (int a = 0; a < 3; ++a)
    {
        extent[a] = std::max(extent[a], 1e-4f * largest);
        // Capping the precision at half the side keeps at least two steps on a thin axis: a side
        // of 1 at precision 2 is sampled with 0.5.
        p[a] = std::min(precision, extent[a] / 2.0f);
    }
    Scaling s[3];
    Box world = box;
    if (Settings().m_HasCentralNail.value)
    {
        for (int a = 0; a < 3; ++a)
        {
            // An odd count puts nail (n - 1) / 2 in the middle of the box, as the overhang is
            // equal on both sides. A side of 10 at precision 1 gives 10, raised to 11, and nail 5
            // is the central one. This setting takes precedence over snapToBorder.
            std::int32_t n =
                std::max<std::int32_t>(2, static_cast<std::int32_t>(std::floor(extent[a] / p[a])));
            if (n % 2 == 0)
                ++n;
            const float spacing = (extent[a] + 2.0f * kBoardOverhang * p[a]) / static_cast<float>(n - 1);
            s[a] =
                Scaling(n, spacing, static_cast<float>(n - 1) * spacing, Min(box, a) - kBoardOverhang * p[a]);
        }
        InitializeWorldFromScaling(s[0], s[1], s[2], world, precision);
        return;
    }
    if (snapToBorder)
    {
        // A failure to snap is not an error for the caller: the box is restored and the board with
        // overhang below is used. The catch also covers exceptions from
        // InitializeWorldFromScaling, which can simply run again.
        try
        {
            for (int a = 2; a >= 0; --a)
                s[a] = SnapScaling(Min(box, a), extent[a], p[a]);
            InitializeWorldFromScaling(s[0], s[1], s[2], world, precision);
            return;
        }
        catch (const misc::qnException&)
        {
            world = box;
        }
    }
    float length[3], axisPrecision[3] = {p[0], p[1], p[2]};
    for (int a = 0; a < 3; ++a)
        length[a] = extent[a] + 2.0f * kBoardOverhang * p[a];
    // Coarsens the longest axis only, and only if it is more than twice the shortest: lengths 100,
    // 20 and 20 with factor 3 triple the precision value of the first. Overhang and origin still
    // use p, so the board's extent stays the same.
    const float coarse = Settings().m_CoarseFactorTubeWorkpiece.value;
    if (coarse > 1.0f)
    {
        int longest = 0, shortest = 0;
        for (int a = 1; a < 3; ++a)
        {
            if (length[a] > length[longest])
                longest = a;
            if (length[a] < length[shortest])
                shortest = a;
        }
        if (length[longest] > 2.0f * length[shortest])
            axisPrecision[longest] *= coarse;
    }
    for (int a = 2; a >= 0; --a)
    {
        const std::int32_t n = NailCount(length[a], axisPrecision[a]);
        s[a] =
            Scaling(n, length[a] / static_cast<float>(n - 1), length[a], Min(box, a) - kBoardOverhang * p[a]);
    }
    InitializeWorldFromScaling(s[0], s[1], s[2], world, precision);
}

void qnvExtFieldWorkpiece::InitializeWorldFromScaling(const Scaling& x, const Scaling& y, const Scaling& z,
                                                      Box& worldBox, float precision)
{
    // Checked before anything is changed, so a refused call leaves the present world as it was.
    if (x.count < 2 || y.count < 2 || z.count < 2)
        throw misc::qnException(0,
                                L"qnvExtFieldWorkpiece::InitializeWorldFromScaling: Cannot initialize world "
                                L"with a less than 2 nails per dimension!");
    // Stays false until the end of the rebuild. If a step in between throws, GetFieldScaling
    // refuses to hand out half-built grids.
    m_initialized = false;
    // The rotational field lives on the old grids.
    m_rotational->ReleaseField();
    const Scaling* s[3] = {&x, &y, &z};
    Point lo, hi;
    float* l[3] = {&lo.x, &lo.y, &lo.z};
    float* h[3] = {&hi.x, &hi.y, &hi.z};
    // A scaling may have a negative length: origin 5 and length -2 cover 3 to 5. The field box
    // needs its corners in ascending order.
    for (int a = 0; a < 3; ++a)
    {
        *l[a] = std::min(s[a]->origin, s[a]->origin + s[a]->length);
        *h[a] = std::max(s[a]->origin, s[a]->origin + s[a]->length);
    }
    const Box fieldBox(lo, hi);
    // An uninitialized box is filled in for the caller through the reference.
    if (!worldBox.IsInitialized())
        worldBox = fieldBox;
    // The grid axes are cyclic: Z has (x, y), X has (y, z), Y has (z, x). CrossingNailsAgree,
    // RegisterDirection and GetFieldScaling depend on this order, so a swapped pair would make
    // them read the wrong nails or axis.
    m_surfaceZ->Initialize(x, y, z.origin, z.length);
    if (m_allDirections)
    {
        m_surfaceX->Initialize(y, z, x.origin, x.length);
        m_surfaceY->Initialize(z, x, y.origin, y.length);
    }
    const Scaling& zs = m_allDirections ? m_surfaceY->GetScalingU() : z;
    if (!m_temporary && Settings().m_ShowDebugMessages.value)
    {
        const Scaling& xs = m_surfaceZ->GetScalingU();
        const Scaling& ys = m_allDirections ? m_surfaceX->GetScalingU() : y;
        QNV_DEBUG_LINE(L"5x-Model Nails      : (" << xs.count << L", " << ys.count << L", " << zs.count
                                                  << L")" << L", Memory: " << (GetMemoryUsage() >> 20)
                                                  << L" MB");
        QNV_DEBUG_LINE(L"5x-Model Precisions : (" << Digits8(xs.spacing) << L", " << Digits8(ys.spacing)
                                                  << L", " << Digits8(zs.spacing) << L")" << L", given: "
                                                  << Digits8(precision));
        QNV_DEBUG_LINE(L"5x-Model Size       : " << L"[" << Digits8(x.length) << L"," << Digits8(y.length)
                                                 << L"," << Digits8(z.length) << L"]" << L", Position: "
                                                 << L"[" << Digits8(x.origin) << L"," << Digits8(y.origin)
                                                 << L"," << Digits8(z.origin) << L"]");
    }
    const Scaling xy[2] = {m_surfaceZ->GetScalingU(), m_surfaceZ->GetScalingV()};
    // In Z-only mode the unsized Y surface has no Z spacing to offer.
    const float effective = std::max({xy[0].spacing, xy[1].spacing, m_allDirections ? zs.spacing : 0.0f});
    SetWorld(xy, effective, worldBox, fieldBox, Point(x.length, y.length, z.length));
    // The trackers follow the same cyclic pairs. They take the arguments rather than the surfaces,
    // so all three have a grid in Z-only mode as well.
    m_volume[0].Initialize(y, z);
    m_volume[1].Initialize(z, x);
    m_volume[2].Initialize(x, y);
    m_renderPrepared = false;
    ResetIntersectionStructures();
    m_extFieldStructures->Recreate();
    SubVolumeList() = m_surfaceZ->GetSubVolumes();
    m_initialized = true;
}

// ---------------------------------------------------------------- small operations

void qnvExtFieldWorkpiece::GetFieldScaling(Scaling& x, Scaling& y, Scaling& z) const
{
    if (!m_initialized)
        throw misc::qnException(0, L"Can't return field-scaling for non-initialized workpiece!");
    x = m_surfaceZ->GetScalingU();
    y = m_surfaceZ->GetScalingV();
    // The z axis is read from the Y surface, whose U axis it is. In Z-only mode a scaling with
    // count 0 is returned; CheckCellFaceConsistency then clamps the box's z range to nothing and
    // records no face.
    z = m_allDirections ? m_surfaceY->GetScalingU() : Scaling(0, 1.0f, 0.0f, 0.0f);
}

float qnvExtFieldWorkpiece::GetMinSpacing() const
{
    float s = std::min(GetXYScalings()[0].spacing, GetXYScalings()[1].spacing);
    if (m_allDirections)
        s = std::min(s, m_surfaceY->GetScalingU().spacing);
    return s;
}

float qnvExtFieldWorkpiece::GetMaxSpacing() const
{
    float s = std::max(GetXYScalings()[0].spacing, GetXYScalings()[1].spacing);
    if (m_allDirections)
        s = std::max(s, m_surfaceY->GetScalingU().spacing);
    return s;
}

// Adds up the nails of the boards: a * b for Z, and b * c plus c * a for X and Y, written as c *
// (a + b). Factors of 10 on every axis give 100 nails for Z only and 300 for all directions. The
// third parameter is not used.
std::uint64_t qnvExtFieldWorkpiece::EstimateMemory(float precision, const Box& stockBox, const Box&)
{
    stockBox.CheckInitialized();
    const unsigned __int128 a = EstimateFactor(Extent(stockBox, 0), precision);
    const unsigned __int128 b = EstimateFactor(Extent(stockBox, 1), precision);
    const unsigned __int128 c = EstimateFactor(Extent(stockBox, 2), precision);
    unsigned __int128 bytes = kNailBytes * a * b;
    if (m_allDirections)
        bytes += kNailBytes * c * (a + b);
    bytes *= 4u;
    // The result is capped, because a plain cast would keep just the low 64 bits and make a huge
    // estimate look small.
    return bytes > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(bytes);
}

std::uint64_t qnvExtFieldWorkpiece::EstimateSubVolumeMemory()
{
    return std::uint64_t(m_surfaceZ->GetCells().size()) * 1080u;
}

std::uint64_t qnvExtFieldWorkpiece::GetMemoryUsage() const
{
    return m_surfaceX->GetMemoryUsage() + m_surfaceY->GetMemoryUsage() + m_surfaceZ->GetMemoryUsage();
}

std::uint64_t qnvExtFieldWorkpiece::GetNumberOfNailPoints() const
{
    std::uint64_t total = 0;
    for (const qnvListSurface* surface : {m_surfaceX.get(), m_surfaceY.get(), m_surfaceZ.get()})
    {
        for (const qnvSurfaceElementList* cell : surface->GetCells())
            total += cell != nullptr ? cell->size() : 0u;
    }
    return total;
}

void qnvExtFieldWorkpiece::PrintNailStatistics() const
{
    if (!Settings().m_ShowDebugMessages.value)
        return;
    const wchar_t letters[3] = {L'X', L'Y', L'Z'};
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = GetSurface(d);
        std::uint64_t k = 0, j = 0, i = 0, total = 0;
        for (const qnvSurfaceElementList* cell : surface.GetCells())
        {
            ++j;
            // Cells pointing to the surface's common empty or default nail are the supernails.
            // They are taken out first, so the empty count and the points below concern only the
            // remaining cells, which the output calls unique.
            if (cell == surface.GetEmptyNail() || cell == surface.GetDefaultNail())
            {
                ++k;
                continue;
            }
            if (cell == nullptr || cell->empty())
                ++i;
            else
                total += cell->size();
        }
        const std::uint64_t unique = j - k;
        // Integer division drops the fraction, so shares of 1 and 2 out of 3 print as 33 and 66
        // and need not add up to 100.
        const auto percent = [j](std::uint64_t x)
        { return j == 0 ? 0u : static_cast<unsigned>(100u * x / j); };
        QNV_DEBUG_LINE(letters[d] << L": " << k << L" / " << j << L" supernails (" << percent(k) << L"%)");
        QNV_DEBUG_LINE(letters[d] << L": " << unique << L" / " << j << L" unique nails  (" << percent(unique)
                                  << L"%)");
        QNV_DEBUG_LINE(letters[d] << L": " << i << L" / " << j << L" empty nails  (" << percent(i) << L"%)");
        QNV_DEBUG_LINE(letters[d] << L": " << total << L" unique points, "
                                  << Digits8(unique == 0 ? 0.0f : float(double(total) / double(unique)))
                                  << L" average per nail");
    }
    QNV_DEBUG_LINE(L"5x-Model Memory: " << (GetMemoryUsage() >> 20) << L" MB");
}

void qnvExtFieldWorkpiece::SetProgressHandler(qnIProgressHandlerBase* handler)
{
    qnvWorkpiece::SetProgressHandler(handler);
}

void qnvExtFieldWorkpiece::ReleaseIntersectionBuffers()
{
    // The order matters: turning changes are synced before ReleaseField drops the field that holds
    // them, and buffered cuts are finished before Recreate replaces their structures. The
    // structures of the surfaces themselves are not recreated here.
    m_rotational->SyncRotationalChangesTo3d();
    m_rotational->ReleaseField();
    GetIntersectionStructures().FinishAll();
    GetIntersectionStructures().Recreate();
    m_extFieldStructures->FinishAll();
    m_extFieldStructures->Recreate();
}

// ---------------------------------------------------------------- intersection structures

void qnvExtFieldWorkpiece::ResizeSurfaceStructures(std::uint64_t count, bool groupsEnabled, bool single)
{
    ForEachActiveSurface(
        [&](qnvListSurface& surface)
        {
            qnvListSurface::IntersectionStructures& structures = surface.GetIntersectionStructures();
            if (single)
                structures.FinishDivisions();
            else
            {
                structures.FinishSingle();
                // New division structures are built by their divisions at
                // their first use in the region, not in turn before it.
                structures.Resize(count, qnvListSurface::IntersectionStructures::Building::ByFirstUse);
            }
            // The single structure groups nails on one thread, the divisions on several.
            structures.SetActiveCount(single ? 1 : count, groupsEnabled);
        });
}

void qnvExtFieldWorkpiece::SetInterleaving(const std::uint64_t& divisionCount, bool groupsEnabled)
{
    // The threads read the milling model: turning changes reach it first, here on the engine's thread.
    m_rotational->SyncRotationalChangesTo3d();
    qnvWorkpiece::SetInterleaving(divisionCount, groupsEnabled);
    m_interleavedPass = true;
    m_extFieldStructures->FinishSingle();
    m_extFieldStructures->Resize(divisionCount);
    m_extFieldStructures->SetActiveCount(divisionCount, groupsEnabled);
    ResizeSurfaceStructures(divisionCount, groupsEnabled, false);
}

// Counterpart of SetInterleaving: here the divisions are finished before the single structure
// takes over. Nothing is resized; only the active count drops to 1.
void qnvExtFieldWorkpiece::SetSingleThreaded(bool groupsEnabled)
{
    qnvWorkpiece::SetSingleThreaded(groupsEnabled);
    m_interleavedPass = false;
    m_extFieldStructures->FinishDivisions();
    m_extFieldStructures->SetActiveCount(1, groupsEnabled);
    ResizeSurfaceStructures(1, groupsEnabled, true);
}

void qnvExtFieldWorkpiece::ResetIntersectionStructure(void* ignored, const FieldInterleaving& interleaving)
{
    qnvWorkpiece::ResetIntersectionStructure(ignored, interleaving);
    m_extFieldStructures->Finish(interleaving);
    m_extFieldStructures->ResetOne(interleaving);
    ForEachActiveSurface(
        [&](qnvListSurface& surface)
        {
            qnvListSurface::IntersectionStructures& structures = surface.GetIntersectionStructures();
            // Without divisions the whole surface is reset. With them only the given division is
            // finished and cleared, so the buffers of the others stay as they are. In both cases
            // finishing comes before clearing, or the buffered cuts would be lost.
            if (interleaving.divisionCount == 1)
            {
                structures.FinishAll();
                structures.ClearAll();
            }
            else
            {
                structures.Finish(interleaving);
                structures.Clear(interleaving);
            }
        });
}

void qnvExtFieldWorkpiece::ClearIntersectionStructures()
{
    qnvWorkpiece::ClearIntersectionStructures();
    m_extFieldStructures->ClearAll();
    ForEachActiveSurface([](qnvListSurface& surface) { surface.GetIntersectionStructures().ClearAll(); });
}

bool qnvExtFieldWorkpiece::FlushPendingCuts()
{
    bool changed = qnvWorkpiece::FlushPendingCuts();
    // The divisions own disjoint nails: their buffered cuts are finished side
    // by side, each kind and direction after the one before as in a serial flush.
    // The stock's own structures seldom hold anything at a run's end: below
    // kExtFinishInTurnBelowNs they finish on this thread instead of waking a team.
    changed = m_extFieldStructures->FinishDivisionsInParallel(kExtFinishInTurnBelowNs) || changed;
    // The call stands to the left of || on purpose. With changed first, short-circuiting would
    // skip the finish as soon as an earlier step had reported a change, and cuts would stay in the
    // buffers.
    changed = m_extFieldStructures->FinishSingle() || changed;
    ForEachActiveSurface(
        [&](qnvListSurface& surface)
        {
            qnvListSurface::IntersectionStructures& structures = surface.GetIntersectionStructures();
            changed = structures.FinishDivisionsInParallel() || changed;
            changed = structures.FinishSingle() || changed;
        });
    return m_rotational->SyncRotationalChangesTo3d() || changed;
}

MoveIntersectionFlushTracker& qnvExtFieldWorkpiece::GetIntersectionData(int direction,
                                                                        const FieldInterleaving& interleaving)
{
    return GetSurface(direction).GetIntersectionStructures().Get(interleaving).GetFlushTracker();
}

// Finishes one direction of one division and resets its tracker outside the lock, as that
// structure belongs to the given interleaving. The rotational field is shared by all divisions, so
// its sync is done under m_mutex.
void qnvExtFieldWorkpiece::FlushNailDirection(int direction, const FieldInterleaving& interleaving)
{
    qnvIntersectionStructure& structure = GetSurface(direction).GetIntersectionStructures().Get(interleaving);
    structure.FinishAllIntersectors();
    structure.GetFlushTracker().Reset();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rotational->SyncRotationalChangesTo3d();
}

qnvNailGroupField2d<AirGroup>& qnvExtFieldWorkpiece::GetNailGroups(int direction,
                                                                   const FieldInterleaving& interleaving)
{
    return GetSurface(direction).GetIntersectionStructures().Get(interleaving).GetNailGroups();
}

// Changes are tracked in several places: surface flags, nail groups of the single structure and of
// each division, volume grids and sub-volumes. All have to be marked, or a reader of one of them
// would still take its part as unchanged.
void qnvExtFieldWorkpiece::MarkAllNailsChanged()
{
    ForEachActiveSurface(
        [](qnvListSurface& surface)
        {
            surface.SetAllChanged(true);
            qnvListSurface::IntersectionStructures& structures = surface.GetIntersectionStructures();
            if (qnvIntersectionStructure* single = structures.GetSingle())
                single->GetNailGroups().MarkAllGroupsChanged();
            const std::int32_t divisions = static_cast<std::int32_t>(structures.GetDivisionCount());
            for (std::int32_t k = 0; k < divisions; ++k)
                structures.Get(FieldInterleaving(divisions, k)).GetNailGroups().MarkAllGroupsChanged();
        });
    for (VolumeGrid& grid : m_volume)
        grid.MarkAllChanged();
    if (SubVolumeList().IsNull())
        return;
    for (qnvStockSubVolume& s : *SubVolumeList())
        s.changed = true;
}

// ---------------------------------------------------------------- collision meshes

std::int32_t qnvExtFieldWorkpiece::GetCollisionMeshId(const qnvToolElement& element, double safetyDistance)
{
    GetIntersectionStructures().Get(FieldInterleaving(1, 0));
    // This checker never draws: no display-list list.
    if (!m_collisionChecker)
        m_collisionChecker.reset(new qnvMeshCollisionChecker());
    const std::uint64_t key = element.GetElementId();
    // An element's mesh is built and added once; later calls return the id stored under the
    // element's id.
    const auto found = m_collisionIds.find(key);
    if (found != m_collisionIds.end())
        return found->second;
    const cadcam::qnSolidDefinition<double>* solid = element.GetSolid();
    if (solid == nullptr)
        misc::ThrowNullPointerAccess();
    bool fromGeometry = true;
    const qnvMeshCollisionChecker::Mesh mesh = qnvToolMeshUtility::CreateMeshForToolElement(
        element, static_cast<float>(GetSolidDefinitionParameter(*solid)), 0.0f, fromGeometry);
    if (mesh.IsNull())
        misc::ThrowNullPointerAccess();
    // A negative distance counts as 0, so -0.5 gives the single level 0.
    const float level = static_cast<float>(std::max(safetyDistance, 0.0));
    const std::int32_t id = m_collisionChecker->AddMesh(mesh, std::vector<float>{level});
    m_collisionIds.emplace(key, id);
    return id;
}

// Takes ownership of the checker. The stored ids refer to meshes added to the previous one, so
// they are dropped with it. After a null pointer the next GetCollisionMeshId creates a new
// checker.
void qnvExtFieldWorkpiece::SetMeshCollisionChecker(std::unique_ptr<qnvMeshCollisionChecker> checker)
{
    m_collisionChecker = std::move(checker);
    m_collisionIds.clear();
}
} // namespace Ardeval
