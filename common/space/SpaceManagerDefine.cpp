// The space manager's definitions of user spaces: define, alter and drop.
// A definition lives in "$spacedef_space" from its define to its drop; no
// space object is created or destroyed here.
#include "common/space/SpaceManager.h"

#include <string>

#include "common/clients/common/ApiErrors.h"
#include "common/metaspace/Metaspace.h"
#include "common/space/main/SpaceDefaults.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/RangeNode.h"
#include "common/space/system/SpaceDefSpace.h"
#include "common/space/system/SpaceMemberSpace.h"
#include "common/space/system/SpaceStateSpace.h"
#include "core/collection/FieldDefList.h"
#include "core/collection/MemberIdList.h"
#include "core/collection/TupleDef.h"
#include "core/lang/CoreErrors.h"
#include "core/security/controller/SecurityProvider.h"
#include "core/security/utils/SecurityErrors.h"
#include "core/system/Log.h"

namespace {

Core::StringValue nameOf(FullSpaceDef* def) {
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    return spaceDef ? spaceDef->getSpaceName() : Core::StringValue();
}

Core::Ref<Core::Exception> unencrypted(const Core::StringValue& space, const Core::StringValue& context) {
    return XQ_ERROR(Core::SecurityErrors::SECURITY_ERROR,
                    "Space definition for [" + space.str() +
                        "] has one or more encrypted fields but metaspace [" + context.str() +
                        "] is not configured for data encryption");
}

// A frame whose code says what the failed step left undone.
Core::Ref<Core::Exception> framed(Core::Ref<Core::Exception> err, const char* code, int line, const char* function) {
    if (!err->isNoTrace()) err->addExceptionFrame(Core::StringValue(code), XQ_FILE, line, function);
    return err;
}

}  // namespace

Core::Ref<Core::Exception> SpaceManager::defineSpace(FullSpaceDef* def) {
    if (!def || !def->getSpaceDef() || !def->getTupleDef())
        return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space definition");
    XQ_RETURN_IF_ERROR(checkSystemSpaces());
    SpaceDef* spaceDef = def->getSpaceDef();
    const Core::StringValue name = spaceDef->getSpaceName();
    if (name.isEmpty()) return XQ_ERROR(ApiErrors::ARG_INVALID, "space definition without a space name");

    Core::TupleDef* tupleDef = def->getTupleDef();
    if (tupleDef->hasSecuredFields()) {
        Core::SecurityProvider* provider = m_metaspace ? m_metaspace->getSecurityProvider() : nullptr;
        const Core::StringValue context = provider ? provider->getDataCtx() : Core::StringValue();
        if (!provider || !provider->isMemoryProtected()) return unencrypted(name, context);
        if (Core::FieldDefList* keys = tupleDef->getKeyFieldDefList()) {
            for (const auto& field : *keys) {
                if (field && field->isEncrypted())
                    return XQ_ERROR(Core::SecurityErrors::SECURITY_ERROR,
                                    "Key field [" + field->getName().str() +
                                        "] must not be encrypted in space definition [" + name.str() +
                                        "] for metaspace [" + context.str() + "]");
            }
        }
    }

    // The defaults go in before the store, so every member reads them.
    if (spaceDef->getFileSyncInterval() <= 0) spaceDef->setFileSyncInterval(FILE_SYNC_INTERVAL);
    if (spaceDef->getMinSeeders() <= 0) {
        XQ_LOG(m_logModule, Core::LogDefs::INFO,
               "Setting Min seeders to 1 for space [" << name << "] value = " << spaceDef->getMinSeeders());
        spaceDef->setMinSeeders(1);
    }
    XQ_RETURN_IF_ERROR(getSpaceDefSpace()->putSpaceDef(def));
    XQ_RETURN_IF_ERROR(m_spaceStateSpace->putSpaceState(def));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::alterSpace(FullSpaceDef* def) {
    if (!def || !def->getSpaceDef() || !def->getTupleDef())
        return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space definition");
    XQ_RETURN_IF_ERROR(checkSystemSpaces());
    if (def->getTupleDef()->hasSecuredFields()) {
        Core::SecurityProvider* provider = m_metaspace ? m_metaspace->getSecurityProvider() : nullptr;
        if (!provider || !provider->isMemoryProtected())
            return unencrypted(nameOf(def), provider ? provider->getDataCtx() : Core::StringValue());
    }
    XQ_RETURN_IF_ERROR(getSpaceDefSpace()->updateSpaceDef(def));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::dropSpace(const Core::StringValue& name, bool doClientCheck) {
    XQ_RETURN_IF_ERROR(checkSystemSpaces());
    // A system or malformed name is never a user space's definition.
    if (name.isEmpty() || !Space::isValidName(name))
        return XQ_ERROR(ApiErrors::ARG_INVALID, "invalid space name [" + name.str() + "]");

    // The name goes into the condition as a value, never as filter text,
    // so no name can read as another literal and hide the space's peers.
    Core::Ref<QueryNode> field(new IdentifierNode(m_logModule, "space_name"));
    Core::Ref<QueryNode> literal(new LiteralNode(m_logModule, Core::Value::fromString(name)));
    Core::Ref<QueryNode> condition(new RangeNode(m_logModule, RangeNode::EQ, field.get(), literal.get()));
    Core::Ref<Core::MemberIdList> peers(new Core::MemberIdList());
    XQ_RETURN_IF_ERROR(m_spaceMemberSpace->getMembers(*peers, condition.get()));
    const uint64_t peerCount = peers->size();
    if (!doClientCheck) {
        if (peerCount != 0)
            return XQ_ERROR(SpaceErrors::INVALID_SPACE_STATE, "There are " + std::to_string(peerCount) +
                                                                  " peer members in space " + name.str());
    } else {
        uint64_t clients = 0;
        XQ_RETURN_IF_ERROR(countSpaceClients(clients, condition.get()));
        if (peerCount + clients != 0)
            return XQ_ERROR(SpaceErrors::INVALID_SPACE_STATE,
                            "There are " + std::to_string(peerCount) + " peer members and " +
                                std::to_string(clients) + " remote clients in space " + name.str());
    }

    Core::Ref<FullSpaceDef> removedDef;
    if (Core::Ref<Core::Exception> err = getSpaceDefSpace()->takeSpaceDef(removedDef, name))
        return framed(err, "space definition does not exist", __LINE__, __func__);
    Core::Ref<SpaceState> removedState;
    if (Core::Ref<Core::Exception> err = m_spaceStateSpace->takeSpaceState(removedState, name))
        return framed(err, "space state does not exist", __LINE__, __func__);
    return nullptr;
}
