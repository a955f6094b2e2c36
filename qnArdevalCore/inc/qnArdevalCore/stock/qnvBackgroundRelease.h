#pragma once
// Storage that a caller gives up is freed on one background thread, in the
// order handed over. Returning a large block to the system (unmapping its
// pages) takes milliseconds the caller need not wait for. Only plain storage
// belongs here: its destruction must not log, call back or touch GL.
// Without a thread (creation failed) the storage is freed at once.
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace Ardeval
{
class qnvWorkpiece;

class qnvBackgroundRelease
{
public:
    template <typename T> static void Release(T&& storage)
    {
        using Value = typename std::decay<T>::type;
        static_assert(!std::is_lvalue_reference<T>::value, "the storage is moved away");
        Hand(std::unique_ptr<Item>(new Holder<Value>(std::move(storage))));
    }
    // Returns when everything handed over before the call is freed.
    static void WaitUntilReleased();

private:
    struct Item
    {
        virtual ~Item() = default;
    };

public:
    // While one lives on a thread, what that thread releases waits in it and
    // is handed over when it ends (to the enclosing one, if any): an
    // operation's storage is freed once the operation's own work is done, so
    // the freeing does not hold the process's memory map while the operation
    // still allocates.
    class Batch
    {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        friend class qnvBackgroundRelease;
        std::vector<std::unique_ptr<Item>> m_items;
        Batch* m_outer;
    };

private:
    template <typename T> struct Holder final : Item
    {
        explicit Holder(T&& v) : value(std::move(v)) {}
        T value;
    };
    struct State;
    static State& TheState();
    static void Run(State& state);
    static void Hand(std::unique_ptr<Item> item);
    static void Post(std::unique_ptr<Item> item);
};

// For a stock about to be destroyed: the nails of a 3-axis stock, or the
// cells and private nails of every nail direction of a three-direction stock,
// go to the background release, leaving it none; other stocks are left as
// they are. The stock's own destructor still runs where the caller drops it.
void ReleaseNailsInBackground(qnvWorkpiece& doomed);
} // namespace Ardeval
