#pragma once

#include "ConsoleOptions.h"
#include "ConsoleProgress.h"
#include "CopyHost.h"

#include <cstdio>

namespace console {

// The copiers' view of the command line: the options instead of the window's inputs, the progress on
// standard error, no event loop to serve.
class ConsoleHost : public CopyHost {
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

private:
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
