#pragma once

#include "common/metaspace/MembershipRequests.h"

class Gmp;

// Hands the metaspace actor's "metaspace." requests to the membership front,
// which posts each to the membership actor and answers it there.
class MetaspaceProcessor : public MembershipRequests {
public:
    explicit MetaspaceProcessor(Gmp* gmp = nullptr) : m_gmp(gmp) {}

    void initialize(Gmp* gmp) { m_gmp = gmp; }

    Core::Ref<Core::Exception> joinMetaspace(MetaspaceRequest* request) override;
    Core::Ref<Core::Exception> leaveMetaspace(MetaspaceRequest* request) override;
    Core::Ref<Core::Exception> suspendMetaspace(MetaspaceRequest* request) override;
    Core::Ref<Core::Exception> resumeMetaspace(MetaspaceRequest* request) override;
    Core::Ref<Core::Exception> clusterMsg(MetaspaceRequest* request) override;

private:
    Gmp* m_gmp;
};
