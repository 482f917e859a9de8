/*
 * Attaches with the given parameters and runs each DDL statement in turn through executeImmediate,
 * then detaches; an Error from any step propagates to the caller.
 */
#include "FbDatabase.h"

namespace fb {

void createDatabase(std::shared_ptr<Client> client, const QString& path, const ConnectParams& params,
                    const QStringList& ddlStatements) {
    auto att = Attachment::create(std::move(client), path, params);
    for (const QString& sql : ddlStatements)
        att->executeImmediate(sql);
    att->detach();
}

} // namespace fb
