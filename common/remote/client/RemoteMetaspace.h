#pragma once

#include "common/metaspace/Metaspace.h"

// The metaspace of a remote client: a process that is no member of the
// grid and reaches it only through proxy members. Only what marks a
// metaspace as a remote client's is here yet; its proxy traffic comes with
// the client's own actor.
class RemoteMetaspace : public Metaspace {
public:
    RemoteMetaspace();
    ~RemoteMetaspace() override;
};
