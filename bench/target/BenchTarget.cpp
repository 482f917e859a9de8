// bench_target [ROWS]: writes billing-layout rows (default 5 000) into an embedded database twice in the
// same run — through the target tables (append, 29 setValue, post, applyRow) and through
// the bare OO-API loop (prepare once; per row start, execute, commit) — in alternating chunks, each into a
// fresh database of its own, and prints both rates and their ratio.

#include "BareInsertLoop.h"
#include "FbDatabase.h"
#include "MessageSink.h"
#include "TargetSchema.h"
#include "Termination.h"
#include "fDM.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

// Message boxes go to standard error: a benchmark must never wait for a click.
class StderrDialogs : public MessageSink {
public:
    // Prints caption and text on one line and ignores icon and details, so a message never blocks
    // the run.
    void showMessage(const QString& caption, const QString& text, MessageIcon, const QString&) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
    // Every question is answered No without waiting.
    bool askQuestion(const QString&, const QString&, Answer) override { return false; }
};

using Row = std::vector<std::pair<const char*, FieldValue>>;

// A billing row as the billing copier hands it over: 29 values, text, amounts, dates and one Null.
Row billingRow(int i) {
    // Values follow from i. For i = 12345: COD_CLI "345", MES months[12 % 12 = 0] "Janeiro", ANO
    // "2001", NMES "01", EMISSAO 1395 days after 2000-01-01, VR_HONO 353.5, and DT_LIQUIDA is Null
    // because 12345 % 3 is 0.
    static const char* const months[] = {"Janeiro",  "Fevereiro", "Março",    "Abril",
                                         "Maio",     "Junho",     "Julho",    "Agosto",
                                         "Setembro", "Outubro",   "Novembro", "Dezembro"};
    auto t = [](const QString& s) { return FieldValue::text(s); };
    auto n = [](double d) { return FieldValue::number(d); };
    const QDate emissao = QDate(2000, 1, 1).addDays(i % 3650);
    return {
        {"COD_CLI", t(QStringLiteral("%1").arg(i % 1000, 3, 10, QLatin1Char('0')))},
        {"MES", t(QString::fromUtf8(months[(i / 1000) % 12]))},
        {"ANO", t(QString::number(2000 + i / 12000))},
        {"NMES", t(QStringLiteral("%1").arg((i / 1000) % 12 + 1, 2, 10, QLatin1Char('0')))},
        {"EMISSAO", FieldValue::dateTime(emissao)},
        {"PAGINA", t(QString::number(i % 500))},
        {"VR_HONO", n(350.5 + i % 17)},
        {"XEROX_CO", t(QStringLiteral("12"))},
        {"VR_XEROXCO", n(0.15)},
        {"XEROX_AU", t(QStringLiteral("3"))},
        {"VR_XEROXAU", n(0.25)},
        {"RECONHE1", t(QStringLiteral("1"))},
        {"VR_FIRMA", n(4.8)},
        {"HISTORICO1", t(QStringLiteral("01"))},
        {"HISTORICO5", t(QString::fromUtf8("Honorários contábeis"))},
        {"VR_HISTO1", n(120.0)},
        {"HISTORICO2", t(QStringLiteral("02"))},
        {"HISTORICO6", t(QString::fromUtf8("Guias e certidões"))},
        {"VR_HISTO2", n(35.9)},
        {"HISTORICO3", t(QString())},
        {"HISTORICO7", t(QString())},
        {"VR_HISTO3", n(0)},
        {"HISTORICO4", t(QString())},
        {"HISTORICO8", t(QString())},
        {"VR_HISTO4", n(0)},
        {"OBS1", t(QStringLiteral("Pagamento em dinheiro"))},
        {"OBS2", t(QString::fromUtf8("Cobrança referente ao mês corrente"))},
        {"DT_LIQUIDA", i % 3 ? FieldValue::dateTime(emissao.addDays(10)) : FieldValue::null()},
        {"VR_PAGO", n(510.0 + i % 17)},
    };
}

// The same row as ready-made parameters for the bare loop (the column set varies with the Null date).
std::pair<std::vector<QByteArray>, std::vector<fb::Param>> bareRow(const Row& row) {
    std::vector<QByteArray> names;
    std::vector<fb::Param> params;
    // Length given to each text parameter, looked up by column name; every text column of
    // billingRow is listed here.
    static const QHash<QByteArray, int> sizes = {
        {"COD_CLI", 3},     {"MES", 9},         {"ANO", 4},        {"NMES", 2},        {"PAGINA", 6},
        {"XEROX_CO", 2},    {"XEROX_AU", 2},    {"RECONHE1", 2},   {"HISTORICO1", 2},  {"HISTORICO5", 23},
        {"HISTORICO2", 2},  {"HISTORICO6", 23}, {"HISTORICO3", 2}, {"HISTORICO7", 23}, {"HISTORICO4", 2},
        {"HISTORICO8", 23}, {"OBS1", 26},       {"OBS2", 38}};
    for (const auto& [name, v] : row) {
        // Null values add neither a name nor a parameter, so rows with i % 3 == 0 have 28 columns
        // and the others 29.
        if (v.isNull())
            continue;
        names.emplace_back(name);
        // Each kind becomes the matching parameter; text is passed through fb::toWin1252 first.
        switch (v.kind()) {
        case FieldValue::Kind::Text:
            params.push_back(
                fb::Param::text(fb::toWin1252(v.asText()), static_cast<unsigned>(sizes.value(name))));
            break;
        case FieldValue::Kind::Double:
            params.push_back(fb::Param::dbl(v.asDouble()));
            break;
        case FieldValue::Kind::DateTime:
            params.push_back(
                fb::Param::timestamp(v.asDateTime().date(), v.asDateTime().time().msecsSinceStartOfDay()));
            break;
        default:
            break;
        }
    }
    return {names, params};
}

} // namespace

