#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <variant>

// The one form in which a value travels from a source field to a target column: Null, text, a double,
// a date-time or raw bytes (blob content, never decoded).
//
// Date-times are wall-clock values with no time zone: they are held as QDateTime in Qt::UTC so that no
// daylight-saving gap (Brazil's changed at midnight) can shift or invalidate a date.
class FieldValue {
public:
    enum class Kind { Null, Text, Double, DateTime, Bytes };

    FieldValue() = default;
    static FieldValue null() { return {}; }
    static FieldValue text(QString s) { return FieldValue(std::move(s)); }
    static FieldValue number(double d) { return FieldValue(d); }
    static FieldValue dateTime(const QDateTime& dt) { return FieldValue(dt.toTimeSpec(Qt::UTC)); }
    static FieldValue dateTime(QDate date, int msecsOfDay = 0);
    static FieldValue bytes(QByteArray b) { return FieldValue(std::move(b)); }

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // Accessors of the held alternative; asking for another kind throws std::bad_variant_access.
    const QString& asText() const { return std::get<QString>(v_); }
    double asDouble() const { return std::get<double>(v_); }
    const QDateTime& asDateTime() const { return std::get<QDateTime>(v_); }
    const QByteArray& asBytes() const { return std::get<QByteArray>(v_); }

    bool operator==(const FieldValue&) const = default;

    // Readable form for messages and test output.
    QString debugString() const;

private:
    explicit FieldValue(QString s) : v_(std::move(s)) {}
    explicit FieldValue(double d) : v_(d) {}
    explicit FieldValue(QDateTime dt) : v_(std::move(dt)) {}
    explicit FieldValue(QByteArray b) : v_(std::move(b)) {}

    std::variant<std::monostate, QString, double, QDateTime, QByteArray> v_;
};

// The date-time zero, 1899-12-30 00:00: what an empty date field reads as.
QDateTime zeroDateTime();
// A wall-clock date-time with no time zone (see FieldValue).
QDateTime makeDateTime(QDate date, int msecsOfDay = 0);
