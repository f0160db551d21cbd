#pragma once

// The item schema of the desktop secret store: generic passwords addressed by
// the attributes "service" and "account". Include only where libsecret is used.
#include <libsecret/secret.h>

namespace ostrel {

const SecretSchema *secretServiceSchema();

} // namespace ostrel
