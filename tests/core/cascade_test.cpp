/*
 * Checks values computed from other values: roots are set by hand, and derived values name their
 * dependencies by index and are recomputed when a root changes. One registry, shared by the whole
 * process, hands out the indexes and keeps a depth for each value, so tests compare indexes
 * relative to each other. A root change runs the derived values by rising depth, then the root's
 * own listeners.
 */
#include "business_logic/business_state/cascade_value_notifier.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <memory>

using namespace vornalis;

namespace {

// Cascade values that record each recomputation in a shared journal.
struct Journal {
    // One entry for each run of a compute function, in order of running; tests clear it to look at
    // a single change.
    QStringList computed;
};

// The compute function runs during construction, so its result replaces the initial 0 at once. The
// journal is held by reference and must outlive the returned value.
std::unique_ptr<CascadeValueNotifier<int>> derived(Journal& journal, const QString& name, std::vector<int> deps,
                                                   std::function<int()> compute)
{
    return std::make_unique<CascadeValueNotifier<int>>(
        0,
        [&journal, name, compute] {
            journal.computed.append(name);
            return compute();
        },
        std::move(deps));
}

} // namespace

TEST(CascadeValueTest, RootChangeRecomputesDependantsDepthByDepthEachOnce)
{
    Journal journal;
    CascadeValueNotifier<int> a(1);
    CascadeValueNotifier<int> b(10);
    auto c = derived(journal, QStringLiteral("C"), {a.cascadeIdx()}, [&] { return a.value() * 2; });
    auto d = derived(journal, QStringLiteral("D"), {c->cascadeIdx(), b.cascadeIdx()},
                     [&] { return c->value() + b.value(); });
    auto e = derived(journal, QStringLiteral("E"), {a.cascadeIdx(), d->cascadeIdx()},
                     [&] { return a.value() + d->value(); });

    // Indexes follow creation order; each derived value was computed once at construction.
    EXPECT_EQ(b.cascadeIdx(), a.cascadeIdx() + 1);
    // Five values were created in the order a, b, C, D, E, so the last index is four past the
    // first.
    EXPECT_EQ(e->cascadeIdx(), a.cascadeIdx() + 4);
    EXPECT_EQ(journal.computed, (QStringList{"C", "D", "E"}));
    EXPECT_EQ(e->value(), 1 + (2 + 10));
    const auto* registry = &internal::CascadeStateNotifier::instance();
    // Depth is one more than that of the deepest dependency: D rests on C (1) and the root b (0),
    // which gives 2, and E rests on a and D, which gives 3.
    EXPECT_EQ(registry->reference(c->cascadeIdx())->depth, 1);
    EXPECT_EQ(registry->reference(d->cascadeIdx())->depth, 2);
    EXPECT_EQ(registry->reference(e->cascadeIdx())->depth, 3);

    journal.computed.clear();
    a.setValue(2);
    // E depends on a both directly and through D. It still runs once, and after D, or it would add
    // up an old value.
    EXPECT_EQ(journal.computed, (QStringList{"C", "D", "E"}));
    EXPECT_EQ(e->value(), 2 + (4 + 10));

    journal.computed.clear();
    b.setValue(20);
    // C does not depend on b, so it is left alone.
    EXPECT_EQ(journal.computed, (QStringList{"D", "E"}));
    EXPECT_EQ(e->value(), 2 + (4 + 20));

    // Setting a root to the value it holds runs no compute function.
    journal.computed.clear();
    a.setValue(2);
    b.setValue(20);
    EXPECT_TRUE(journal.computed.isEmpty());
}

TEST(CascadeValueTest, DependantsAreUpToDateBeforeTheRootsOtherListenersRun)
{
    CascadeValueNotifier<int> root(1);
    CascadeValueNotifier<int> twice(0, [&] { return root.value() * 2; }, {root.cascadeIdx()});
    std::vector<int> seenByRootListener;
    std::vector<int> seenByDerivedListener;
    // This listener reads the derived value, not the root: 10 shows that the cascade came first,
    // whereas 2 would mean it saw the old state.
    root.addListener([&] { seenByRootListener.push_back(twice.value()); });
    twice.addListener([&] { seenByDerivedListener.push_back(twice.value()); });

    root.setValue(5);
    EXPECT_EQ(seenByDerivedListener, std::vector<int>{10});
    EXPECT_EQ(seenByRootListener, std::vector<int>{10});
}

