#pragma once
// Whole runs driven through the real window: the six Paradox tables written by the pxlib fixture writer
// into a temporary folder, a settings file whose alias "AliasPexa" points at them, an embedded Firebird
// target made from the shipped schema, the scripted dialog host answering the question. The widgets are
// driven with the mouse and the keyboard as a user would.

#include "CheckListBox.h"
#include "DateEdit.h"
#include "FileNameEdit.h"
#include "Gauge.h"
#include "PexaFixtures.h"
#include "ScriptedDialogs.h"
#include "SourceTestSupport.h"
#include "TargetTestSupport.h"
#include "WindowFixture.h"
#include "fDM.h"
#include "fTabelas.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <variant>
#include <vector>

namespace e2e {

inline const QString kQuestion = QStringLiteral("Confirma a transferência de dados para a base Firebird?");
inline const QString kCopyFailure =
    QStringLiteral("Não foi possível transferir os dados para a tabela! Erro: ");

// What the table-level and record-level status lines showed, captured whenever one of them was painted
// with a new caption, together with both gauges at that moment.
struct Shown {
    QString label; // "LabelSTATUS" or "LabelSTATUS_TAB"
    QString text;
    int gauge1Percent = 0;
    int gauge2Progress = 0;
    int gauge2Max = 0;
};

// Watches the paint events of the two status lines (their captions are repainted at once when set, so a
// paint is the moment the user sees a new caption). A hook runs on every new caption; it must not click
// inside the paint event, so actions are posted with later() and run at the copier's next message dispatch.
class ProgressWatch : public QObject {
public:
    explicit ProgressWatch(TF_Converte& w) : w_(w) {
        last_[w.LabelSTATUS] = w.LabelSTATUS->text();
        last_[w.LabelSTATUS_TAB] = w.LabelSTATUS_TAB->text();
        w.LabelSTATUS->installEventFilter(this);
        w.LabelSTATUS_TAB->installEventFilter(this);
    }
    ~ProgressWatch() override {
        w_.LabelSTATUS->removeEventFilter(this);
        w_.LabelSTATUS_TAB->removeEventFilter(this);
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Paint)
            return false;
        auto* label = static_cast<QLabel*>(o);
        if (last_.value(label) == label->text())
            return false;
        last_[label] = label->text();
        seen.push_back({label->objectName(), label->text(), w_.Gauge1->percent(), w_.Gauge2->progress(),
                        w_.Gauge2->maxValue()});
        if (hook)
            hook(seen.back());
        return false;
    }

    // The captions one line showed, in order.
    QStringList texts(const QString& label) const {
        QStringList t;
        for (const Shown& s : seen)
            if (s.label == label)
                t << s.text;
        return t;
    }
    QList<Shown> of(const QString& label) const {
        QList<Shown> out;
        for (const Shown& s : seen)
            if (s.label == label)
                out << s;
        return out;
    }

    // Runs an action at the next dispatch of window messages (after the current row is written).
    static void later(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

    QList<Shown> seen;
    std::function<void(const Shown&)> hook;

private:
    TF_Converte& w_;
    QHash<QObject*, QString> last_;
};

// A value expected in a target column, compared by the server.
using Expected = std::variant<std::monostate, QString, double, QDate>; // monostate: Null

class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        termination::reset();
        ASSERT_TRUE(dir.isValid());
        pexa = dir.filePath(QStringLiteral("pexa"));
        QDir().mkpath(pexa);
        writeSettings(pexa);
        fixtures::writePexaTables(pexa, fixtureOptions());
        database = dir.filePath(QStringLiteral("target.fdb"));
        createTargetDatabase(settings::clientLibrary(), database, TargetDir::params());

