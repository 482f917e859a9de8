#pragma once

#include <QString>

#include <optional>

// The program's settings file (INI): the path in MUDABASE_CONFIG if set, else the user's config location,
// else the system one. Sections: [Aliases] (AliasPexa=folder), [Paradox] (CodePage), [Firebird]
// (ClientLibrary, User_Name, Password, CharacterSet). Read afresh on each call: the file is tiny and a
// test may point MUDABASE_CONFIG elsewhere between calls.
namespace settings {

// The file the settings are read from (for messages; it may not exist).
QString filePath();

// The folder an alias stands for; nullopt when the alias is not configured.
std::optional<QString> aliasPath(const QString& alias);

// Code page of Paradox tables whose header names none (default 437).
int paradoxCodePage();

// Firebird client library to load (default libfbclient.so.2).
QString clientLibrary();
// Firebird user (empty: none sent, the client falls back to ISC_USER).
QString userName();
// Firebird password; nullopt when the setting is absent (then none is sent).
std::optional<QString> password();
// Connection character set (default WIN1252).
QString characterSet();

} // namespace settings
