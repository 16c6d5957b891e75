#pragma once

#include "common/space/main/SliceHandler.h"

class ClearReq;

// A clear on one seeder: every local entry that the clear's filter matches
// is removed by a take of its own (forgetting the entry, marked as a clear,
// already routed), so that each removal is owned, replicated and persisted
// like any take. The request must carry its compiled filter.
class ClearHandler : public SliceHandler {
public:
    ClearHandler(RequestProcessor* processor, ClearReq* request);
    ~ClearHandler() override;

    // Runs the first slice; the answers of its takes run the others.
    Core::Ref<Core::Exception> doClear();

protected:
    const char* getQueryKind() const override { return "Clear"; }
    QueryStmt* getStatement() const override;
    const Core::StringValue& getStatementText() const override;
    Core::ResourceId* getFurtherId() const override;
    Core::Ref<Core::Exception> buildWrite(Core::Ref<SpaceReq>& write, UniqueTuple* row,
                                          SpaceDef* def) override;

private:
    ClearReq* clearReq() const;
};
