#pragma once

#include "ShortDate.h"

#include <QElapsedTimer>
#include <QWidget>

class Anchors;
class BevelPanel;
class CheckListBox;
class DateEdit;
class FileNameEdit;
class Gauge;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
namespace report {
class RunReport;
}

// The program's one window: the table list, the target database, the period, the two-level progress
// display and the toolbar with Start, Clear and Exit. Every control is reachable by its public member and
// carries the same name as its Qt object name.
class TF_Converte : public QWidget {
    Q_OBJECT
public:
    // The date editors follow the user's short date format.
    explicit TF_Converte(QWidget* parent = nullptr);
    // The date editors follow the given format (tests choose one).
    explicit TF_Converte(const ShortDateFormat& dateFormat, QWidget* parent = nullptr);

    // Banner
    BevelPanel* Panel1 = nullptr;
    QLabel* Image3 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* LabelSISTEMA = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Image2 = nullptr;
    // Tables
    QGroupBox* GroupBox1 = nullptr;
    CheckListBox* sCheckListBox1 = nullptr;
    // Target database
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* CheckBoxEXCLUIR1 = nullptr;
    QLabel* Label2 = nullptr;
    FileNameEdit* EditPATH1 = nullptr;
    // Period
    QGroupBox* GroupBox3 = nullptr;
    QLabel* Label3 = nullptr;
    DateEdit* EditDATA_INI = nullptr;
    QLabel* Label4 = nullptr;
    DateEdit* EditDATA_FIN = nullptr;
    QLabel* Label6 = nullptr;
    // Progress: the table level (LabelSTATUS, Gauge1) and the record level (LabelSTATUS_TAB, Gauge2)
    QLabel* LabelSTATUS = nullptr;
    Gauge* Gauge1 = nullptr;
    QLabel* LabelSTATUS_TAB = nullptr;
    Gauge* Gauge2 = nullptr;
    // Toolbar
    QWidget* ToolBar1 = nullptr;
    QPushButton* ButIniciar = nullptr;
    QPushButton* ButCancelar = nullptr;
    QPushButton* ButSair = nullptr;

    // The record step, once per source row before it is written: one more on Gauge2 (clamped to its
    // maximum) and "Transferindo registro <progress> de <maximum><sufixo>" on LabelSTATUS_TAB.
    void AvancarProgresso(const QString& suffix);

    // Dispatches pending window events, once per row. With more rows per transaction than one, rows come
    // faster than the screen refreshes: the events are then dispatched (and the record line and the gauges
    // painted) at most about 60 times a second, always with the latest values.
    void processEvents();

    // Sets a label's caption and repaints it at once, without waiting for the event loop.
    static void setLabelCaption(QLabel* label, const QString& caption);

    // The table loop of a run: each ticked row of the table list, in list order, through its copier, with
    // Gauge1 and LabelSTATUS showing the table level (fConverteIniciar.cpp).
    void TransferirTabelas();
    // After a table of the loop: with more rows per transaction than one, its last row and final values
    // painted now.
    void paintTableEnd();

public slots:
    // Start: checks the inputs, opens both databases and runs the copy (fConverteIniciar.cpp).
    virtual void ButIniciarClick();
    // Clear: unticks CheckBoxEXCLUIR1 and empties both dates and the target path; the table list keeps
    // its ticks and selection.
    void ButCancelarClick();
    // Exit: asks the application to terminate; the program ends when control returns to the event loop.
    // During a run it only marks the program to end after the run, which goes on in view.
    void ButSairClick();

    // True while a Start command runs (from the checks passing to the end of the run).
    bool isRunning() const { return running_; }
    // True once Exit was pressed, or the window closed, during the current run.
    bool exitAfterRun() const { return exitAfterRun_; }

public:
    // The report of the run in progress (nullptr outside a run) and the report.txt of the last run (empty
    // when it wrote none).
    report::RunReport* runReport() const { return report_; }
    const QString& lastReport() const { return lastReport_; }

protected:
    void showEvent(QShowEvent* event) override;
    // Closing the window during a run acts as Exit: the run goes on in view and the program ends after it.
    void closeEvent(QCloseEvent* event) override;

private:
    void build(const ShortDateFormat& dateFormat);
    void buildBanner();
    void buildTables();
    void buildTarget();
    void buildPeriod(const ShortDateFormat& dateFormat);
    void buildProgress();
    void buildToolbar();
    void centreOnScreen();

    bool shownOnce_ = false;
    // The record line's text not shown yet (more rows per transaction than one).
    void showPendingCaption();

    bool throttlePaint_ = false;
    QElapsedTimer lastPaint_;
    bool captionPending_ = false;
    QString pendingSuffix_;
    bool running_ = false;
    report::RunReport* report_ = nullptr;
    QString lastReport_;
    bool exitAfterRun_ = false;
};

// The one main window, set by the program's start.
extern TF_Converte* F_Converte;
