// How the next stock is built (data model, precision, initial stock
// tolerance, constrain area, check-stock flag) and what the current one
// answers (rotation, volumes, auxiliary data).
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/engine/qnvEngineStandIns.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvRotationalProfileExtraction.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPolyLine.h>
#include <misc/qnException.h>
#include <misc/qnFloatException.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <list>
#include <string>

namespace Ardeval
{
namespace
{
// Keeps the engine's stock parameters and answers questions about the present stock. Each public
// method opens a qnvEngineCallFrame first, and those that change something also give it a writer
// that records the call. Setters store into m_parameters or m_constrainArea; the check flag and
// the tolerance are also passed on to a stock that already exists. Both profile getters take one
// path: settle the tolerance, bring the rotational field up to date, extract the outline and copy
// it into a vector. With no stock the volumes are 0 and the auxiliary data is null, while the
// profile getters throw.
constexpr float kUnset = 3e38f;

// The stock's rotational field, brought up to date, over both fields' whole index ranges.
qnvRotationalField& UpdatedProfileField(qnvExtFieldWorkpiece& stock, std::int32_t (&range)[4])
{
    // The counts are read after the update, so they describe the updated field. The range holds
    // radial start, radial count, axial start and axial count, in the order the extraction calls
    // receive them.
    qnvRotationalField& field = stock.GetRotationalFieldInstance().GetUpdatedField();
    range[0] = 0;
    range[1] = field.radialNails->GetCount();
    range[2] = 0;
    range[3] = field.axialNails->GetCount();
    return field;
}

// An outline closes where its walk began, which may split a straight edge
// in two: the two collinear lines at the closure become one.
cadcam::qn2dContour<float> JoinedAtTheStart(const cadcam::qn2dContour<float>& contour)
{
    using Line = cadcam::qn2dLine<float>;
    const auto& members = contour.GetGeometries();
    // With only two members, dropping both and adding one line would leave a single line, so at
    // least three are required.
    if (members.size() < 3)
        return contour;
    // The casts yield null for a member that is not a line, such as an arc, and the contour is
    // then returned unchanged. The end point must equal the start point exactly, so an open
    // outline is left alone too.
    const auto* first = dynamic_cast<const Line*>(members.front().Get());
    const auto* last = dynamic_cast<const Line*>(members.back().Get());
    if (first == nullptr || last == nullptr || !(last->GetEndPoint() == first->GetStartPoint()))
        return contour;
    // a, m and b are the start of the last line, the shared closing point and the end of the first
    // line. The differences are taken in double to keep the collinearity test below from losing
    // digits.
    const cadcam::qnTPoint2d<float> a = last->GetStartPoint(), m = first->GetStartPoint(), b = first->GetEndPoint();
    const double ux = double(m.x) - a.x, uy = double(m.y) - a.y, vx = double(b.x) - m.x, vy = double(b.y) - m.y;
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    // The cross product is compared with both lengths multiplied, so the limit is on the sine of
    // the angle and does not depend on size. For u = (5,0) and v = (3,0) the cross product is 0
    // and the dot product 15, so the lines merge; for v = (3,0.003) it is 0.015 against a limit of
    // about 0.000015, so they stay apart. A dot product of 0 or less means the second line runs
    // back over the first.
    if (lu == 0.0 || lv == 0.0 || std::fabs(ux * vy - uy * vx) > 1e-6 * lu * lv || ux * vx + uy * vy <= 0.0)
        return contour;
    cadcam::qn2dContour<float> joined;
    // The merged line goes in first, so the new contour starts at a instead of m and keeps its
    // direction.
    joined.AddGeometry(cadcam::qn2dContour<float>::GeometryPointer(new Line(a, b)));
    // The first and last members are skipped because the merged line replaces them; the others
    // follow in their old order, and the contour ends up one member shorter.
    auto it = std::next(members.begin());
    for (auto end = std::prev(members.end()); it != end; ++it)
        joined.AddGeometry(*it);
    return joined;
}

float ProfileCosineThreshold()
{
    // A larger setting gives a lower threshold: 0.01 gives 0.99. It is read on each call, so a
    // changed setting applies to the next extraction.
    return 1.0f - qnvEngineDebug::GetInstance()->m_EdgesThreshold.value;
}

// -3e38 asks for a tolerance from the stock's size; nothing below 0.
float EffectiveProfileTolerance(const qnvWorkpiece& stock, float tolerance)
{
    // Only the exact value -3e38 selects the size rule; other negative values end as 0 below. A
    // stock of 200 x 100 x 50 gives 1e-5 * 200 = 0.002.
    if (tolerance == -kUnset)
    {
        const qnvWorkpiece::Point& size = stock.GetSize();
        // Pairwise rather than over a list: g++ under the sanitizers takes the
        // list's result for uninitialised.
        return 1e-5f * std::max(std::max(size.x, size.y), size.z);
    }
    return tolerance <= 0.0f ? 0.0f : tolerance;
}
} // namespace

std::int32_t qnvEngine::ForceDataModel(std::int32_t model)
{
    // The lambdas capture by reference and are declared before the frame, so they outlive it. The
    // other methods keep the same order.
    auto arguments = [&](std::wostream& out) { out << L" WorkpieceRepresentation=" << model; };
    auto record = [&](qnvBinRecorder& r) { r.ForceDataModel(model); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::ForceDataModel, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // Only the parameter changes here; a stock that already exists is not touched, and the result
    // is 0 in every case.
    m_parameters->dataModel = model;
    return 0;
}

std::int32_t qnvEngine::GetDataModel()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetDataModel);
    return m_parameters->dataModel;
}

