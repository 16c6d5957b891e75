#include "common/metaspace/MetaspaceProcessor.h"

#include "common/gmp/Gmp.h"
#include "core/lang/CoreErrors.h"

#define XQ_HAND_OVER(call)                                                                   \
    do {                                                                                     \
        if (!m_gmp) return XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "no membership front"); \
        XQ_RETURN_IF_ERROR(m_gmp->call(request));                                            \
        return nullptr;                                                                      \
    } while (0)

Core::Ref<Core::Exception> MetaspaceProcessor::joinMetaspace(MetaspaceRequest* request) {
    XQ_HAND_OVER(joinMetaspace);
}

Core::Ref<Core::Exception> MetaspaceProcessor::leaveMetaspace(MetaspaceRequest* request) {
    XQ_HAND_OVER(leaveMetaspace);
}

Core::Ref<Core::Exception> MetaspaceProcessor::suspendMetaspace(MetaspaceRequest* request) {
    XQ_HAND_OVER(suspendMetaspace);
}

Core::Ref<Core::Exception> MetaspaceProcessor::resumeMetaspace(MetaspaceRequest* request) {
    XQ_HAND_OVER(resumeMetaspace);
}

Core::Ref<Core::Exception> MetaspaceProcessor::clusterMsg(MetaspaceRequest* request) {
    XQ_HAND_OVER(clusterMsg);
}
