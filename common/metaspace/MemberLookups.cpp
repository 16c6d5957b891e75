#include "common/metaspace/MemberLookups.h"

#include "common/metaspace/MemberFilter.h"
#include "common/space/main/SpaceErrors.h"

namespace {

bool isNotFound(const Core::Ref<Core::Exception>& err) {
    return err->getLastCause() == SpaceErrors::ENTRY_NOT_FOUND;
}

}  // namespace

MemberLookups::MemberLookups(MemberSpaces* spaces) : m_spaces(spaces) {}

Core::Ref<Core::Exception> MemberLookups::notConnected(MemberSpaces::SystemSpace space,
                                                       const char* function) const {
    const char* message = space == MemberSpaces::MEMBERS         ? "not connected to metaspace ($members)"
                          : space == MemberSpaces::SPACE_MEMBERS ? "not connected to metaspace ($space_members)"
                          : space == MemberSpaces::REMOTE_CLIENT ? "not connected to metaspace ($remote_client)"
                                                                 : "not connected to metaspace ($spacedef)";
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::PEER_INVALID, message, XQ_FILE, __LINE__, function));
}

Core::Ref<Core::Exception> MemberLookups::member(Core::Ref<MemberDescriptor>& found, bool& notFound,
                                                 const Core::MemberId& id, const char* function) {
    notFound = false;
    if (!m_spaces->holds(MemberSpaces::MEMBERS)) return notConnected(MemberSpaces::MEMBERS, function);
    Core::Ref<Core::Exception> err = m_spaces->getMember(found, id);
    if (!err) return nullptr;
    if (isNotFound(err)) {
        notFound = true;
        if (!m_spaces->holds(MemberSpaces::REMOTE_CLIENT))
            return notConnected(MemberSpaces::REMOTE_CLIENT, function);
        return nullptr;
    }
    err->trace(XQ_FILE, __LINE__, function);
    return err;
}

Core::Ref<Core::Exception> MemberLookups::getManagementRole(int& role, const Core::MemberId& id) {
    Core::Ref<MemberDescriptor> found;
    bool notFound = false;
    XQ_RETURN_IF_ERROR(member(found, notFound, id, __func__));
    if (!notFound) {
        role = found->getRole();
        return nullptr;
    }
    bool remote = false;
    XQ_RETURN_IF_ERROR(m_spaces->remoteClientExists(remote, id));
    role = remote ? REMOTE_ROLE : 0;
    return nullptr;
}

Core::Ref<Core::Exception> MemberLookups::getMemberContext(Core::Ref<Core::Blob>& context,
                                                           const Core::MemberId& id) {
    Core::Ref<MemberDescriptor> found;
    bool notFound = false;
    XQ_RETURN_IF_ERROR(member(found, notFound, id, __func__));
    if (!notFound) {
        context = Core::Ref<Core::Blob>::share(found->getContext());
        return nullptr;
    }
    context = nullptr;
    XQ_RETURN_IF_ERROR(m_spaces->getRemoteContext(context, id));
    return nullptr;
}

Core::Ref<Core::Exception> MemberLookups::getMemberName(Core::StringValue& name,
                                                        const Core::MemberId& id) {
    Core::Ref<MemberDescriptor> found;
    bool notFound = false;
    XQ_RETURN_IF_ERROR(member(found, notFound, id, __func__));
    if (!notFound) {
        name = found->getMemberName();
        return nullptr;
    }
    XQ_RETURN_IF_ERROR(m_spaces->getRemoteMemberName(name, id));
    return nullptr;
}

Core::Ref<Core::Exception> MemberLookups::getRemoteMemberName(Core::StringValue& name,
                                                              const Core::MemberId& id) {
    if (!m_spaces->holds(MemberSpaces::REMOTE_CLIENT))
        return notConnected(MemberSpaces::REMOTE_CLIENT, __func__);
    XQ_RETURN_IF_ERROR(m_spaces->getRemoteMemberName(name, id));
    return nullptr;
}

Core::Ref<Core::Exception> MemberLookups::getMemberId(Core::MemberId& id,
                                                      const Core::StringValue& nameOrId) {
    if (!m_spaces->holds(MemberSpaces::MEMBERS)) return notConnected(MemberSpaces::MEMBERS, __func__);
    Core::StringValue filter, text;
    bool found = false;
    XQ_RETURN_IF_ERROR(MemberFilter::memberFilter(nameOrId, filter));
    XQ_RETURN_IF_ERROR(m_spaces->queryFirst(MemberSpaces::MEMBERS, filter, 0, "member_id", text, found));
    if (!found) {
        if (!m_spaces->holds(MemberSpaces::REMOTE_CLIENT))
            return notConnected(MemberSpaces::REMOTE_CLIENT, __func__);
        XQ_RETURN_IF_ERROR(MemberFilter::remoteMemberFilter(nameOrId, filter));
        XQ_RETURN_IF_ERROR(m_spaces->queryFirst(MemberSpaces::REMOTE_CLIENT, filter,
                                                MemberSpaces::ALL_INSTANCES, "remote_member_id",
                                                text, found));
    }
    if (found) id.fromString(text);
    return nullptr;
}

Core::Ref<Core::Exception> MemberLookups::getDistributionRole(int& role,
                                                              const Core::StringValue& spaceName,
                                                              const Core::MemberId& id) {
    if (!m_spaces->holds(MemberSpaces::SPACE_MEMBERS))
        return notConnected(MemberSpaces::SPACE_MEMBERS, __func__);
    Core::Ref<SpaceMemberDescriptor> found;
    Core::Ref<Core::Exception> err = m_spaces->getSpaceMember(found, spaceName, id);
    if (!err) {
        role = found->getPeerState();
        return nullptr;
    }
    if (!isNotFound(err)) return XQ_TRACE(err);
    if (!m_spaces->holds(MemberSpaces::REMOTE_CLIENT))
        return notConnected(MemberSpaces::REMOTE_CLIENT, __func__);
    bool remote = false;
    XQ_RETURN_IF_ERROR(m_spaces->remoteClientExists(remote, id));
    role = remote ? REMOTE_ROLE : 0;
    return nullptr;
}

Core::Ref<Core::Exception> MemberLookups::getUserSpaceNames(Core::Ref<Core::StringList>& names,
                                                            const Core::StringValue& pattern) const {
    if (!m_spaces->holds(MemberSpaces::SPACE_DEFS))
        return notConnected(MemberSpaces::SPACE_DEFS, __func__);
    Core::StringValue filter;
    XQ_RETURN_IF_ERROR(MemberFilter::spaceNameFilter(pattern, filter));
    Core::Ref<Core::StringList> listed;
    XQ_RETURN_IF_ERROR(m_spaces->browseSpaceNames(filter, listed));
    names = listed ? listed : Core::Ref<Core::StringList>(new Core::StringList());
    return nullptr;
}

Core::Ref<Core::Exception> MemberLookups::getTupleSize(Core::Ref<Core::Map>& sizes,
                                                       Core::Map* options) {
    XQ_RETURN_IF_ERROR(m_spaces->getTupleSize(sizes, options));
    return nullptr;
}
