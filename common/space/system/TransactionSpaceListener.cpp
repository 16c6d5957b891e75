#include "common/space/system/TransactionSpaceListener.h"

#include "common/space/SpaceManager.h"
#include "common/space/main/Transaction.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

TransactionSpaceListener::TransactionSpaceListener() : SystemSpaceListener("$transactions") {}

void TransactionSpaceListener::onPut(Core::Object* record, Core::Object*) {
    SpaceManager* manager = getSpaceManager();
    auto* transaction = dynamic_cast<Transaction*>(record);
    if (!manager || !transaction) return;
    Core::Ref<Core::Exception> err;
    switch (transaction->getState()) {
        case 0:
            return;
        case 1:
            err = manager->commitTransaction(transaction->getTransactionId());
            break;
        case 2:
            err = manager->rollbackTransaction(transaction->getTransactionId());
            break;
        default:
            XQ_LOG_CODE(m_moduleName, Core::LogDefs::ERROR, "bad_transaction_state",
                        "transaction_state=" << static_cast<int32_t>(transaction->getState()));
            return;
    }
    if (err)
        XQ_LOG_CODE(m_moduleName, Core::LogDefs::ERROR, Core::CoreErrors::UNHANDLED_EXCEPTION, err->toString());
}
