/*
 * Compiles a filter expression into SourceFilter's flat vector of nodes and tests source records
 * against it. FilterParser reads the text once by recursive descent, converting each constant to
 * its field's type as it goes, and appends nodes so that both operands of an And or Or always sit
 * at lower indices than the node itself; root_ is the index the whole expression returned.
 * dateWindow builds the same shape directly: two date comparisons at 0 and 1 and their And at 2.
 * matches then walks from root_, and any failure while compiling is thrown as a Failure.
 */
#include "SourceFilter.h"

#include "Failure.h"
#include "ShortDate.h"

#include <QLocale>

namespace {

// Julian day of the day before 0001-01-01: Paradox counts that date as day 1.
constexpr qint64 kParadoxDayZero = 1721425;

// The op values follow SourceFilter::Op's order (Eq 0 … Ge 5), so the default case is Ge.
template <typename T> bool compare(int op, const T& a, const T& b) {
    switch (op) {
    case 0:
        return a == b;
    case 1:
        return a != b;
    case 2:
        return a < b;
    case 3:
        return a > b;
    case 4:
        return a <= b;
    default:
        return a >= b;
    }
}

} // namespace

// Recursive descent over the expression text.
class FilterParser {
public:
    FilterParser(const QString& text, const paradox::Table& table, SourceFilter& out)
        : s_(text), table_(table), out_(out) {}

    // An empty or blank expression fails inside fieldName, so a compiled filter always has a root
    // node.
    void parse() {
        out_.root_ = expression();
        skipBlanks();
        // Text left after a complete expression, such as an unmatched ')', is refused here rather
        // than ignored.
        if (pos_ < s_.size())
            fail(QStringLiteral("texto inesperado"));
    }

private:
    [[noreturn]] void fail(const QString& what) const {
        throw Failure(
            QStringLiteral("Filtro inválido (%1 na posição %2): %3").arg(what).arg(pos_ + 1).arg(s_));
    }

    void skipBlanks() {
        while (pos_ < s_.size() && s_[pos_].isSpace())
            ++pos_;
    }

