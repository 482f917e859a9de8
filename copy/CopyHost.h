#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace report {
class RunReport;
}

// What a copier reads from and drives on the main window. The window implements it; the copiers hold no
// widget of their own.
class CopyHost {
public:
    virtual ~CopyHost() = default;
    // CheckBoxEXCLUIR1, read when a copier starts.
    virtual bool emptyFirst() const = 0;
    // The texts of EditDATA_INI and EditDATA_FIN as they stand now.
    virtual QString periodStartText() const = 0;
    virtual QString periodEndText() const = 0;
    // The period as dates, for a host that holds it as dates (the command line): the billing copy then
    // filters on these days and the texts above only show the period. nullopt (the window): the filter
    // reads the texts in the user's short date format.
    struct Period {
        QDate from, to;
    };
    virtual std::optional<Period> period() const { return std::nullopt; }
    // Gauge2: maximum to the row count, progress to 0. A maximum below 0 throws the gauge's range failure.
    virtual void startProgress(int maximum) = 0;
    // The record step (AvancarProgresso).
    virtual void AvancarProgresso(const QString& suffix) = 0;
    // Dispatches all pending window events.
    virtual void processEvents() = 0;
    // The run report that counts each row's outcome; nullptr when the run keeps none.
    virtual report::RunReport* report() const { return nullptr; }
};
