/*
 * Paints a two-pixel frame: a lowered one-pixel bevel on the widget's edge and a raised one just
 * inside it.
 */
#include "BevelPanel.h"

#include <QPainter>
#include <qdrawutil.h>

BevelPanel::BevelPanel(QWidget* parent) : QWidget(parent) {}

void BevelPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    qDrawShadePanel(&p, r, palette(), true, 1);                         // outer, lowered
    qDrawShadePanel(&p, r.adjusted(1, 1, -1, -1), palette(), false, 1); // inner, raised
}
