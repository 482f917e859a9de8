#pragma once

#include "FbAttachment.h"

#include <QStringList>

namespace fb {

// Creates a database file (default character set WIN1252) and runs each DDL statement in a transaction
// of its own. For tests, the demo and the benchmarks. Throws Error.
void createDatabase(std::shared_ptr<Client> client, const QString& path, const ConnectParams& params,
                    const QStringList& ddlStatements);

} // namespace fb
