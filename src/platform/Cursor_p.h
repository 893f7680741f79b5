#pragma once
// Platform-internal: the Qt cursor of each shape, for windows that set their own.

#include "platform/Cursor.h"

#include <Qt>

namespace vx::detail {

Qt::CursorShape toQtCursor(CursorShape shape);

} // namespace vx::detail
