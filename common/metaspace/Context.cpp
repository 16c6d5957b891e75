#include "common/metaspace/Context.h"

#include "core/system/Log.h"

namespace {
const Core::StringValue NO_MODULE("");
}

Context::Context(uint64_t contextId) : m_contextId(contextId), m_transactionNum(0) {}

Context::~Context() = default;

void Context::setTransactionId(Core::ResourceId* id) {
    m_transactionId = Core::Ref<Core::ResourceId>::share(id);
}

void Context::addSpaceUpdate(const Core::StringValue& spaceName, SpaceUpdate* update) {
    UpdateList* list = m_spaceUpdates.find(spaceName);
    if (!list) {
        m_spaceUpdates.insert(spaceName, UpdateList());
        list = m_spaceUpdates.find(spaceName);
    }
    list->push_back(Core::Ref<SpaceUpdate>::share(update));
}

void Context::clearTransaction() { m_spaceUpdates.clear(); }

void Context::visitUpdates(UpdateVisitor& visitor) const {
    for (UpdateMap::ConstIter it = m_spaceUpdates.begin(); it != m_spaceUpdates.end(); ++it) {
        const UpdateList& list = it.value();
        XQ_LOG(NO_MODULE, Core::LogDefs::FINEST,
               "transaction: id=" << (m_transactionId ? m_transactionId->toString()
                                                      : Core::StringValue())
                                  << ": space=" << it.key() << " #op=" << list.size());
        visitor.onSpace(it.key(), list.size());
        uint64_t number = 0;
        for (UpdateList::Iter u = list.begin(); u != list.end(); ++u)
            visitor.onUpdate(it.key(), ++number, u->get());
    }
}
