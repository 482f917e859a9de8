/*
 * Each placed child keeps its design rectangle and anchored edges. On every resize of the parent,
 * an event filter installed on the parent recomputes all children from those rectangles and the
 * size difference, so repeated resizes never add up.
 */
#include "Anchors.h"

#include <QEvent>
#include <QWidget>

Anchors::Anchors(QWidget* parent, QSize designSize) : QObject(parent), parent_(parent), design_(designSize) {
    parent->installEventFilter(this);
}

void Anchors::place(QWidget* child, const QRect& rect, Qt::Edges edges) {
    entries_.push_back({child, rect, edges});
    // Until the parent has been resized, its size is not final, so a new child is placed for the
    // design size.
    apply(entries_.back(), parent_->testAttribute(Qt::WA_Resized) ? parent_->size() : design_);
}

void Anchors::apply(const Entry& e, QSize size) const {
    const int dx = size.width() - design_.width();
    const int dy = size.height() - design_.height();
    QRect r = e.rect;
    if (e.edges & Qt::RightEdge) {
        if (e.edges & Qt::LeftEdge)
            r.setWidth(r.width() + dx);
        else
            r.moveLeft(r.left() + dx);
    }
    if (e.edges & Qt::BottomEdge) {
        if (e.edges & Qt::TopEdge)
            r.setHeight(r.height() + dy);
        else
            r.moveTop(r.top() + dy);
    }
    // Shrinking can make a stretched size negative, e.g. width 50 with dx -80 gives -30, which
    // becomes 0.
    r.setWidth(qMax(0, r.width()));
    r.setHeight(qMax(0, r.height()));
    e.child->setGeometry(r);
}

bool Anchors::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent_ && event->type() == QEvent::Resize)
        for (const Entry& e : entries_)
            apply(e, parent_->size());
    return QObject::eventFilter(watched, event);
}
