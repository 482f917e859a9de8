#pragma once
// Paths and small helpers shared by the Paradox tests: the real-table corpus beside the repository and the
// dump tool built with the tests.
//
// The corpus is not part of the repository. Where its folder is absent (a clone on its own), every test that
// reads it is skipped with a message naming the folder: SKIP_WITHOUT_CORPUS() first in the test's body, and
// a parameter list read from the corpus holds one placeholder instead (see corpus::absentName()).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <ostream>
#include <string>
#include <vector>

// Readable parameters in GoogleTest's messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << s.toStdString();
}

namespace corpus {

inline QString dir() {
    return QStringLiteral(MUDABASE_SHARED_DIR "/fixtures/paradox-corpus");
}
inline bool present() {
    return QFileInfo(dir()).isDir();
}
inline std::string absentMessage() {
    return "the Paradox corpus folder " + dir().toStdString() + " is absent";
}
// The name of the lone placeholder case of a corpus-driven parameter list when the corpus is absent.
inline std::string absentName() {
    return "CorpusAbsent";
}
inline QString path(const QString& relative) {
    return dir() + QLatin1Char('/') + relative;
}
// The dump tool built with the tests, or the one named by MUDABASE_PXDUMP (a packaged copy).
inline QString dumpTool() {
    const QString chosen = qEnvironmentVariable("MUDABASE_PXDUMP");
    return chosen.isEmpty() ? QStringLiteral(MUDABASE_PXDUMP) : chosen;
}

inline QByteArray readFile(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Rows of a tab-separated file under the corpus folder, header line skipped.
inline std::vector<QStringList> tsv(const QString& relative) {
    std::vector<QStringList> rows;
    const QList<QByteArray> lines = readFile(path(relative)).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!lines[i].trimmed().isEmpty())
            rows.push_back(QString::fromUtf8(lines[i]).split(QLatin1Char('\t')));
    }
    return rows;
}

// A name GoogleTest accepts (letters, digits, underscores) built from a corpus path.
inline std::string testName(const QString& text) {
    std::string out;
    for (const QChar c : text)
        out += (c.isLetterOrNumber() && c.unicode() < 128) ? static_cast<char>(c.unicode()) : '_';
    return out;
}

} // namespace corpus

#define SKIP_WITHOUT_CORPUS()                                                                                \
    if (!corpus::present())                                                                                  \
    GTEST_SKIP() << corpus::absentMessage()
