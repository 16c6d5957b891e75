#pragma once

#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

// The state of one site as the site manager hands it to the spaces. Only the
// site's name is here yet; a space checks that it was given one.
class SiteState : public Core::Object {
public:
    explicit SiteState(const Core::StringValue& siteName = Core::StringValue()) : m_siteName(siteName) {}
    ~SiteState() override;

    const Core::StringValue& getSiteName() const { return m_siteName; }

private:
    Core::StringValue m_siteName;
};
