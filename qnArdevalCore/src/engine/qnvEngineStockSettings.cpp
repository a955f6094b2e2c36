// How the next stock is built (data model, precision, initial stock
// tolerance, constrain area, check-stock flag) and what the current one
// answers (rotation, volumes, auxiliary data).
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/engine/qnvEngineStandIns.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dPolyLine.h>
#include <misc/qnException.h>
#include <misc/qnFloatException.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace Ardeval
{
namespace
{
constexpr float kUnset = 3e38f;

// Stand-in of the rotational profile extraction of the turning simulation.
[[noreturn]] void ExtractRotationalProfile(qnvExtFieldWorkpiece&, float, const char* operation)
{
    ThrowNotBuilt(operation);
}

// -3e38 asks for a tolerance from the stock's size; nothing below 0.
float EffectiveProfileTolerance(const qnvWorkpiece& stock, float tolerance)
{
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
    auto arguments = [&](std::wostream& out) { out << L" WorkpieceRepresentation=" << model; };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::ForceDataModel, MakeCallArguments(arguments));
    m_dataModel = model;
    return 0;
}

std::int32_t qnvEngine::GetDataModel()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetDataModel);
    return m_dataModel;
}

void qnvEngine::SetPrecision(float precision)
{
    auto arguments = [&](std::wostream& out) { out << L" fPrecision=" << precision; };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetPrecision, MakeCallArguments(arguments));
    // No nail spacing at all; the engine keeps the precision it has.
    if (!(precision > 0.0f) || !std::isfinite(precision))
        throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::qnvEngine::SetPrecision",
                                                          L"Precision must be finite and greater than 0!"));
    m_precision = precision;
}

float qnvEngine::GetPrecision()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetPrecision);
    return m_precision;
}

void qnvEngine::SetConstrainArea(bool enabled, float firstX, float firstY, float secondX, float secondY)
{
    auto arguments = [&](std::wostream& out)
    {
        out << L" enabled=" << enabled << L" p1=" << firstX << L',' << firstY << L" p2=" << secondX << L','
            << secondY;
    };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetConstrainArea, MakeCallArguments(arguments));
    if (!enabled)
    {
        std::fill(m_constrainArea, m_constrainArea + 3, kUnset);
        std::fill(m_constrainArea + 3, m_constrainArea + 6, -kUnset);
        return;
    }
    // A 2D area leaves Z unbounded, so the stock keeps its height.
    m_constrainArea[0] = std::min(firstX, secondX);
    m_constrainArea[1] = std::min(firstY, secondY);
    m_constrainArea[2] = -kUnset;
    m_constrainArea[3] = std::max(firstX, secondX);
    m_constrainArea[4] = std::max(firstY, secondY);
    m_constrainArea[5] = kUnset;
}

bool qnvEngine::GetConstrainArea(float& minX, float& minY, float& maxX, float& maxY)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetConstrainArea);
    const bool empty = m_constrainArea[0] == kUnset && m_constrainArea[1] == kUnset &&
                       m_constrainArea[2] == kUnset && m_constrainArea[3] == -kUnset &&
                       m_constrainArea[4] == -kUnset && m_constrainArea[5] == -kUnset;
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
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetCheckStock, MakeCallArguments(arguments));
    m_checkStockParameter = check;
    if (qnvExtFieldWorkpiece* stock = GetExtFieldWorkpiece())
        stock->SetCheckStock(check || qnvEngineDebug::GetInstance()->m_CheckStock.value);
}

bool qnvEngine::GetCheckStock()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetCheckStock);
    return m_checkStockParameter;
}

void qnvEngine::RepairStock()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::RepairStock);
    if (qnvExtFieldWorkpiece* stock = GetExtFieldWorkpiece())
        HealStock(*stock, 0, m_progressHandler);
}

void qnvEngine::SetInitialStockTolerance(float tolerance)
{
    auto arguments = [&](std::wostream& out) { out << L" tolerance=" << tolerance; };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetInitialStockTolerance,
                             MakeCallArguments(arguments));
    m_initialStockTolerance = tolerance;
    if (m_apWorkpiece)
        m_apWorkpiece->ResetTolerance(tolerance);
    if (m_backup)
        m_backup->ResetTolerance(tolerance);
}

float qnvEngine::GetInitialStockTolerance()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetInitialStockTolerance);
    return m_initialStockTolerance;
}

bool qnvEngine::IsStockRotational()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::IsStockRotational);
    if (!m_apWorkpiece)
        return false;
    qnFloatExceptionGuard guard(m_floatingPointExceptions);
    qnvExtFieldWorkpiece* stock = GetExtFieldWorkpiece();
    if (stock == nullptr)
        return false;
    stock->FlushPendingCuts();
    return qnvTurningSpindleState::isRotational(*stock, m_cut->turningRotaryAxis);
}

std::vector<cadcam::qn2dPolyLine<float>> qnvEngine::GetRotationalProfileLinearized(float tolerance)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetRotationalProfileLinearized);
    qnvWorkpiece* stock = GetWorkpiece();
    qnvExtFieldWorkpiece* extStock = GetExtFieldWorkpiece();
    if (extStock == nullptr)
        throw misc::qnException(0, misc::qnstring(L"GetRotationalProfileLinearized() called for unsupported "
                                                  L"data-model. Please use 5axis-model!"));
    ExtractRotationalProfile(*extStock, EffectiveProfileTolerance(*stock, tolerance),
                             "GetRotationalProfileLinearized");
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
    ExtractRotationalProfile(*extStock, EffectiveProfileTolerance(*stock, tolerance), "GetRotationalProfile");
}

float qnvEngine::GetInitialStockVolume()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetInitialStockVolume);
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
