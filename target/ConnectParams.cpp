/*
 * Builds the client's attachment parameters from the settings' user, password, character set and
 * timeout, plus the caller's process name.
 */
#include "ConnectParams.h"

#include "Settings.h"

namespace target {

fb::ConnectParams connectParams(const QString& processName) {
    fb::ConnectParams params;
    params.userName = settings::userName();
    params.password = settings::password();
    params.characterSet = settings::characterSet();
    params.connectTimeout = settings::connectTimeout();
    params.processName = processName;
    return params;
}

} // namespace target
