#pragma once
// Members of the engine whose subsystems are not part of the library yet:
// the engine holds them, hands them out and releases them, nothing more.
namespace Ardeval
{
// Compares the stock with the targets; cleared with the engine's targets.
class qnvTargetComparisonHandler
{
public:
    virtual ~qnvTargetComparisonHandler() = default;
};

// The scene output of the drawing.
class qnvOpenGLOutput
{
public:
    virtual ~qnvOpenGLOutput() = default;
};
} // namespace Ardeval
