#include <gtest/gtest.h>

#include "core/collection/HashMap.h"
#include "core/lang/CoreErrors.h"
#include "core/services/basic/ResourceId.h"
#include "core/services/transport/base/ConnectEvent.h"
#include "core/services/transport/base/Dispatcher.h"
#include "core/services/transport/base/ReceiveEvent.h"
#include "TransportFixtures.h"

using namespace Core;
using xqtest::FakeConnection;
using xqtest::RecordingHandler;
using xqtest::frame;

namespace {

// A dispatcher with a message connection that hands frames to it.
struct DispatcherFixture : public ::testing::Test {
    DispatcherFixture()
        : dispatcher(new Dispatcher()), connection(new FakeConnection(dispatcher.get(), 9)) {}

    Ref<Exception> receive(const Value& header, const Value& body) {
        std::string f = frame(header, body);
        return connection->receiveMsg(f.data(), static_cast<int32_t>(f.size()));
    }

    Ref<Dispatcher> dispatcher;
    Ref<FakeConnection> connection;
};

}  // namespace

TEST_F(DispatcherFixture, ReceiversGetEventsInAttachOrderAtTheirOwnPriority) {
    Ref<RecordingHandler> first(new RecordingHandler());
    Ref<RecordingHandler> second(new RecordingHandler());
    dispatcher->attachReceiver(Value("space"), first.get(), 2);
    dispatcher->attachReceiver(Value("space"), second.get(), 0);
    // The first refuses: the second still gets the event and the sender sees
    // no error.
    first->m_refuse = true;

    EXPECT_FALSE(receive(Value("space"), Value(5)));
    ASSERT_EQ(first->m_deliveries.size(), 1u);
    ASSERT_EQ(second->m_deliveries.size(), 1u);
    EXPECT_EQ(first->m_deliveries[0].priority, 2);
    EXPECT_EQ(second->m_deliveries[0].priority, 0);
    // One event, shared by both.
    EXPECT_EQ(first->m_deliveries[0].object.get(), second->m_deliveries[0].object.get());
    ReceiveEvent* event = second->receiveEvent(0);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->getKey().compare(Value("space")), 0);
    EXPECT_EQ(event->getBody().getInt32(), 5);
    EXPECT_EQ(event->getConnection().get(), connection.get());
}

TEST_F(DispatcherFixture, FrameForUnregisteredKeyIsDroppedAndLaterFramesArrive) {
    Ref<RecordingHandler> receiver(new RecordingHandler());
    dispatcher->attachReceiver(Value("a"), receiver.get(), 1);

    EXPECT_FALSE(receive(Value("a"), Value(1)));
    Ref<Exception> err = receive(Value("b"), Value(2));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getLastCause(), CoreErrors::METASPACE_NAME_MISMATCH);
    EXPECT_EQ(err->getLastMsg(), StringValue("alias not registered. name=b"));
    EXPECT_FALSE(receive(Value("a"), Value(3)));

    ASSERT_EQ(receiver->m_deliveries.size(), 2u);
    EXPECT_EQ(receiver->receiveEvent(0)->getBody().getInt32(), 1);
    EXPECT_EQ(receiver->receiveEvent(1)->getBody().getInt32(), 3);
}

TEST_F(DispatcherFixture, EachDetachRemovesOneEntry) {
    Ref<RecordingHandler> receiver(new RecordingHandler());
    dispatcher->attachReceiver(Value("k"), receiver.get(), 0);
    dispatcher->attachReceiver(Value("k"), receiver.get(), 0);
    EXPECT_FALSE(receive(Value("k"), Value()));
    EXPECT_EQ(receiver->m_deliveries.size(), 2u);

    dispatcher->detachReceiver(Value("k"), receiver.get());
    EXPECT_TRUE(dispatcher->hasReceiver(Value("k")));
    EXPECT_FALSE(receive(Value("k"), Value()));
    EXPECT_EQ(receiver->m_deliveries.size(), 3u);

    // Detaching what is not attached changes nothing.
    Ref<RecordingHandler> stranger(new RecordingHandler());
    dispatcher->detachReceiver(Value("k"), stranger.get());
    dispatcher->detachReceiver(Value("other"), receiver.get());
    EXPECT_TRUE(dispatcher->hasReceiver(Value("k")));

    dispatcher->detachReceiver(Value("k"), receiver.get());
    EXPECT_FALSE(dispatcher->hasReceiver(Value("k")));
    ASSERT_TRUE(receive(Value("k"), Value()));
    EXPECT_EQ(receiver->m_deliveries.size(), 3u);
    // Detached receivers are no longer held.
    EXPECT_EQ(receiver->getRefCount(), 1);
}

TEST_F(DispatcherFixture, KeysCompareByValue) {
    Ref<RecordingHandler> receiver(new RecordingHandler());
    Ref<ResourceId> attached(new ResourceId(MemberId(1, 2, 3, 4), 5));
    Ref<ResourceId> arriving(new ResourceId(MemberId(1, 2, 3, 4), 5));
    dispatcher->attachReceiver(Value(attached), receiver.get(), 0);
    EXPECT_FALSE(receive(Value(arriving), Value("x")));
    EXPECT_EQ(receiver->m_deliveries.size(), 1u);
}

TEST_F(DispatcherFixture, ConnectionEventsGoToTheEmptyKey) {
    Ref<RecordingHandler> membership(new RecordingHandler());
    dispatcher->attachReceiver(Value(""), membership.get(), 0);
    Ref<ConnectEvent> event(new ConnectEvent(connection.get(), true));
    EXPECT_FALSE(dispatcher->handleObject(event.get(), 7));
    ASSERT_EQ(membership->m_deliveries.size(), 1u);
    EXPECT_EQ(membership->m_deliveries[0].object.get(), event.get());

    dispatcher->cancelObject(event.get());
    ASSERT_EQ(membership->m_cancelled.size(), 1u);
    EXPECT_EQ(membership->m_cancelled[0], event.get());
}

TEST_F(DispatcherFixture, OtherObjectsAreRefused) {
    Ref<HashMap> map(new HashMap());
    Ref<Exception> err = dispatcher->handleObject(map.get(), 0);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getLastCause(), CoreErrors::BAD_OBJECT);
    err = dispatcher->handleObject(nullptr, 0);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getLastCause(), CoreErrors::BAD_OBJECT);
    // Only logged.
    dispatcher->cancelObject(map.get());
    dispatcher->cancelObject(nullptr);
    EXPECT_EQ(dispatcher->getDefaultPriority(), 0);
}
