#pragma once

#include "ConsoleOptions.h"
#include "ConsoleProgress.h"
#include "Run.h"

#include <cstdio>

namespace console {

// The command line as the copiers and the run procedure see it: the options instead of the window's
// inputs, no question, the progress on standard error, no event loop to serve.
class ConsoleHost : public RunHost {
public:
    ConsoleHost(const Options& options, Progress& progress, report::RunReport* report = nullptr)
        : options_(options), progress_(progress), report_(report) {}
    bool emptyFirst() const override { return options_.empty; }
    // The period as typed on the command line, held as dates whatever the locale; shown dd/mm/yyyy.
    QString periodStartText() const override;
    QString periodEndText() const override;
    std::optional<Period> period() const override;
    void startProgress(int maximum) override;
    void AvancarProgresso(const QString& suffix) override;
    void processEvents() override {}
    report::RunReport* report() const override { return report_; }

    QString targetPath() const override { return options_.target; }
    bool isTicked(std::size_t position) const override { return options_.tables[position]; }
    bool confirmCopy() override { return true; }

protected:
    const Options& options_;
    Progress& progress_;
    report::RunReport* report_;
};

// Bar on a terminal, lines elsewhere, nothing with --quiet.
Progress::Mode progressMode(const Options& options);

// Text to a stream in the local encoding, flushed.
void printTo(std::FILE* stream, const QString& text);

// Closes the target, then the source; failures are shown as messages.
void closeDatabases();

} // namespace console
