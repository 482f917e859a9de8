#pragma once

#include <QString>

#include <optional>

// The program's settings file, a small INI file read by our own reader (see Settings.cpp for the format:
// every value is taken exactly as written after '='). Which file: the path in MUDABASE_CONFIG if set; on
// Windows the mudabase.ini beside the executable, then the user's %APPDATA%\Mudabase\mudabase.ini; elsewhere
// the user's
// ~/.config/Mudabase/mudabase.ini, then the system's /etc/xdg/Mudabase/mudabase.ini. The first that exists is
// used. Sections: [Aliases] (AliasPexa=folder), [Paradox] (CodePage), [Firebird] (ClientLibrary, User_Name,
// Password, CharacterSet, CommitEvery, ConnectTimeout), [Report] (Folder, Open). Read afresh on each call:
// the file is tiny and a test may point MUDABASE_CONFIG elsewhere between calls.
namespace settings {

// The file the settings are read from (for messages; it may not exist).
QString filePath();

// The raw value of Section/Key as written in the file; nullopt when the key is absent, an empty string when
// it is present with nothing after '='. Section and key names are matched without regard to case.
std::optional<QString> value(const QString& section, const QString& key);

// The folder an alias stands for; nullopt when the alias is not configured (absent or empty).
std::optional<QString> aliasPath(const QString& alias);
// For this process only, the alias stands for the folder given (the command line's --source); the file
// is not touched. An empty folder removes the override.
void overrideAlias(const QString& alias, const QString& folder);

// Code page of Paradox tables whose header names none (default 437).
int paradoxCodePage();

// Firebird client library to load (default fbclient.dll on Windows, found beside the executable or on PATH;
// libfbclient.so.2 elsewhere).
QString clientLibrary();
// Firebird user (empty: none sent, the client falls back to ISC_USER).
QString userName();
// Firebird password; nullopt when the setting is absent (then none is sent).
std::optional<QString> password();
// Connection character set (default WIN1252).
QString characterSet();
// Rows per transaction when writing the target (default 1; values below 1 read as 1). A value that is not a
// whole number ("1.000", "mil") throws Failure with a message naming the setting and the file.
int commitEvery();
// Seconds to wait for the server when connecting (default 15; 0 = no limit).
int connectTimeout();

// Folder for the run report: nullopt when absent (use the default location), an empty string when set empty
// (report turned off).
std::optional<QString> reportFolder();
// Whether the report is opened when a run ends (default true; 0/false/no turn it off).
bool reportOpen();

} // namespace settings
