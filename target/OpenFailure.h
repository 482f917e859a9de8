#pragma once

#include <QString>

#include <exception>

// What the user is told, behind the open-failure box's details, about why the target database could not be
// opened: a sentence in Portuguese that says what to check (the client library missing or 32-bit, the file,
// the password, the server), then the technical reason as the client library or the loader gave it.
QString openFailureDetails(const std::exception& e);
