#pragma once

// Drives one conversion run through the real main window on the current platform, as a user would:
// ticks and selects every row of the table list, types the period and the target path, clicks Iniciar.
// Questions are answered Yes; any message box counts as a failure of the run.
//
// Times are taken on a "tool clock" from which the bare worker's chunks are left out: while the billing
// table is copied, a chunk of the same rows goes to the worker each time the tool has written `chunk`
// more, so the two alternate on the same disk through the whole copy.

#include <QDate>
#include <QObject>
#include <QString>

#include <vector>

class BareWorkerProcess;
class TF_Converte;

struct TableTiming {
    QString text;  // the table list's display text
    qint64 ns = 0; // status line shown to the next status line, tool clock
    int rows = 0;  // rows stepped through Gauge2
};

struct WindowRunResult {
    qint64 openNs = 0;          // click to the first table's status line (checks, opening, question)
    qint64 runNs = 0;           // click to "Processo encerrado!"
    qint64 pauseAndCloseNs = 0; // "Processo encerrado!" to the click's return: Aguardar(2), then closing
    std::vector<TableTiming> tables;
    int billingRows = 0;
    qint64 billingNs = 0;
    QStringList messages;  // every message box shown (none in a clean run)
    bool finished = false; // "Processo encerrado!" was shown
};

class WindowRun : public QObject {
    Q_OBJECT
public:
    WindowRun(BareWorkerProcess& bare, int chunk);

    WindowRunResult run(const QString& targetPath, QDate start, QDate end);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    qint64 toolNs() const;
    void statusShown(const QString& text);
    void runBareChunk();

    BareWorkerProcess& bare_;
    int chunk_;
    TF_Converte* window_ = nullptr;
    QString billingStatus_;
    QString lastStatus_;
    qint64 wallStart_ = 0;
    qint64 excludedNs_ = 0;
    qint64 statusSince_ = 0;
    qint64 finishedWall_ = -1;
    bool inBilling_ = false;
    bool chunkPending_ = false;
    WindowRunResult result_;
};