void qnvEngine::SetPrecision(float precision)
{
    auto arguments = [&](std::wostream& out) { out << L" fPrecision=" << precision; };
    auto record = [&](qnvBinRecorder& r) { r.SetPrecision(precision); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetPrecision, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // No nail spacing at all; the engine keeps the precision it has.
    if (!(precision > 0.0f) || !std::isfinite(precision))
        throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::qnvEngine::SetPrecision",
                                                          L"Precision must be finite and greater than 0!"));
    // Reached only by a finite value above 0. The negated comparison above also catches NaN, for
    // which every ordered comparison is false, so a rejected call leaves the old precision in
    // place.
    m_parameters->precision = precision;
}

float qnvEngine::GetPrecision()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetPrecision);
    return m_parameters->precision;
}

void qnvEngine::SetConstrainArea(bool enabled, float firstX, float firstY, float secondX, float secondY)
{
    auto arguments = [&](std::wostream& out)
    {
        out << L" enabled=" << enabled << L" p1=" << firstX << L',' << firstY << L" p2=" << secondX << L','
            << secondY;
    };
    const auto record = [&](qnvBinRecorder& r) { r.SetConstrainArea(enabled, firstX, firstY, secondX, secondY); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetConstrainArea, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    if (!enabled)
    {
        // Switched off, the box is turned inside out: minima at +3e38, maxima at -3e38.
        // GetConstrainArea recognises exactly this pattern, so the two must change together.
        std::fill(m_constrainArea, m_constrainArea + 3, kUnset);
        std::fill(m_constrainArea + 3, m_constrainArea + 6, -kUnset);
        return;
    }
    // A 2D area leaves Z unbounded, so the stock keeps its height.
    m_constrainArea[0] = std::min(firstX, secondX);
    // The corners may come in any order: (10,5) and (2,8) give minima 2 and 5 and maxima 10 and 8.
    // The six entries are min X, Y, Z, then max X, Y, Z.
    m_constrainArea[1] = std::min(firstY, secondY);
    m_constrainArea[2] = -kUnset;
    m_constrainArea[3] = std::max(firstX, secondX);
    m_constrainArea[4] = std::max(firstY, secondY);
    m_constrainArea[5] = kUnset;
}

bool qnvEngine::GetConstrainArea(float& minX, float& minY, float& maxX, float& maxY)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetConstrainArea);
    // Exact comparison works because the same constants were stored. An enabled area cannot be
    // mistaken for the empty one, as its Z entries have the opposite signs.
    const bool empty = m_constrainArea[0] == kUnset && m_constrainArea[1] == kUnset &&
                       m_constrainArea[2] == kUnset && m_constrainArea[3] == -kUnset &&
                       m_constrainArea[4] == -kUnset && m_constrainArea[5] == -kUnset;
    // On false the four output arguments are left as the caller passed them.
    if (empty)
        return false;
    minX = m_constrainArea[0];
    minY = m_constrainArea[1];
    maxX = m_constrainArea[3];
    maxY = m_constrainArea[4];
    return true;
}

void qnvEngine::SetCheckStock(bool check)
{
    auto arguments = [&](std::wostream& out) { out << L" check=" << check; };
    auto record = [&](qnvBinRecorder& r) { r.SetCheckStock(check); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetCheckStock, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // The parameter keeps the caller's own choice, and GetCheckStock returns that. The debug
    // switch is mixed in only for the stock, so the getter can say false while the stock has been
    // told to check.
    m_parameters->checkStock = check;
    if (qnvExtFieldWorkpiece* stock = GetExtFieldWorkpiece())
        stock->SetCheckStock(check || qnvEngineDebug::GetInstance()->m_CheckStock.value);
}

bool qnvEngine::GetCheckStock()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetCheckStock);
    return m_parameters->checkStock;
}

