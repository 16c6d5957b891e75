#pragma once

#include "common/space/main/SliceHandler.h"
#include "core/lang/Ref.h"

class UpdateAllReq;

// An update-all on one seeder: every local entry that the statement's
// condition matches is written back by a request of its own. Without the
// in-place flag that is a put of the updated tuple, conditional on the tuple
// as read, so an entry changed in between is left alone; with it, a key
// update that applies the assignments at each copy, whatever the space's
// replication count, so locks, transactions, indexes, persistence and
// listeners see every change.
class UpdateHandler : public SliceHandler {
public:
    UpdateHandler(RequestProcessor* processor, UpdateAllReq* request);
    ~UpdateHandler() override;

    // Runs the first slice; the answers of its writes run the others.
    Core::Ref<Core::Exception> doUpdates();

protected:
    const char* getQueryKind() const override { return "Update"; }
    QueryStmt* getStatement() const override { return m_queryStmt.get(); }
    const Core::StringValue& getStatementText() const override;
    Core::ResourceId* getFurtherId() const override;
    Core::Ref<Core::Exception> buildWrite(Core::Ref<SpaceReq>& write, UniqueTuple* row,
                                          SpaceDef* def) override;

private:
    UpdateAllReq* updateReq() const;

    Core::Ref<QueryStmt> m_queryStmt;
};
