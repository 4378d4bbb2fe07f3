#pragma once
// Observable values computed from other observable values. A cascade value is either a root,
// set directly by code, or a derived value with a compute function and the indexes of the
// cascade values it depends on. One process-wide registry numbers every cascade value in
// creation order and sorts them by depth; when a root changes, every value depending on it,
// directly or not, is recomputed synchronously, depth by depth and each at most once, before
// the root's other listeners run.
#include "business_logic/services/helpers/value_notifier.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace vornalis {

namespace internal {

struct CascadeValueReference {
    int depth = 0;
    std::vector<int> dependencies;
    std::function<void()> recompute; // empty once the value is destroyed
};

// The process-wide registry of cascade values. Everything runs on the UI thread.
class CascadeStateNotifier {
public:
    static CascadeStateNotifier& instance();

    // Registers a value and returns its index. A root (no dependencies) gets a listener that
    // starts the cascade; a derived value is recomputed once at once.
    int addCascadeNotifier(Listenable& notifier, std::function<void()> recompute, std::vector<int> dependencies);
    // Recomputes, depth by depth, every value depending directly or not on `rootIndex`.
    void recomputeAllInOrder(int rootIndex);

    // Indexes stay registered for ever; a destroyed value only stops being recomputed (values
    // depending on it are still recomputed in its turn).
    void detach(int index);

    const CascadeValueReference* reference(int index) const;

private:
    int m_nextIndex = 0;
    std::map<int, CascadeValueReference> m_references;
    std::map<int, std::vector<int>> m_indexesByDepth;
    int m_maxDepth = 0;
};

} // namespace internal

template <typename T>
class CascadeValueNotifier : public ValueNotifier<T> {
public:
    using Compute = std::function<T()>;

    // A root when `dependencies` is empty; a derived value otherwise. The value starts as
    // `initialValue` without notification; a derived value is then computed once.
    explicit CascadeValueNotifier(T initialValue, Compute compute = {}, std::vector<int> dependencies = {})
        : ValueNotifier<T>(std::move(initialValue)), m_compute(std::move(compute))
    {
        m_cascadeIdx = internal::CascadeStateNotifier::instance().addCascadeNotifier(
            *this, [this] { recompute(); }, std::move(dependencies));
    }
    ~CascadeValueNotifier() override { internal::CascadeStateNotifier::instance().detach(m_cascadeIdx); }

    CascadeValueNotifier(const CascadeValueNotifier&) = delete;
    CascadeValueNotifier& operator=(const CascadeValueNotifier&) = delete;

    int cascadeIdx() const { return m_cascadeIdx; }

private:
    // Sets the value to the compute function's result (listeners notified only when it differs).
    void recompute()
    {
        if (m_compute) {
            this->setValue(m_compute());
        }
    }

    Compute m_compute;
    int m_cascadeIdx = -1;
};

} // namespace vornalis