TEST(CascadeValueTest, UnchangedDerivedValueNotifiesNobodyButStillCascades)
{
    Journal journal;
    CascadeValueNotifier<int> root(1);
    auto parity = derived(journal, QStringLiteral("parity"), {root.cascadeIdx()}, [&] { return root.value() % 2; });
    auto below =
        derived(journal, QStringLiteral("below"), {parity->cascadeIdx()}, [&] { return parity->value() + 100; });
    int parityNotifications = 0;
    parity->addListener([&] { ++parityNotifications; });

    journal.computed.clear();
    root.setValue(3); // parity stays 1
    EXPECT_EQ(parityNotifications, 0);
    // The value below runs although its only dependency kept its value: the cascade follows the
    // dependencies, not the changes.
    EXPECT_EQ(journal.computed, (QStringList{"parity", "below"}));
    EXPECT_EQ(below->value(), 101);
}

TEST(CascadeValueTest, UnregisteredDependencyGivesDepthOneAndOneComputation)
{
    Journal journal;
    const int unregistered = 1'000'000;
    auto orphan = derived(journal, QStringLiteral("orphan"), {unregistered}, [] { return 7; });
    // The unknown index counts as depth 0, so the value is still treated as derived.
    EXPECT_EQ(internal::CascadeStateNotifier::instance().reference(orphan->cascadeIdx())->depth, 1);
    EXPECT_EQ(journal.computed, QStringList{"orphan"});
    EXPECT_EQ(orphan->value(), 7);
}

TEST(CascadeValueTest, SettingADerivedValueDirectlyNotifiesOnlyItsListeners)
{
    Journal journal;
    CascadeValueNotifier<int> root(1);
    auto mid = derived(journal, QStringLiteral("mid"), {root.cascadeIdx()}, [&] { return root.value(); });
    auto low = derived(journal, QStringLiteral("low"), {mid->cascadeIdx()}, [&] { return mid->value() * 10; });
    int midNotifications = 0;
    mid->addListener([&] { ++midNotifications; });

    journal.computed.clear();
    mid->setValue(42);
    EXPECT_EQ(midNotifications, 1);
    EXPECT_TRUE(journal.computed.isEmpty());
    // Setting a derived value starts no cascade, so this stays at 1 * 10 and not 420.
    EXPECT_EQ(low->value(), 10); // stale until a root changes

    // The root's cascade overwrites the 42 set by hand: mid becomes 2 and low 20.
    root.setValue(2);
    EXPECT_EQ(low->value(), 20);
}

TEST(CascadeValueTest, ListenerSettingARootRunsANestedCascadeAtOnce)
{
    CascadeValueNotifier<int> first(0);
    CascadeValueNotifier<int> second(0);
    CascadeValueNotifier<int> fromSecond(0, [&] { return second.value() + 1; }, {second.cascadeIdx()});
    CascadeValueNotifier<int> fromFirst(0, [&] { return first.value() * 100; }, {first.cascadeIdx()});
    // No compute function here yields -1, so a listener that never ran would show.
    int seenInsideOuterCascade = -1;
    fromFirst.addListener([&] {
        // The inner setValue returns only after its own cascade is done, so the next line already
        // reads 4 + 1 = 5.
        second.setValue(first.value());
        seenInsideOuterCascade = fromSecond.value();
    });

    first.setValue(4);
    EXPECT_EQ(seenInsideOuterCascade, 5);
    EXPECT_EQ(fromFirst.value(), 400);
}

TEST(CascadeValueTest, DestroyedValueIsNoLongerRecomputed)
{
    CascadeValueNotifier<int> root(1);
    int computations = 0;
    {
        // Construction accounts for the one computation; the end of the scope then destroys the
        // value while its root lives on.
        CascadeValueNotifier<int> shortLived(0, [&] { return ++computations; }, {root.cascadeIdx()});
    }
    ASSERT_EQ(computations, 1);
    root.setValue(2); // must not call into the destroyed value
    EXPECT_EQ(computations, 1);
}
