#include "common/gmp/metaspace/Member.h"

#include <ostream>

#include "common/gmp/GmpActor.h"
#include "core/lang/Assert.h"

Member::Member(GmpActor* gmpActor, MemberDescriptor* descriptor)
    : m_gmpActor(gmpActor),
      m_descriptor(Core::Ref<MemberDescriptor>::share(descriptor)),
      m_inDiscoveryList(false) {
    XQ_ASSERT(gmpActor != __null);
    if (gmpActor && !gmpActor->getName().isEmpty()) m_groupName = gmpActor->getName();
}

Member::~Member() = default;

Core::Ref<Core::Exception> Member::setRole(MemberDescriptor::Role role) {
    if (m_descriptor) m_descriptor->setRole(role);
    return nullptr;
}

int64_t Member::compare(const Core::Object* other) const {
    const Member* o = dynamic_cast<const Member*>(other);
    if (!o) return Core::Object::compare(other);
    if (!m_descriptor || !o->m_descriptor)
        return m_descriptor ? 1 : (o->m_descriptor ? -1 : 0);
    return m_descriptor->compare(o->m_descriptor.get());
}

void Member::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<Member>\n";
    Core::writeIndent(out, indent);
    out << "\t<member_descriptor>\n";
    if (m_descriptor) m_descriptor->streamOut(out, format, indent + 2);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "\t</member_descriptor>\n";
    Core::writeIndent(out, indent);
    out << "</Member>";
}

Core::StringValue Member::getInfo() const {
    return m_descriptor ? m_descriptor->getInfo() : Core::StringValue();
}
