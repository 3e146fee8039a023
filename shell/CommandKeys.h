#pragma once

#include <QKeySequence>

// One key for every command, named in its button's tool tip and beside its
// entry in a row's menu.
inline const QKeySequence kAddFileKey(Qt::CTRL | Qt::Key_O);
inline const QKeySequence kAddPageKey(Qt::CTRL | Qt::Key_L);
inline const QKeySequence kDeleteKey(Qt::Key_Delete);
inline const QKeySequence kConvertKey(Qt::CTRL | Qt::Key_R);
inline const QKeySequence kPlayKey(Qt::CTRL | Qt::Key_P);
inline const QKeySequence kStopKey(Qt::CTRL | Qt::SHIFT | Qt::Key_P);
inline const QKeySequence kCopyPathKey(Qt::CTRL | Qt::Key_C);
