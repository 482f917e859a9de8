#pragma once

#include <QWidget>

// A panel framed by a lowered outer and a raised inner bevel, one pixel each.
class BevelPanel : public QWidget {
    Q_OBJECT
public:
    explicit BevelPanel(QWidget* parent = nullptr);
    // Width of the frame on each side.
    static constexpr int frameWidth = 2;

protected:
    void paintEvent(QPaintEvent* event) override;
};
