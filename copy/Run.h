#pragma once

// The one run procedure: what every front end does between its own checks of the inputs and its display
// of the end. The window (TF_Converte::ButIniciarClick) and the command line (mudabase copy) differ only in
// the RunHost they pass.

#include "CopyHost.h"

#include <QString>

#include <cstddef>
#include <optional>

struct ListedTable;

// A front end's side of a whole run, beyond what the copiers read: the target it names, the rows it ticks,
// its question and its display of the table level. Its report() must not be nullptr.
class RunHost : public CopyHost {
public:
    // The target database as given (path or host:path).
    virtual QString targetPath() const = 0;
    // Whether any row of the table list is selected now: with none, nothing is asked nor copied.
    virtual bool anySelected() const { return true; }
    // A row of the table list to copy.
    virtual bool isTicked(std::size_t position) const = 0;
    // Asked once both databases are open, unless an open failed or an ending signal came (those answer
    // No): whether to copy.
    virtual bool confirmCopy() = 0;
    // A warning the run added to its report (the old system's lock files, a dry run's triggers).
    virtual void warned(const QString& /*text*/) {}
    // The copy goes on with the target open, before the report is kept (the command line's rows per
    // transaction and dry run).
    virtual void copyStarting() {}
    // The table loop. By default copyListedTables(*this); the window runs it inside TransferirTabelas.
    virtual void transferTables();
    // The table level: before the loop; for each row of the list, in order, before and after its line
    // in the report (not called for any row after an ending signal); after a failure outside the copiers
    // ended the loop.
    virtual void tableLoopStarting(std::size_t /*count*/) {}
    virtual void tableStarting(std::size_t /*position*/, const ListedTable& /*table*/, bool /*ticked*/) {}
    virtual void tableEnded(std::size_t /*position*/, bool /*ticked*/) {}
    virtual void tableLoopFailed() {}
};

// How a run ended, for the front end's last steps.
struct RunEnd {
    bool copied = false; // the question was answered Yes and the table loop ran
    // Closing the source failed: the failure's text, already in the report as a run failure. It has no
    // handling of its own: the front end shows it as an error nothing else took.
    std::optional<QString> sourceCloseFailure;
};

// A whole run on the host's report: what was asked (target, period, emptying), AbrirTabelasParadox and the
// source's description, AbrirBaseFirebird (also after a failed source open), a failed open recorded and
// kept, the question, the rows per transaction (in a dry run, a warning of the target's triggers), the
// report kept and the table loop, FecharBaseFirebird and FecharTabelasParadox, an ending signal's cause,
// and the report's last line (RunReport::finish).
RunEnd runListedTables(RunHost& host);

// The table loop: every row of the table list in order, a ticked one through its copier, each with its line
// in the report. A failure outside a copier's own handling ends the loop with "Não foi possível realizar o
// processo de transferência!" (kind 2).
void copyListedTables(RunHost& host);
