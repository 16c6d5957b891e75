#pragma once

#include <cstdint>

#include "common/space/main/MemberDescriptor.h"
#include "core/collection/MemberIdList.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/services/transport/base/Connection.h"

// A proxy's record of one remote client: who it is, the proxies it uses, its
// connection to this member (none when it is connected elsewhere) and its
// time-out. Only the fields the spaces read are here yet.
class RemoteClientInfo : public Core::Object {
public:
    RemoteClientInfo(MemberDescriptor* md, Core::MemberIdList* proxyIds, Core::Connection* connection)
        : m_descriptor(Core::Ref<MemberDescriptor>::share(md)),
          m_proxyIds(Core::Ref<Core::MemberIdList>::share(proxyIds)),
          m_connection(Core::Ref<Core::Connection>::share(connection)) {}
    ~RemoteClientInfo() override;

    MemberDescriptor* getMemberDescriptor() const { return m_descriptor.get(); }
    Core::MemberIdList* getProxyIds() const { return m_proxyIds.get(); }
    Core::Connection* getConnection() const { return m_connection.get(); }
    void setConnection(Core::Connection* c) { m_connection = Core::Ref<Core::Connection>::share(c); }

    Core::StringValue m_name;
    Core::StringValue m_clientName;
    int64_t m_timeout = 0;

private:
    Core::Ref<MemberDescriptor> m_descriptor;
    Core::Ref<Core::MemberIdList> m_proxyIds;
    Core::Ref<Core::Connection> m_connection;
};