int main(int argc, char** argv) {
    // With no display platform set, Qt runs offscreen, so the benchmark needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    // Firebird's lock files go into the temporary folder unless a location is already set.
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        qputenv("FIREBIRD_LOCK", dir.filePath(QStringLiteral("lock")).toLocal8Bit());
    // A settings file in the temporary folder, named by MUDABASE_CONFIG, which the settings lookup
    // takes before any other candidate: client library, user and WIN1252 character set for the
    // side opened through DM.
    const QString ini = dir.filePath(QStringLiteral("mudabase.ini"));
    {
        QFile f(ini);
        f.open(QIODevice::WriteOnly);
        f.write("[Firebird]\nClientLibrary=libfbclient.so.2\nUser_Name=SYSDBA\nCharacterSet=WIN1252\n");
    }
    qputenv("MUDABASE_CONFIG", ini.toLocal8Bit());
    QCoreApplication app(argc, argv);
    StderrDialogs dialogs;
    setMessageSink(&dialogs);
    // A non-numeric or negative argument makes atoi give 0 or less, which std::max raises to one
    // row.
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    const int chunk = 500;

    try {
        fb::ConnectParams params;
        params.userName = QStringLiteral("SYSDBA");
        const QString apiDb = dir.filePath(QStringLiteral("api.fdb"));
        const QString bareDb = dir.filePath(QStringLiteral("bare.fdb"));
        createTargetDatabase(QStringLiteral("libfbclient.so.2"), apiDb, params);
        createTargetDatabase(QStringLiteral("libfbclient.so.2"), bareDb, params);

        std::vector<Row> source;
        for (int i = 0; i < rows; ++i)
            source.push_back(billingRow(i));
        // Rows grouped by column set, so each bare loop prepares its statement once.
        std::vector<std::vector<QByteArray>> bareNames(rows);
        std::vector<std::vector<fb::Param>> bareParams(rows);
        // The bare loop's names and parameters are all built here, before any timer starts.
        for (int i = 0; i < rows; ++i)
            std::tie(bareNames[i], bareParams[i]) = bareRow(source[i]);

        // The target-table side goes through DM; without a connection the program ends with exit
        // code 1.
        AbrirBaseFirebird(apiDb);
        if (!DM || !DM->connected())
            return 1;
        fb::Attachment bare(fb::loadClient(QStringLiteral("libfbclient.so.2")), bareDb, params);
        // One bare loop per column set (with and without DT_LIQUIDA), prepared before timing starts.
        BareInsertLoop withDate(bare, QStringLiteral("COBRANCA"), bareNames[1], bareParams[1]);
        // Row 1 has DT_LIQUIDA and row 0 has it Null (1 % 3 != 0, 0 % 3 == 0), so these two column
        // sets prepare the two statements.
        BareInsertLoop withoutDate(bare, QStringLiteral("COBRANCA"), bareNames[0], bareParams[0]);

        qint64 apiNs = 0, bareNs = 0;
        int refused = 0;
        TargetTable& t = DM->TbCobranca;
        QElapsedTimer timer;
        // Chunks of 500 alternate, bare first and then target, so both writers work through the
        // same stretch of the run. With 1200 rows the chunks are 0-500, 500-1000 and 1000-1200,
        // each timed separately and added up.
        for (int start = 0; start < rows; start += chunk) {
            const int end = std::min(rows, start + chunk);
            timer.start();
            for (int i = start; i < end; ++i) {
                (i % 3 ? withDate : withoutDate).run({bareParams[i]});
            }
            bareNs += timer.nsecsElapsed();

            timer.start();
            for (int i = start; i < end; ++i) {
                // Each row goes through append, edit, one setValue per source column, post and
                // applyRow; a Refused outcome is counted, not thrown.
                t.append();
                t.edit();
                for (const auto& [column, value] : source[i])
                    t.setValue(QLatin1String(column), value);
                t.post();
                refused += t.applyRow().kind == RowOutcome::Kind::Refused ? 1 : 0;
            }
            apiNs += timer.nsecsElapsed();
        }
        FecharBaseFirebird();
        bare.detach();

        // Rates are rows per second from the summed nanoseconds: 5000 rows in 2.5e9 ns give 2000
        // rows/s and 0.5 ms/row (ns / 1e6 / rows).
        const double apiRate = rows / (apiNs / 1e9);
        const double bareRate = rows / (bareNs / 1e9);
        std::printf(
            "rows: %d (billing layout, 29 columns, one transaction per row, embedded, forced writes)\n",
            rows);
        std::printf("target tables (append/setValue/post/applyRow): %.0f rows/s (%.3f ms/row)\n", apiRate,
                    apiNs / 1e6 / rows);
        std::printf(
            "bare OO-API loop (prepare once; start, execute, commit):        %.0f rows/s (%.3f ms/row)\n",
            bareRate, bareNs / 1e6 / rows);
        // The ratio is printed next to the 0.9 mark but does not change the exit code; only
        // refused rows make it 1.
        std::printf("ratio target/bare: %.3f (target >= 0.9)%s\n", apiRate / bareRate,
                    refused ? "  WARNING: rows refused" : "");
        return refused ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_target: %s\n", e.what());
        return 1;
    }
}
