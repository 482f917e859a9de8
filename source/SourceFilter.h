#pragma once
// The filter language of the source tables: comparisons of a field with a constant, joined by AND and OR,
// grouped with parentheses.
//
//   expression := term { OR term }
//   term       := factor { AND factor }
//   factor     := '(' expression ')' | field op constant
//   op         := = | <> | < | > | <= | >=
//   constant   := 'text' (a quote inside doubled) | number
//
// Fields are the table file's fields, named without regard to case (optionally in [brackets]). A constant
// is converted to the field's type when the filter is compiled: dates with the user's short date format,
// numbers in the user's or the C notation. A blank field satisfies no comparison.

#include "ParadoxTable.h"

#include <QDate>
#include <QString>

#include <vector>

class SourceFilter {
public:
    // Throws a Failure naming the problem: text outside the grammar, an unknown field, a field type the
    // filter cannot compare, or a constant that does not convert.
    static SourceFilter compile(const QString& expression, const paradox::Table& table);
    // field >= from AND field <= to, on a date field, from dates held as dates (no text, no locale).
    // Throws a Failure for an unknown field or one that is not a date.
    static SourceFilter dateWindow(const paradox::Table& table, const QString& field, QDate from, QDate to);

    bool matches(const paradox::Record& record) const;

private:
    enum class Op { Eq, Ne, Lt, Gt, Le, Ge };
    enum class Kind { Text, Number, Day };
    struct Node {
        enum Type { And, Or, Compare } type = Compare;
        int left = -1, right = -1; // And / Or
        int column = -1;           // Compare
        Kind kind = Kind::Text;
        Op op = Op::Eq;
        QString text;
        double number = 0;
        qint64 day = 0;
    };
    bool eval(int node, const paradox::Record& record) const;

    std::vector<Node> nodes_;
    int root_ = -1;

    friend class FilterParser;
};
