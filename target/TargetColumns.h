#pragma once

#include <span>

// The declared fields of the six target tables, in declaration order.
namespace target {

enum class ColumnKind { Text, Float, Date, SmallInt, Blob };

struct DeclaredColumn {
    const char* name;
    ColumnKind kind;
    int size; // characters of a text column; 0 for the others
    bool required;
};

std::span<const DeclaredColumn> declaredColumns(const char* tableName);

} // namespace target
