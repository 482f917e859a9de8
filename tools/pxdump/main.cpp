// mudabase-pxdump [--codepage N] TABLE.DB
// Prints the table as JSON Lines: a header object, then one array per record in reading order. A table that
// cannot be read ends with exit status 1 and one line on stderr naming the file and the problem.

#include "ParadoxTable.h"
#include "TerminalText.h"

#include <QCryptographicHash>
#include <QDate>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

void appendJsonString(std::string& out, const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    out += '"';
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", u);
                out += buf;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendDouble(std::string& out, double v) {
    // JSON has no number for NaN or the infinities, so they are written as strings.
    if (!std::isfinite(v)) {
        out += std::isnan(v) ? "\"NaN\"" : (v > 0 ? "\"Infinity\"" : "\"-Infinity\"");
        return;
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v); // shortest text that parses back to v
    out.append(buf, r.ptr);
}

void appendInt(std::string& out, qint64 v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Astronomical year numbering (year 0 = 1 BC), as ISO 8601 writes years before 1; QDate has no year 0.
void appendDate(std::string& out, const QDate& d) {
    char buf[32];
    // QDate's year -1 (1 BC) becomes 0, and -2 becomes -1, which prints as "-0001". The sign is
    // written apart so %04d pads only the digits.
    const int y = d.year() < 0 ? d.year() + 1 : d.year();
    std::snprintf(buf, sizeof buf, "%s%04d-%02d-%02d", y < 0 ? "-" : "", y < 0 ? -y : y, d.month(), d.day());
    out += buf;
}

// A damaged time can lie outside the day; it is printed as it is (sign, hours past 23) rather than hidden.
void appendTime(std::string& out, qint64 ms) {
    char buf[48];
    if (ms < 0) {
        out += '-';
        ms = -ms;
    }
    // A worked value: 3723004 ms prints as 01:02:03.004. The hours are not reduced modulo 24.
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    out += buf;
}

void appendValue(std::string& out, const paradox::Record& r, const paradox::Field& f, int i) {
    namespace t = paradox::type;
    // A blank field is null whatever its type.
    if (r.isBlank(i)) {
        out += "null";
        return;
    }
    switch (f.type) {
    case t::Alpha:
        appendJsonString(out, r.text(i));
        break;
    case t::Short:
    case t::Long:
    case t::AutoInc:
        appendInt(out, r.integer(i));
        break;
    case t::Number:
    case t::Money:
        appendDouble(out, r.number(i));
        break;
    case t::Date:
        out += '"';
        appendDate(out, r.date(i));
        out += '"';
        break;
    case t::Time: {
        out += '"';
        appendTime(out, r.timeMs(i));
        out += '"';
        break;
    }
    case t::Timestamp: {
        const QDateTime dt = r.timestamp(i);
        out += '"';
        appendDate(out, dt.date());
        out += 'T';
        appendTime(out, dt.time().msecsSinceStartOfDay());
        out += '"';
        break;
    }
    case t::Logical:
        out += r.logical(i) ? "true" : "false";
        break;
    // BCD fields are written as the text the record gives for them, in a JSON string.
    case t::Bcd:
        appendJsonString(out, r.bcd(i));
        break;
    case t::Bytes:
        out += '"';
        out += r.bytes(i).toHex().toStdString();
        out += '"';
        break;
    // A blob is summarised by its length and SHA-256 instead of its content.
    default: { // blobs
        const QByteArray b = r.blob(i);
        out += "{\"bytes\": ";
        appendInt(out, b.size());
        out += ", \"sha256\": \"";
        out += QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex().toStdString();
        out += "\"}";
    }
    }
}

int usage() {
    // Exit status 2 marks bad arguments, apart from status 1 for an unreadable table.
    std::fputs("usage: mudabase-pxdump [--codepage N] TABLE.DB\n", stderr);
    return 2;
}

} // namespace

// Takes one table path and an optional --codepage N. A --codepage with no value after it falls to
// the option branch and prints the usage. A code page that does not parse, is not positive or is
// not supported exits with status 2.
int main(int argc, char** argv) {
    paradox::OpenOptions options;
    QString path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--codepage" && i + 1 < argc) {
            bool ok = false;
            options.codePageOverride = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
            if (!ok || options.codePageOverride <= 0 ||
                !paradox::isCodePageSupported(options.codePageOverride)) {
                std::fprintf(stderr, "mudabase-pxdump: unsupported code page '%s'\n", argv[i]);
                return 2;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else if (path.isEmpty()) {
            path = QString::fromLocal8Bit(argv[i]);
        } else {
            return usage();
        }
    }
    if (path.isEmpty())
        return usage();

    // One buffer is reused for every output line; each line is written whole with writeUtf8.
    std::string line;
    try {
        // Opening reads the header and may throw, which sends control to the handler below before
        // anything is printed.
        const paradox::Table table = paradox::Table::open(path, options);
        line = "{\"file\": ";
        appendJsonString(line, table.fileName());
        line += ", \"version\": ";
        appendJsonString(line, table.versionText());
        line += ", \"code_page\": ";
        appendInt(line, table.headerCodePage());
        line += ", \"language_driver\": ";
        appendJsonString(line, table.languageDriver());
        line += ", \"key_fields\": ";
        appendInt(line, table.keyFieldCount());
        line += ", \"records\": ";
        appendInt(line, table.headerRecordCount());
        line += ", \"fields\": [";
        for (int i = 0; i < table.fieldCount(); ++i) {
            const paradox::Field& f = table.field(i);
            line += i ? ", [" : "[";
            appendJsonString(line, f.name);
            line += ", \"";
            // The field type is a single character code written inside a JSON string.
            line += f.type;
            line += "\", ";
            appendInt(line, f.size);
            line += ']';
        }
        line += "]}\n";
        terminal::writeUtf8(stdout, line.data(), line.size());

        // Records are read one at a time, and each becomes one JSON array line with its fields in
        // table order.
        for (int row = 0; row < table.recordCount(); ++row) {
            const paradox::Record r = table.record(row);
            line.clear();
            line += '[';
            for (int i = 0; i < table.fieldCount(); ++i) {
                if (i)
                    line += ", ";
                appendValue(line, r, table.field(i), i);
            }
            line += "]\n";
            terminal::writeUtf8(stdout, line.data(), line.size());
        }
    } catch (const std::exception& e) {
        // Flushing first puts the lines already printed ahead of the error line. Newlines in the
        // message are blanked so the error stays on one line.
        std::fflush(stdout);
        std::string message = e.what();
        for (char& c : message) {
            if (c == '\n' || c == '\r')
                c = ' ';
        }
        terminal::write(stderr,
                        QStringLiteral("mudabase-pxdump: %1\n").arg(QString::fromUtf8(message.c_str())));
        return 1;
    }
    // A failed flush still exits with 1, so output lost in writing is not reported as success.
    if (std::fflush(stdout) != 0)
        return 1;
    return 0;
}
