/*
 * Drives the real main window through its widgets as a user would and times the copy from the
 * status labels, pausing the tool's clock while the bare worker inserts. run ticks every table,
 * types the period and target path, filters the two status labels' events and clicks Iniciar,
 * which returns only once the run has ended. Each new status text closes the previous table's
 * timing and opens the next. During the billing table, repaints of the table label post a chunk
 * event, whose handler runs the worker up to the rows copied so far and adds that time to
 * excludedNs_.
 */
#include "WindowRun.h"

#include "BareWorker.h"
#include "MessageSink.h"
#include "fConverte.h"
#include "widgets/CheckListBox.h"
#include "widgets/DateEdit.h"
#include "widgets/FileNameEdit.h"
#include "widgets/Gauge.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

namespace {

// Posted to this object, so that a chunk runs from the event loop and not inside a paint.
const QEvent::Type kBareChunk = QEvent::Type(QEvent::User + 1);
const QString kEncerrado = QStringLiteral("Processo encerrado!");
const QString kTransferindo = QStringLiteral("Transferindo dados da tabela ");

// Answers every question Yes and keeps every message, so that the run never waits for a click.
class YesDialogs : public MessageSink {
public:
    explicit YesDialogs(QStringList& messages) : messages_(messages) {}
    void showMessage(const QString& caption, const QString& text, MessageIcon, const QString&) override {
        messages_ << caption + QStringLiteral(": ") + text;
    }
    bool askQuestion(const QString&, const QString&, Answer) override { return true; }

private:
    QStringList& messages_;
};

// One clock for the whole process, started on first use; wallStart_, finishedWall_ and excludedNs_
// are all readings of it.
QElapsedTimer& wallClock() {
    static QElapsedTimer t;
    if (!t.isValid())
        t.start();
    return t;
}

// The date as the user types it into a date editor: its digits in the editor's order.
QString typedDate(const DateEdit* edit, QDate date) {
    // For example, a format that shows 01/01/2000 yields the keystrokes 01012000.
    QString digits;
    for (const QChar c : edit->dateFormat().format(date))
        if (c.isDigit())
            digits += c;
    return digits;
}

} // namespace

WindowRun::WindowRun(BareWorkerProcess& bare, int chunk) : bare_(bare), chunk_(chunk) {}

qint64 WindowRun::toolNs() const {
    // Tool time since the click, less the time spent in bare chunks.
    return wallClock().nsecsElapsed() - wallStart_ - excludedNs_;
}

WindowRunResult WindowRun::run(const QString& targetPath, QDate start, QDate end) {
    result_ = {};
    YesDialogs dialogs(result_.messages);
    setMessageSink(&dialogs);

    TF_Converte window;
    window_ = &window;
    F_Converte = &window;
    window.show();
    QApplication::setActiveWindow(&window);
    if (!QTest::qWaitForWindowExposed(&window))
        throw std::runtime_error("the main window was not shown");

    CheckListBox* list = window.sCheckListBox1;
    // Row 1 of the list is taken as the billing table; its status text is what sets inBilling_.
    billingStatus_ = kTransferindo + list->itemText(1);
    // Ctrl+click on a row's box ticks it and adds the row to the selection.
    for (int row = 0; row < list->count(); ++row) {
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list->checkBoxRect(row).center());
    }
    for (int row = 0; row < list->count(); ++row)
        if (!list->isChecked(row) || !list->isRowSelected(row))
            throw std::runtime_error("could not tick and select every table");
    QTest::keyClicks(window.EditDATA_INI, typedDate(window.EditDATA_INI, start));
    QTest::keyClicks(window.EditDATA_FIN, typedDate(window.EditDATA_FIN, end));
    QTest::keyClicks(window.EditPATH1, targetPath);
    if (window.EditDATA_INI->date() != start || window.EditDATA_FIN->date() != end ||
        window.EditPATH1->text() != targetPath)
        throw std::runtime_error("the period or the target path did not take");

    window.LabelSTATUS->installEventFilter(this);
    window.LabelSTATUS_TAB->installEventFilter(this);
    wallStart_ = wallClock().nsecsElapsed();
    excludedNs_ = 0;
    statusSince_ = -1;
    // The click returns only after the whole run and its closing; the timings in between are taken
    // inside the event filter.
    QTest::mouseClick(window.ButIniciar, Qt::LeftButton);
    const qint64 returned = wallClock().nsecsElapsed();
    window.LabelSTATUS->removeEventFilter(this);
    window.LabelSTATUS_TAB->removeEventFilter(this);
    // Drops a chunk that was posted but not yet delivered, so it cannot run after the window is
    // gone.
    QCoreApplication::removePostedEvents(this, kBareChunk);

    if (finishedWall_ >= 0)
        result_.pauseAndCloseNs = returned - finishedWall_;
    F_Converte = nullptr;
    window_ = nullptr;
    setMessageSink(nullptr);
    return result_;
}

void WindowRun::statusShown(const QString& text) {
    // Closes the previous table with the time since its status and Gauge2's progress as its row
    // count, copying both to the billing totals when it was the billing table. All times count
    // from the click, so openNs is the time before the first table started.
    const qint64 now = toolNs();
    if (statusSince_ >= 0 && !result_.tables.empty()) {
        TableTiming& t = result_.tables.back();
        t.ns = now - statusSince_;
        t.rows = window_->Gauge2->progress();
        if (inBilling_) {
            result_.billingNs = t.ns;
            result_.billingRows = t.rows;
        }
    }
    inBilling_ = false;
    statusSince_ = -1;
    if (text.startsWith(kTransferindo)) {
        if (result_.tables.empty())
            result_.openNs = now;
        result_.tables.push_back({text.mid(kTransferindo.size()), 0, 0});
        statusSince_ = now;
        inBilling_ = text == billingStatus_;
    } else if (text == kEncerrado) {
        result_.runNs = now;
        result_.finished = true;
        finishedWall_ = wallClock().nsecsElapsed();
    }
}

bool WindowRun::eventFilter(QObject* watched, QEvent* event) {
    // Both labels are repainted at once whenever the run sets their text.
    if (event->type() == QEvent::Paint && window_) {
        if (watched == window_->LabelSTATUS) {
            const QString text = window_->LabelSTATUS->text();
            if (text != lastStatus_) {
                lastStatus_ = text;
                statusShown(text);
            }
        } else if (watched == window_->LabelSTATUS_TAB && inBilling_ && !chunkPending_ &&
                   window_->Gauge2->progress() - bare_.rowsDone() >= chunk_) {
            // The row stepped now is written before the copier dispatches events again; the chunk runs
            // then, outside the paint and between two rows.
            chunkPending_ = true;
            QCoreApplication::postEvent(this, new QEvent(kBareChunk));
        }
    }
    return QObject::eventFilter(watched, event);
}

bool WindowRun::event(QEvent* event) {
    if (event->type() == kBareChunk) {
        chunkPending_ = false;
        // A chunk that arrives after the billing status has ended is dropped; those rows go to the
        // worker after run returns.
        if (inBilling_)
            runBareChunk();
        return true;
    }
    return QObject::event(event);
}

void WindowRun::runBareChunk() {
    const qint64 from = wallClock().nsecsElapsed();
    // Sends every row the tool has copied that the worker has not yet inserted, which can be more
    // than chunk_.
    bare_.run(window_->Gauge2->progress() - bare_.rowsDone());
    excludedNs_ += wallClock().nsecsElapsed() - from;
}
