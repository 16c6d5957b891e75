#include "common/space/main/Space.h"

#include "common/space/main/Entry.h"
#include "common/space/main/message/SpaceUpdate.h"

const Core::Type Space::TYPE("Space");

Space::Space(const Core::StringValue& name) : m_name(name) {}

Space::~Space() = default;

bool Space::isSystemSpaceName(const Core::StringValue& name) {
    return !name.isEmpty() && name.c_str()[0] == '$';
}

Core::Ref<TransactionLog> Space::createTransactionLog(Core::ResourceId* requestId, SpaceUpdate* update) {
    Core::Ref<TransactionLog> record(new TransactionLog());
    // A single write is its own transaction: it goes by its request's id.
    record->setTransactionId(requestId);
    if (!update) return record;
    TransactionLog::Op op;
    op.isPut = update->getKind() == StoreUpdate::PUT;
    op.spaceName = update->getSpaceName();
    Entry* written = op.isPut ? update->getNewEntry() : update->getOldEntry();
    if (written) op.tuple = Core::Ref<Core::Tuple>::share(written->getValueTuple());
    if (op.isPut && update->getOldEntry())
        op.oldTuple = Core::Ref<Core::Tuple>::share(update->getOldEntry()->getValueTuple());
    record->addOp(op);
    return record;
}