        // The program's own quit path, so that a quit the event loop would drop shows here too.
        termination::quitApplicationOnRequest();
        window = std::make_unique<TF_Converte>(brazilianDates());
        showMainWindow(*window);
        if (HasFatalFailure())
            return;
        list = window->sCheckListBox1;
        watch = std::make_unique<ProgressWatch>(*window);
    }

    void TearDown() override {
        watch.reset();
        F_Converte = nullptr;
        window.reset();
        // Fresh data modules for the next case: a filter stays on the billing table for the module's life.
        delete F_Tabelas;
        F_Tabelas = nullptr;
        delete DM;
        DM = nullptr;
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        termination::reset();
        termination::setAction({});
        qunsetenv("MUDABASE_CONFIG");
    }

    virtual fixtures::Options fixtureOptions() const { return {}; }

    // Where the runs' reports go.
    QString reportsFolder() const { return dir.filePath(QStringLiteral("reports")); }

    // One settings file for both sides; aliasFolder empty leaves the alias out.
    SettingsFile settings(const QString& aliasFolder) const {
        SettingsFile s = SettingsFile::embeddedWithCodePage850();
        s.reports(reportFolderSetting, openReport);
        if (!aliasFolder.isEmpty())
            s.alias(aliasFolder);
        return s;
    }
    void writeSettings(const QString& aliasFolder) { writeSettings(settings(aliasFolder)); }
    void writeSettings(const SettingsFile& file) const {
        file.install(dir.filePath(QStringLiteral("mudabase.ini")));
    }

    // ---- the user's hands ----------------------------------------------------------------------------

    // A click on a row's check box: selects that row (alone, or added with Ctrl) and toggles its tick.
    void clickBox(int row, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->checkBoxRect(row).center());
    }
    // A click on a row's text: selects only.
    void clickText(int row, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->textRect(row).center());
    }
    // Ticks and selects the given rows (the first alone, the others added with Ctrl).
    void tickAndSelect(const std::vector<int>& rows) {
        bool first = true;
        for (int r : rows) {
            clickBox(r, first ? Qt::NoModifier : Qt::ControlModifier);
            first = false;
        }
    }
    // Clicks into the editor at its left edge and types the digits of "dd/mm/yyyy" (the mask adds the
    // slashes); other characters of the text are typed as they are.
    static void typeDate(DateEdit* e, const QString& date) {
        QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(3, e->height() / 2));
        QTest::keyClick(e, Qt::Key_Home);
        QString keys = date;
        keys.remove(QLatin1Char('/'));
        QTest::keyClicks(e, keys);
    }
    void typePeriod(const QString& from, const QString& to) {
        typeDate(window->EditDATA_INI, from);
        typeDate(window->EditDATA_FIN, to);
    }
    void typePath(const QString& path) {
        QTest::mouseClick(window->EditPATH1, Qt::LeftButton, {}, QPoint(3, window->EditPATH1->height() / 2));
        QTest::keyClicks(window->EditPATH1, path);
    }
    void setEmptying(bool on) {
        if (window->CheckBoxEXCLUIR1->isChecked() != on)
            QTest::mouseClick(window->CheckBoxEXCLUIR1, Qt::LeftButton, {}, QPoint(6, 8));
        ASSERT_EQ(window->CheckBoxEXCLUIR1->isChecked(), on);
    }
    // The inputs of a valid run over the given rows: the February 2010 period, the target path.
    void fillInputs(std::initializer_list<int> rows, const QString& from = QStringLiteral("01/02/2010"),
                    const QString& to = QStringLiteral("28/02/2010")) {
        tickAndSelect(rows);
        typePeriod(from, to);
        typePath(database);
    }
    void start() { QTest::mouseClick(window->ButIniciar, Qt::LeftButton); }
    // Start, answering the question with Yes.
    void startAndConfirm() {
        dialogs.answers.push_back(true);
        start();
    }

    // Runs the action inside the application's event loop, as the program runs its window, and tells
    // whether the program then ended through its quit path: the loop returned and the window closed.
    bool endsThroughQuit(const std::function<void()>& action) {
        auto stillOpen = std::make_shared<bool>(false);
        QPointer<TF_Converte> w = window.get();
        QTimer::singleShot(0, window.get(), [action, stillOpen, w] {
            action();
            // Queued after any quit the action asked for: this finds the window open only when that quit was
            // dropped or never asked for.
            QTimer::singleShot(0, w, [stillOpen, w] {
                if (w && w->isVisible()) {
                    *stillOpen = true;
                    QCoreApplication::exit(1);
                }
            });
        });
        const int status = QApplication::exec();
        return status == 0 && !*stillOpen && !window->isVisible();
    }

    // ---- what the run left behind --------------------------------------------------------------------

    // Both databases closed, the cursor back to normal, the program asked to end.
    void expectRunEnded() {
        EXPECT_TRUE(termination::requested());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        if (DM) {
            EXPECT_FALSE(DM->connected());
        }
        if (F_Tabelas) {
            for (SourceTable* t : {&F_Tabelas->TbClientes, &F_Tabelas->TbCobranca, &F_Tabelas->TbHistoric,
                                   &F_Tabelas->TbUsuarios, &F_Tabelas->TbValores, &F_Tabelas->TbParametros})
                EXPECT_FALSE(t->isOpen()) << t->objectName().toStdString();
        }
    }

    // Runs statements on the target outside the program (rows already there before a run).
    void seed(const QStringList& statements) {
        fb::Attachment att(fb::loadClient(settings::clientLibrary()), database, TargetDir::params());
        for (const QString& s : statements)
            att.executeImmediate(s);
        att.detach();
    }

    Checker checker() { return Checker(database); }

    // "COD|MES|ANO" keys (or any single-row projection) of a target query, text decoded from Windows-1252.
    QStringList column(const QString& sql) {
        QStringList out;
        for (const auto& row : checker().rows(sql)) {
            QStringList parts;
            for (const auto& v : row)
                parts << (v ? QString::fromLatin1(*v) : QStringLiteral("<null>"));
            out << parts.join(QLatin1Char('|'));
        }
        return out;
    }

    static fb::Param textParam(const QString& s) { return fb::Param::text(fixtures::encodeText(1252, s), 1); }

    // Number of target rows whose columns hold exactly the expected values, compared by the server:
    // text byte for byte in Windows-1252 (a VARCHAR also by its length, so trailing blanks count), doubles
    // bit for bit, dates as dates, Null as Null.
    int countMatching(Checker& c, const QString& table,
                      const std::vector<std::pair<QString, Expected>>& values) {
        QHash<QString, fb::ColumnInfo> info;
        for (const fb::ColumnInfo& ci : c.att.columns(table))
            info.insert(ci.name, ci);
        QStringList where;
        std::vector<fb::Param> params;
        for (const auto& [col, v] : values) {
            EXPECT_TRUE(info.contains(col)) << table.toStdString() << "." << col.toStdString();
            if (std::holds_alternative<std::monostate>(v)) {
                where << col + QStringLiteral(" IS NULL");
            } else if (const QString* s = std::get_if<QString>(&v)) {
                where << col + QStringLiteral(" = ?");
                params.push_back(textParam(*s));
                if (!info.value(col).isFixedText())
                    where << QStringLiteral("CHAR_LENGTH(%1) = %2").arg(col).arg(s->size());
            } else if (const double* d = std::get_if<double>(&v)) {
                where << col + QStringLiteral(" = ?");
                params.push_back(fb::Param::dbl(*d));
            } else {
                where << col + QStringLiteral(" = CAST(? AS DATE)");
                params.push_back(fb::Param::timestamp(std::get<QDate>(v), 0));
            }
        }
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") +
                            where.join(QStringLiteral(" AND "));
        const fb::Rows r = c.rows(sql, params);
        return r.empty() || !r.front().front() ? -1 : r.front().front()->toInt();
    }

    QTemporaryDir dir;
    // [Report] as writeSettings writes it (a test may change them and write the settings again).
    QString reportFolderSetting = reportsFolder();
    bool openReport = false;
    QString pexa;
    QString database;
    ScriptedDialogs dialogs;
    std::unique_ptr<TF_Converte> window;
    CheckListBox* list = nullptr;
    std::unique_ptr<ProgressWatch> watch;
};

} // namespace e2e