void qnvEngine::RepairStock()
{
    auto record = [&](qnvBinRecorder& r) { r.RepairStock(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::RepairStock, qnvCallArguments(),
                             MakeRecordWriter(record));
    // Without an extended field stock there is nothing to heal, and the call ends quietly.
    if (qnvExtFieldWorkpiece* stock = GetExtFieldWorkpiece())
        stock->HealStock(false, m_progressHandler);
}

void qnvEngine::SetInitialStockTolerance(float tolerance)
{
    auto arguments = [&](std::wostream& out) { out << L" tolerance=" << tolerance; };
    auto record = [&](qnvBinRecorder& r) { r.SetInitialStockTolerance(tolerance); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetInitialStockTolerance, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // The stored value also serves SetMesh when its caller names no tolerance. The present stock
    // and the backup are both reset, so neither is left with the earlier tolerance.
    m_parameters->initialStockTolerance = tolerance;
    if (m_apWorkpiece)
        m_apWorkpiece->ResetTolerance(tolerance);
    if (m_backup)
        m_backup->ResetTolerance(tolerance);
}

float qnvEngine::GetInitialStockTolerance()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetInitialStockTolerance);
    return m_parameters->initialStockTolerance;
}

bool qnvEngine::IsStockRotational()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::IsStockRotational);
    if (!m_apWorkpiece)
        return false;
    // The guard stays in force until the method returns, so it covers both the flush and the test.
    qnFloatExceptionGuard guard(m_floatingPointExceptions);
    qnvExtFieldWorkpiece* stock = GetExtFieldWorkpiece();
    if (stock == nullptr)
        return false;
    // Pending cuts go in first; otherwise the test would judge a shape that lacks the latest cuts.
    stock->FlushPendingCuts();
    return qnvTurningSpindleState::isRotational(*stock, m_cut->turningRotaryAxis);
}

std::vector<cadcam::qn2dPolyLine<float>> qnvEngine::GetRotationalProfileLinearized(float tolerance)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetRotationalProfileLinearized);
    qnvWorkpiece* stock = GetWorkpiece();
    qnvExtFieldWorkpiece* extStock = GetExtFieldWorkpiece();
    // This check must precede the use of stock below, because with no extended field stock the
    // method has to leave before the size is read.
    if (extStock == nullptr)
        throw misc::qnException(0, misc::qnstring(L"GetRotationalProfileLinearized() called for unsupported "
                                                  L"data-model. Please use 5axis-model!"));
    const float effective = EffectiveProfileTolerance(*stock, tolerance);
    std::int32_t range[4];
    qnvRotationalField& field = UpdatedProfileField(*extStock, range);
    // The engine's parameters hold no switch against rebuilt corners: they are rebuilt.
    const misc::qnAutoPointer<std::list<cadcam::qn2dPolyLine<float>>> lines =
        qnvRotationalProfileExtraction::ExtractLinearizedProfile(field, range, effective, ProfileCosineThreshold(),
                                                                 false);
    // The lines are copied out of the list, so the result does not depend on it. Unlike
    // GetRotationalProfile, no lines are joined at the closure.
    return std::vector<cadcam::qn2dPolyLine<float>>(lines->begin(), lines->end());
}

std::vector<cadcam::qn2dContour<float>> qnvEngine::GetRotationalProfile(float tolerance)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetRotationalProfile);
    qnvWorkpiece* stock = GetWorkpiece();
    qnvExtFieldWorkpiece* extStock = GetExtFieldWorkpiece();
    if (extStock == nullptr)
        throw misc::qnException(0,
                                misc::qnstring(L"GetRotationalProfile() called for unsupported data-model. "
                                               L"Please use 5axis-model!"));
    const float effective = EffectiveProfileTolerance(*stock, tolerance);
    std::int32_t range[4];
    qnvRotationalField& field = UpdatedProfileField(*extStock, range);
    const misc::qnAutoPointer<std::list<cadcam::qn2dContour<float>>> contours =
        qnvRotationalProfileExtraction::ExtractProfile(field, range, effective, ProfileCosineThreshold());
    std::vector<cadcam::qn2dContour<float>> result;
    // Each outline is joined separately, so the number and order of the outlines stay as
    // extracted.
    for (const cadcam::qn2dContour<float>& contour : *contours)
        result.push_back(JoinedAtTheStart(contour));
    return result;
}

float qnvEngine::GetInitialStockVolume()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetInitialStockVolume);
    // A result of 0 can also mean that there is no stock.
    return m_apWorkpiece ? m_apWorkpiece->GetInitialVolume() : 0.0f;
}

float qnvEngine::GetCurrentStockVolume()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetCurrentStockVolume);
    return m_apWorkpiece ? m_apWorkpiece->GetVolume() : 0.0f;
}

void* qnvEngine::GetStockAuxiliaryData()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetStockAuxiliaryData);
    return m_apWorkpiece ? m_apWorkpiece->GetAuxiliaryData() : nullptr;
}
} // namespace Ardeval
