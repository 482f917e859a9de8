#pragma once

#include <QColor>
#include <QWidget>

// A horizontal progress gauge: a minimum (0), a maximum and a progress value clamped to that range. It
// fills its bar and draws the truncated percentage ("%d%%") centred over it in inverted colours: dark over
// the empty part, light over the fill.
class Gauge : public QWidget {
    Q_OBJECT
public:
    explicit Gauge(QWidget* parent = nullptr);

    int minValue() const { return min_; }
    int maxValue() const { return max_; }
    int progress() const { return progress_; }

    // Throws Failure("Valor deve estar entre <min+1> e 2147483647") when the value is below the minimum;
    // a maximum equal to the minimum is accepted. A progress above the new maximum is pulled down to it.
    void setMaxValue(int value);
    // Clamped to [minValue, maxValue].
    void setProgress(int value);
    // Adds to the progress, clamped, without overflowing near the int limits.
    void addProgress(int delta);

    // (progress - min) * 100 / (max - min), truncated; 0 when max equals min.
    int percent() const;
    // The text drawn over the bar, e.g. "42%".
    QString percentText() const;

    void setColors(const QColor& fill, const QColor& background);

    QSize sizeHint() const override { return {100, 17}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Pixels of the bar that the progress fills.
    int fillWidth() const;

    int min_ = 0;
    int max_ = 100;
    int progress_ = 0;
    QColor fill_{0, 0, 128};
    QColor background_{Qt::white};
};
