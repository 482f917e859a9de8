#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <variant>

namespace console {

enum class Command { Copy, Verify, Help, Version };

// What the command line asks for. Tables are the positions of the table list (clientes 0 ... valores 5).
struct Options {
    Command command = Command::Help;
    QString source;                // empty: the AliasPexa setting
    QString target;                // a file path, or host[/port]:path
    std::optional<QDate> from, to; // the billing period
    std::array<bool, 6> tables{true, true, true, true, true, true};
    bool empty = false;             // --empty: each target table is emptied before its copy
    std::optional<int> commitEvery; // --commit-every; nullopt: the setting
    bool dryRun = false;            // --dry-run: the whole copy in one transaction, rolled back
    std::optional<QString> report;  // --report DIR; nullopt: the setting
    bool quiet = false;
    QString config; // --config FILE

    bool copiesBilling() const { return tables[1]; }
};

// A usage error: the message for the terminal (Portuguese, one line).
struct UsageError {
    QString message;
};

// The arguments after the program name: "copy" or "verify" and their options, or --help / --version.
// Options take their value as the next argument or after '='. Dates are dd/mm/yyyy or yyyy-mm-dd.
std::variant<Options, UsageError> parseArguments(const QStringList& arguments);

// The option names of the table list, in its order.
const std::array<QString, 6>& tableOptionNames();

// A date as the command line takes it; nullopt when it is neither form or not a calendar date.
std::optional<QDate> parseDate(const QString& text);

// The --help text and the --version line.
// The usage text; its examples write paths as the system it runs on does.
QString helpText();
enum class PathStyle { Unix, Windows };
QString helpText(PathStyle paths);
QString versionText();

} // namespace console
