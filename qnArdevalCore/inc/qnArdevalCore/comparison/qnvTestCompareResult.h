#pragma once
// The result of a stock-to-stock comparison step: the findings joined by
// "; " and the verdict, one of identical, different within tolerance and
// different beyond tolerance.
#include <misc/qnstring.h>

namespace Ardeval
{
namespace qnvTestCompare
{
class Result
{
public:
    // Identical, no findings.
    Result() = default;
    // Different beyond tolerance, explained by the message.
    explicit Result(const misc::qnstring& text) : message(text), identical(false), withinTolerance(false) {}

    // A finding beyond tolerance; an empty text changes the verdict only.
    void AddDifference(const misc::qnstring& text);
    // A finding within tolerance: an identical result becomes different
    // within tolerance, a different one keeps its verdict.
    void AddWithinTolerance(const misc::qnstring& text);

    misc::qnstring message;
    bool identical = true;
    bool withinTolerance = true;

private:
    void Append(const misc::qnstring& text);
};
} // namespace qnvTestCompare
} // namespace Ardeval
