#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

namespace console {

// True when the stream is a terminal (a bar is drawn there; a pipe or a file gets plain lines).
bool isTerminal(std::FILE* stream);

// The progress of a run on standard error: on a terminal a bar per table with its rows, rows per second
// and the time left, redrawn at most ten times a second; elsewhere one plain line per table when it ends;
// nothing at all when quiet. Messages go through here so that they never land in the middle of a bar.
class Progress {
public:
    enum class Mode { Bar, Lines, Quiet };
    explicit Progress(Mode mode, std::FILE* out = stderr);

    void beginTable(const QString& name);
    void setTotal(int rows);
    void step(); // one row
    // The table's last line: its rows and rate, and a note (e.g. "falhou") when given.
    void endTable(const QString& note = {});
    // A line of its own (a message), on a terminal above the bar.
    void message(const QString& text);

    Mode mode() const { return mode_; }

private:
    void draw();
    void clearBar();
    void write(const QString& text);
    QString rateText() const;

    Mode mode_;
    std::FILE* out_;
    QString table_;
    bool inTable_ = false;
    bool barShown_ = false;
    int total_ = 0;
    int done_ = 0;
    QElapsedTimer clock_;
    qint64 lastDraw_ = -1;
};

} // namespace console
