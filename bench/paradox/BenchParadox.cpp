// bench_paradox [ROWS]: writes the billing table (Cobranca.DB, default 50 000 rows) with the pxlib fixture
// writer into a temporary folder, then reads it with our reader several times, decoding every field of every
// row as the copier does (text, float, date, blank test), and prints rows/s and MB/s of the best run.

#include "ParadoxTable.h"
#include "PexaFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

// Touches every field the way the copier does, so nothing is optimised away.
double readAll(const QString& path, qint64* textChars) {
    const paradox::Table t = paradox::Table::open(path, {.defaultCodePage = 850});
    double sum = 0;
    qint64 chars = 0;
    const int n = t.fieldCount();
    for (int row = 0; row < t.recordCount(); ++row) {
        const paradox::Record r = t.record(row);
        for (int i = 0; i < n; ++i) {
            if (r.isBlank(i))
                continue;
            switch (t.field(i).type) {
            case paradox::type::Alpha:
                chars += r.text(i).size();
                break;
            case paradox::type::Date:
                sum += static_cast<double>(r.date(i).toJulianDay());
                break;
            default:
                if (t.field(i).isNumeric())
                    sum += r.number(i);
                else if (t.field(i).isBlob())
                    chars += r.blob(i).size();
            }
        }
    }
    *textChars += chars;
    return sum;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50000;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_paradox: no temporary folder\n");
        return 1;
    }
    try {
        QElapsedTimer writing;
        writing.start();
        fixtures::Options options;
        options.billingRows = rows;
        options.codePage = 850;
        fixtures::writePexaTables(dir.path(), options);
        const QString path = dir.filePath(QStringLiteral("Cobranca.DB"));
        const qint64 bytes = QFileInfo(path).size();
        std::printf("billing table: %d rows, %.1f MB, written by pxlib in %.2f s\n", rows, bytes / 1e6,
                    writing.nsecsElapsed() / 1e9);

        const int runs = 7;
        std::vector<double> seconds;
        qint64 chars = 0;
        double check = 0;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer timer;
            timer.start();
            check += readAll(path, &chars);
            seconds.push_back(timer.nsecsElapsed() / 1e9);
        }
        std::sort(seconds.begin(), seconds.end());
        const paradox::Table t = paradox::Table::open(path);
        if (t.recordCount() != rows) {
            std::fprintf(stderr, "bench_paradox: read %d rows, expected %d\n", t.recordCount(), rows);
            return 1;
        }
        const double best = seconds.front(), median = seconds[seconds.size() / 2];
        std::printf("reader (open + decode every field), best of %d: %.3f s = %.0f rows/s, %.1f MB/s "
                    "(median %.3f s = %.0f rows/s)\n",
                    runs, best, rows / best, bytes / 1e6 / best, median, rows / median);
        std::printf("checksum %.3f, %lld text characters\n", check, static_cast<long long>(chars));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_paradox: %s\n", e.what());
        return 1;
    }
    return 0;
}
