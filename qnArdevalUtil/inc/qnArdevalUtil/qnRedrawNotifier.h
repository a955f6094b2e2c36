#pragma once
// A caller's listener of redraw needs; it must not throw.
namespace ArdevalUtil
{
class RedrawNotifier
{
public:
    virtual ~RedrawNotifier() = default;
    // The display has changed data to show.
    virtual void OnRedrawNeeded() = 0;
};
} // namespace ArdevalUtil
