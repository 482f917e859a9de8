#pragma once

#include <QIcon>
#include <QPixmap>

// The window's pictures, drawn in code.
namespace artwork {

// The banner behind the title: white in the middle, shaded blue towards both ends.
QPixmap banner(QSize size);
// The program's logo: a database drum with an arrow carrying its data onwards.
QPixmap logo(int side);
// The target's emblem: a flame on a round badge.
QPixmap flame(int side);

QIcon startIcon();
QIcon clearIcon();
QIcon exitIcon();

} // namespace artwork
