#include "ParadoxTable.h"

namespace paradox {

Error::Error(const QString& file, const QString& problem)
    : std::runtime_error((file + QStringLiteral(": ") + problem).toStdString()), file_(file), problem_(problem) {}

} // namespace paradox
