#pragma once

#include "FbAttachment.h"

namespace target {

// The attachment parameters the settings ask for ([Firebird] User_Name, Password, CharacterSet and
// ConnectTimeout): every attachment of the program, its tests, tools and benchmarks is made with them.
// processName names the attachment in MON$ATTACHMENTS (empty: the client's own name).
fb::ConnectParams connectParams(const QString& processName = {});

} // namespace target