    // A keyword (AND, OR) followed by something that cannot continue a word.
    bool keyword(QLatin1String word) {
        skipBlanks();
        const qsizetype n = word.size();
        if (s_.mid(pos_, n).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        // The word must end where the keyword does, so a field named ANDAR after a term is not
        // read as AND followed by AR.
        if (pos_ + n < s_.size() && (s_[pos_ + n].isLetterOrNumber() || s_[pos_ + n] == QLatin1Char('_')))
            return false;
        pos_ += n;
        return true;
    }

    int add(SourceFilter::Node n) {
        out_.nodes_.push_back(std::move(n));
        return int(out_.nodes_.size()) - 1;
    }

    // OR is parsed above AND, so "A = 1 OR B = 2 AND C = 3" groups as A = 1 OR (B = 2 AND C = 3);
    // a chain of ORs nests to the left.
    int expression() {
        int left = term();
        while (keyword(QLatin1String("OR"))) {
            SourceFilter::Node n;
            n.type = SourceFilter::Node::Or;
            n.left = left;
            n.right = term();
            left = add(n);
        }
        return left;
    }

    int term() {
        int left = factor();
        while (keyword(QLatin1String("AND"))) {
            SourceFilter::Node n;
            n.type = SourceFilter::Node::And;
            n.left = left;
            n.right = factor();
            left = add(n);
        }
        return left;
    }

    int factor() {
        skipBlanks();
        if (pos_ < s_.size() && s_[pos_] == QLatin1Char('(')) {
            ++pos_;
            const int inner = expression();
            skipBlanks();
            if (pos_ >= s_.size() || s_[pos_] != QLatin1Char(')'))
                fail(QStringLiteral("falta ')'"));
            ++pos_;
            // Parentheses make no node of their own: the inner expression's index is used as is.
            return inner;
        }
        return comparison();
    }

    QString fieldName() {
        skipBlanks();
        // A bracketed name takes every character up to the next ']', blanks included, with no way
        // to escape a ']'.
        if (pos_ < s_.size() && s_[pos_] == QLatin1Char('[')) {
            const qsizetype close = s_.indexOf(QLatin1Char(']'), pos_ + 1);
            if (close < 0)
                fail(QStringLiteral("falta ']'"));
            const QString name = s_.mid(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
            return name;
        }
        const qsizetype start = pos_;
        while (pos_ < s_.size() && (s_[pos_].isLetterOrNumber() || s_[pos_] == QLatin1Char('_')))
            ++pos_;
        if (pos_ == start)
            fail(QStringLiteral("esperado o nome de um campo"));
        return s_.mid(start, pos_ - start);
    }

    int op() {
        skipBlanks();
        auto at = [this](qsizetype i) { return pos_ + i < s_.size() ? s_[pos_ + i] : QChar(); };
        const QChar c = at(0), d = at(1);
        // Two-character operators are tested before '<' and '>' alone, so "<=" is not read as '<'
        // followed by a stray '='.
        if (c == QLatin1Char('<') && d == QLatin1Char('>'))
            return pos_ += 2, 1;
        if (c == QLatin1Char('<') && d == QLatin1Char('='))
            return pos_ += 2, 4;
        if (c == QLatin1Char('>') && d == QLatin1Char('='))
            return pos_ += 2, 5;
        if (c == QLatin1Char('='))
            return pos_ += 1, 0;
        if (c == QLatin1Char('<'))
            return pos_ += 1, 2;
        if (c == QLatin1Char('>'))
            return pos_ += 1, 3;
        // fail never returns, so no value is needed after it.
        fail(QStringLiteral("esperado um operador de comparação"));
    }

    // Returns the constant's text; quoted tells a quoted text from a bare number.
    QString constant(bool& quoted) {
        skipBlanks();
        quoted = pos_ < s_.size() && s_[pos_] == QLatin1Char('\'');
        if (quoted) {
            QString value;
            ++pos_;
            for (;;) {
                if (pos_ >= s_.size())
                    fail(QStringLiteral("texto sem aspa final"));
                if (s_[pos_] == QLatin1Char('\'')) {
                    // A doubled quote inside a quoted text stands for one quote: 'D''AGUA' yields
                    // D'AGUA.
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == QLatin1Char('\'')) {
                        value += QLatin1Char('\'');
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    return value;
                }
                value += s_[pos_++];
            }
        }
        const qsizetype start = pos_;
        // A bare constant takes only an optional sign, digits, '.' and ','; any other character
        // ends it, so values written with other characters must be quoted.
        if (pos_ < s_.size() && (s_[pos_] == QLatin1Char('-') || s_[pos_] == QLatin1Char('+')))
            ++pos_;
        while (pos_ < s_.size() &&
               (s_[pos_].isDigit() || s_[pos_] == QLatin1Char('.') || s_[pos_] == QLatin1Char(',')))
            ++pos_;
        if (pos_ == start)
            fail(QStringLiteral("esperada uma constante entre aspas"));
        return s_.mid(start, pos_ - start);
    }

    int comparison() {
        const qsizetype at = pos_;
        const QString name = fieldName();
        const int column = table_.fieldIndex(name);
        if (column < 0) {
            pos_ = at;
            throw Failure(QStringLiteral("Campo '%1' não encontrado").arg(name));
        }
        SourceFilter::Node n;
        n.type = SourceFilter::Node::Compare;
        n.column = column;
        n.op = SourceFilter::Op(op());
        bool quoted = false;
        const QString value = constant(quoted);
        const paradox::Field& f = table_.field(column);
        // Only Alpha fields insist on quotes; dates and numbers convert the text whether it was
        // quoted or not.
        if (f.type == paradox::type::Alpha) {
            if (!quoted)
                fail(QStringLiteral("o campo '%1' pede uma constante entre aspas").arg(f.name));
            n.kind = SourceFilter::Kind::Text;
            n.text = value;
        } else if (f.type == paradox::type::Date) {
            const auto date = ShortDateFormat::system().parse(value);
            if (!date)
                throw Failure(QStringLiteral("'%1' não é uma data válida").arg(value));
            n.kind = SourceFilter::Kind::Day;
            // The date becomes a day count on the record's scale: 2010-01-01 has Julian day
            // 2455198, so n.day = 2455198 − 1721425 = 733773.
            n.day = date->toJulianDay() - kParadoxDayZero;
        } else if (f.isNumeric()) {
            bool ok = false;
            // The user's locale is tried first and the C locale only when that fails, so a decimal
            // point is still accepted under a locale that uses a comma.
            double d = QLocale::system().toDouble(value.trimmed(), &ok);
            if (!ok)
                d = QLocale::c().toDouble(value.trimmed(), &ok);
            if (!ok)
                throw Failure(QStringLiteral("'%1' não é um valor numérico válido").arg(value));
            n.kind = SourceFilter::Kind::Number;
            n.number = d;
        } else {
            throw Failure(QStringLiteral("O campo '%1' não pode ser usado num filtro").arg(f.name));
        }
        return add(n);
    }

    const QString& s_;
    const paradox::Table& table_;
    SourceFilter& out_;
    qsizetype pos_ = 0;
};

SourceFilter SourceFilter::compile(const QString& expression, const paradox::Table& table) {
    SourceFilter f;
    FilterParser(expression, table, f).parse();
    return f;
}

SourceFilter SourceFilter::dateWindow(const paradox::Table& table, const QString& field, QDate from,
                                      QDate to) {
    const int column = table.fieldIndex(field);
    if (column < 0)
        throw Failure(QStringLiteral("Campo '%1' não encontrado").arg(field));
    if (table.field(column).type != paradox::type::Date)
        throw Failure(QStringLiteral("O campo '%1' não é uma data").arg(table.field(column).name));
    if (!from.isValid() || !to.isValid())
        throw Failure(QStringLiteral("Período inválido para o campo '%1'").arg(table.field(column).name));
    SourceFilter f;
    // Both bounds are inclusive; the order of from and to is not checked, so from later than to
    // matches no record.
    for (const auto& [op, date] : {std::pair{Op::Ge, from}, std::pair{Op::Le, to}}) {
        Node n;
        n.column = column;
        n.kind = Kind::Day;
        n.op = op;
        n.day = date.toJulianDay() - kParadoxDayZero;
        f.nodes_.push_back(n);
    }
    Node both;
    both.type = Node::And;
    both.left = 0;
    both.right = 1;
    f.nodes_.push_back(both);
    // Node 2 is the And of nodes 0 and 1, the same layout the parser would produce for field >=
    // from AND field <= to.
    f.root_ = 2;
    return f;
}

bool SourceFilter::matches(const paradox::Record& record) const {
    return eval(root_, record);
}

bool SourceFilter::eval(int index, const paradox::Record& r) const {
    const Node& n = nodes_[size_t(index)];
    switch (n.type) {
    case Node::And:
        // And and Or short-circuit, so the right operand is not evaluated once the left decides
        // the result.
        return eval(n.left, r) && eval(n.right, r);
    case Node::Or:
        return eval(n.left, r) || eval(n.right, r);
    case Node::Compare:
        break;
    }
    // A blank field makes every comparison false, <> included: "X <> 'a'" also leaves out rows
    // where X is blank.
    if (r.isBlank(n.column))
        return false;
    switch (n.kind) {
    case Kind::Text:
        return compare(int(n.op), r.text(n.column), n.text);
    case Kind::Number:
        return compare(int(n.op), r.number(n.column), n.number);
    case Kind::Day:
        return compare(int(n.op), r.dayNumber(n.column), n.day);
    }
    return false;
}
