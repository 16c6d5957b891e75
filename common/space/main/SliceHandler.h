#pragma once

#include <cstdint>

#include "core/collection/Tuple.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/model/ObjectHandler.h"
#include "core/services/basic/ResourceId.h"

class QueryStmt;
class RequestProcessor;
class SpaceDef;
class SpaceReq;
class SpaceRequest;
class UniqueTuple;

// The walk that a clear and an update of all entries share on one seeder:
// the matching local entries are read in slices of at most SLICE_SIZE, each
// entry becomes one ordinary write of its own handed to the space's actor,
// and the requester hears one ClearAck per slice and a last one marked
// final, each with the number of writes applied so far (an answer replaces
// the one before at the requester). A write is finished once it is answered
// and its key has left its transition here: an answered take may still sit
// in the store until its completion comes back along the route, and the
// walk must not end while a later request could see it. A slice starts only
// once every write of the one before has finished, so no slice runs twice.
// Everything runs on the space's actor thread; the handler lives while its
// writes in flight and their waits hold it.
class SliceHandler : public Core::ObjectHandler {
public:
    static constexpr long SLICE_SIZE = 1000;

    ~SliceHandler() override;

    // One write of the current slice was answered: counted when it was
    // acknowledged, finished at once unless its key is still in transition
    // here, in which case a SliceWait waits on the key for it.
    Core::Ref<Core::Exception> processSpaceRequest(SpaceRequest* answered);
    // The key of an answered write settled: the write is finished; the next
    // slice runs when it was the last one out.
    Core::Ref<Core::Exception> writeSettled();
    // Takes the AsyncResponse of each write; anything else is refused.
    Core::Ref<Core::Exception> handleObject(Core::Object* object, int32_t priority) override;
    void cancelObject(Core::Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }
    // Its answers are the space's own work, run wherever that work runs.
    bool runsOnAnyThread() const override { return true; }

    uint64_t getSliceCount() const { return m_sliceCount; }
    // The writes acknowledged over all slices so far.
    uint64_t getAppliedCount() const { return m_applied; }
    // The writes of the current slice not yet finished.
    int64_t getOutstanding() const { return m_outstanding; }
    // The final answer or the refusal of an aborted walk went out.
    bool isDone() const { return m_done; }

protected:
    // name starts the refusal of an answer without its request.
    SliceHandler(RequestProcessor* processor, SpaceReq* request, const char* name);

    // Runs slices from the current position until one has writes out, the
    // walk ends or a step fails (returned; the walk goes on from the
    // answers of the writes handed over before it).
    Core::Ref<Core::Exception> runSlices();

    virtual const char* getQueryKind() const = 0;
    virtual QueryStmt* getStatement() const = 0;
    virtual const Core::StringValue& getStatementText() const = 0;
    virtual Core::ResourceId* getFurtherId() const = 0;
    // The write for one matching entry.
    virtual Core::Ref<Core::Exception> buildWrite(Core::Ref<SpaceReq>& write, UniqueTuple* row,
                                                  SpaceDef* def) = 0;

    Core::Ref<RequestProcessor> m_processor;
    Core::Ref<SpaceReq> m_request;

private:
    Core::Ref<Core::Exception> runSlice(bool& again);
    Core::Ref<Core::Exception> handOver(UniqueTuple* row);
    Core::Ref<Core::Exception> answer(bool isLast);
    // Waits on key when it is still in transition here; false when it is not.
    bool waitForKey(Core::Tuple* key);
    Core::Ref<Core::Exception> finishWrite();

    const char* m_name;
    Core::Ref<UniqueTuple> m_position;
    int32_t m_positionVersion = -1;
    uint64_t m_sliceCount = 0;
    uint64_t m_applied = 0;
    int64_t m_outstanding = 0;
    bool m_inSlice = false;
    bool m_done = false;
};
