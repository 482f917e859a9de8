#pragma once

#include <QString>

// The text without its trailing blanks, as a fixed-length (CHAR) column gives it back: the database pads
// it again to the column's length.
inline QString withoutTrailingBlanks(QString s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    s.truncate(n);
    return s;
}
