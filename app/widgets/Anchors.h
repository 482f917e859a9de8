#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

// Keeps children at their laid-out places when their parent is resized: an edge anchored to the parent
// keeps its distance to the parent's matching edge, so a child anchored left and right stretches and one
// anchored right only moves along. Children start at the geometry they are given for the parent's design
// size.
class Anchors : public QObject {
    Q_OBJECT
public:
    Anchors(QWidget* parent, QSize designSize);

    // Places the child at rect (design coordinates) and keeps the given edges anchored.
    void place(QWidget* child, const QRect& rect, Qt::Edges edges = Qt::LeftEdge | Qt::TopEdge);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QWidget* child;
        QRect rect;
        Qt::Edges edges;
    };
    void apply(const Entry& e, QSize size) const;

    QWidget* parent_;
    QSize design_;
    QList<Entry> entries_;
};
