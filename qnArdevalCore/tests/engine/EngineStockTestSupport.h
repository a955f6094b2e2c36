#pragma once
// An engine per test for the stock set-up tests, the 20 x 20 x 10 box they
// start from, and the message of a refused call.
#include "engine/EngineTestSupport.h"

#include <misc/qnException.h>

#include <cadcam/qnTPoint.h>

#include <functional>
#include <memory>
#include <string>

namespace enginetest
{
using P3 = cadcam::qnTPoint3d<float>;

// The empty box as two corners: no additive workspace.
inline const P3 kNone(3e38f, 3e38f, 3e38f);
inline const P3 kNoneMax(-3e38f, -3e38f, -3e38f);

// The exception text of the call, "<no exception>" when it returns.
inline std::wstring MessageOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& error)
    {
        return error.GetMessage();
    }
    return L"<no exception>";
}

class StockEngineTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        engine = std::make_unique<Ardeval::qnvEngine>();
    }
    void TearDown() override
    {
        engine.reset();
        EngineTest::TearDown();
    }
    // A fresh engine that reads the settings file as it is now.
    void RecreateEngine()
    {
        engine.reset();
        engine = std::make_unique<Ardeval::qnvEngine>();
    }
    void SetBox(const P3& a = P3(0, 0, 0), const P3& b = P3(20, 20, 10))
    {
        engine->SetStockCube(a, b, kNone, kNoneMax);
    }
    std::uint64_t Counter() { return *engine->GetStockChangeCounter(); }

    std::unique_ptr<Ardeval::qnvEngine> engine;
};
} // namespace enginetest
