#include "core/security/cred/X509Identity.h"

namespace Core {

// Never released: it stays valid while the process exits.
X509Identity* const X509Identity::BLIND = new X509Identity();

}  // namespace Core
