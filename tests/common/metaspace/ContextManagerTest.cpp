#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/metaspace/ContextManager.h"
#include "core/concurrency/Thread.h"

namespace {

// An update that only says which write it stands for.
class TaggedUpdate : public SpaceUpdate {
public:
    explicit TaggedUpdate(std::string tag) : m_tag(std::move(tag)) {}
    std::string m_tag;
};

// Records a write of the given tag; the context keeps its own reference.
void record(Context& context, const char* space, const char* tag) {
    Core::Ref<SpaceUpdate> update(new TaggedUpdate(tag));
    context.addSpaceUpdate(space, update.get());
}

// Runs fn on a new thread and waits for that thread to end.
template <class Fn>
void onOtherThread(Fn fn) {
    std::thread t(fn);
    t.join();
}

TEST(ContextManagerTest, BindingAndTheSharedCounter) {
    ContextManager manager;
    EXPECT_EQ(manager.getNextContextId(), 0u);

    Core::Ref<Context> first = manager.getContext();
    EXPECT_EQ(first->getContextId(), 1u);
    EXPECT_EQ(manager.getContext().get(), first.get());
    EXPECT_EQ(manager.getContext(Core::Thread::thisThreadId()).get(), first.get());

    // A lookup for a thread without a context makes none.
    EXPECT_EQ(manager.getContext(Core::Thread::thisThreadId() + 1).get(), nullptr);
    EXPECT_EQ(manager.getNextContextId(), 2u);

    manager.acquireContext(nullptr);
    EXPECT_EQ(manager.getContext().get(), first.get());

    Core::Ref<Context> other(new Context(77));
    manager.acquireContext(other.get());
    EXPECT_EQ(manager.getContext().get(), other.get());

    EXPECT_EQ(manager.releaseContext().get(), other.get());
    EXPECT_EQ(manager.getBindingCount(), 0u);

    // Releasing without a binding hands out a new, unbound context.
    Core::Ref<Context> unbound = manager.releaseContext();
    EXPECT_EQ(unbound->getContextId(), 3u);
    EXPECT_EQ(manager.getBindingCount(), 0u);
    EXPECT_EQ(manager.getContext()->getContextId(), 4u);
}

TEST(ContextManagerTest, MovedContextKeepsItsTransactionAndWrites) {
    ContextManager manager;
    Core::Ref<Core::ResourceId> txn(new Core::ResourceId(Core::MemberId(1, 2, 3, 4), 9));
    Core::Ref<Context> travelling;

    onOtherThread([&] {
        Core::Ref<Context> context = manager.getContext();
        context->setTransactionId(txn.get());
        context->setTransactionNum(9);
        record(*context, "s", "w1");
        travelling = manager.releaseContext();
        // The releasing thread starts over without a transaction.
        EXPECT_EQ(manager.getContext()->getTransactionId(), nullptr);
    });

    onOtherThread([&] {
        manager.acquireContext(travelling.get());
        Core::Ref<Context> context = manager.getContext();
        EXPECT_EQ(context.get(), travelling.get());
        EXPECT_EQ(context->getTransactionId(), txn.get());
        EXPECT_EQ(context->getTransactionNum(), 9u);
        EXPECT_EQ(context->getSpaceUpdates().find("s")->size(), 1u);
    });
}

// pthread ids are reused as soon as a thread is joined; a new thread must not
// find the open transaction of the one before.
TEST(ContextManagerTest, EndedThreadLeavesNoBindingBehind) {
    ContextManager manager;
    Core::Ref<Core::ResourceId> txn(new Core::ResourceId(Core::MemberId(1, 2, 3, 4), 5));
    for (int round = 0; round < 20; ++round) {
        onOtherThread([&] {
            Core::Ref<Context> context = manager.getContext();
            EXPECT_EQ(context->getTransactionId(), nullptr) << "round " << round;
            context->setTransactionId(txn.get());
        });
        EXPECT_EQ(manager.getBindingCount(), 0u);
    }

    // A thread outliving its manager ends cleanly.
    std::thread late;
    {
        ContextManager shortLived;
        std::atomic<bool> bound{false}, go{false};
        late = std::thread([&] {
            shortLived.getContext();
            bound = true;
            while (!go) std::this_thread::yield();
        });
        while (!bound) std::this_thread::yield();
        go = true;
        late.join();
    }
}

TEST(ContextManagerTest, ManagerGoesFirstThenThreadEnds) {
    std::atomic<bool> bound{false}, release{false};
    auto* manager = new ContextManager();
    std::thread t([&] {
        manager->getContext();
        bound = true;
        while (!release) std::this_thread::yield();
    });
    while (!bound) std::this_thread::yield();
    delete manager;
    release = true;
    t.join();
}

// Collects what a walk over the recorded writes delivers.
struct Recorder : Context::UpdateVisitor {
    std::vector<std::string> seen;
    void onSpace(const Core::StringValue& space, uint64_t count) override {
        seen.push_back(std::string(space.c_str()) + "#" + std::to_string(count));
    }
    void onUpdate(const Core::StringValue& space, uint64_t number, SpaceUpdate* update) override {
        seen.push_back(std::string(space.c_str()) + "." + std::to_string(number) + "=" +
                       static_cast<TaggedUpdate*>(update)->m_tag);
    }
};

TEST(ContextTest, WritesAreGroupedBySpaceInNameOrder) {
    Context context(0);
    record(context, "b", "b1");
    record(context, "a", "a1");
    record(context, "b", "b2");
    record(context, "ab", "ab1");
    record(context, "B", "B1");

    Recorder recorder;
    context.visitUpdates(recorder);
    // Byte order: upper case first, a prefix before its longer names; op
    // numbers restart in each space.
    EXPECT_EQ(recorder.seen,
              (std::vector<std::string>{"B#1", "B.1=B1", "a#1", "a.1=a1", "ab#1", "ab.1=ab1",
                                        "b#2", "b.1=b1", "b.2=b2"}));

    context.clearTransaction();
    Recorder empty;
    context.visitUpdates(empty);
    EXPECT_TRUE(empty.seen.empty());
}

}  // namespace
