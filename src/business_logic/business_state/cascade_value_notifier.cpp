#include "business_logic/business_state/cascade_value_notifier.h"

#include <algorithm>
#include <unordered_set>

namespace vornalis::internal {

CascadeStateNotifier& CascadeStateNotifier::instance()
{
    // Never destroyed: cascade values owned by other static objects (the vault registry, the
    // services) are destroyed at exit in an order no code controls, and each tells the registry
    // on its way out.
    static CascadeStateNotifier* const registry = new CascadeStateNotifier;
    return *registry;
}

int CascadeStateNotifier::addCascadeNotifier(Listenable& notifier, std::function<void()> recompute,
                                             std::vector<int> dependencies)
{
    // Dependencies not registered are ignored for the depth, but a non-empty list always makes
    // a derived value.
    int depth = 0;
    for (int dependency : dependencies) {
        const auto it = m_references.find(dependency);
        if (it != m_references.end()) {
            depth = std::max(depth, it->second.depth);
        }
    }
    depth = dependencies.empty() ? 0 : depth + 1;
    m_maxDepth = std::max(m_maxDepth, depth);

    const int index = m_nextIndex;
    m_references[index] = CascadeValueReference{depth, std::move(dependencies), std::move(recompute)};
    m_indexesByDepth[depth].push_back(index);
    m_nextIndex = index + 1;

    if (depth == 0) {
        // Added at construction, so before any other listener of the root.
        notifier.addListener([this, index] { recomputeAllInOrder(index); });
    } else {
        const auto recomputeNow = m_references[index].recompute;
        if (recomputeNow) {
            recomputeNow();
        }
    }
    return index;
}

void CascadeStateNotifier::recomputeAllInOrder(int rootIndex)
{
    std::unordered_set<int> changed{rootIndex};
    // Lists are re-read at each step: a listener may create cascade values (or start a nested
    // cascade) while this one runs.
    for (int depth = 0; depth <= m_maxDepth; ++depth) {
        const auto list = m_indexesByDepth.find(depth);
        if (list == m_indexesByDepth.end()) {
            continue;
        }
        for (std::size_t i = 0; i < list->second.size(); ++i) {
            const int index = list->second[i];
            const auto ref = m_references.find(index);
            if (ref == m_references.end()) {
                continue;
            }
            const auto& dependencies = ref->second.dependencies;
            const bool concerned = std::any_of(dependencies.begin(), dependencies.end(),
                                               [&changed](int d) { return changed.count(d) > 0; });
            if (!concerned) {
                continue;
            }
            const auto recompute = ref->second.recompute; // a copy: the value may go away meanwhile
            if (recompute) {
                recompute();
            }
            // Appended whether or not the value changed, so everything below it is recomputed.
            changed.insert(index);
        }
    }
}

void CascadeStateNotifier::detach(int index)
{
    const auto it = m_references.find(index);
    if (it != m_references.end()) {
        it->second.recompute = nullptr;
    }
}

const CascadeValueReference* CascadeStateNotifier::reference(int index) const
{
    const auto it = m_references.find(index);
    return it == m_references.end() ? nullptr : &it->second;
}

} // namespace vornalis::internal
