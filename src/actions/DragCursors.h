#pragma once
// The pointer pictures of the grid's drag and drop, drawn as SVG after their
// descriptions and lent to the window's or Text1's pointer.

#include <QCursor>

namespace tess {

enum class DragPointer {
  Move,          // grey band with arrows towards it from above and below
  Copy,          // the same with a boxed plus sign
  TextDrop,      // text I-beam with a boxed plus sign, above a grey band
  PendingPaste,  // text I-beam with a boxed plus sign
};

QCursor DragCursor(DragPointer which);

}  // namespace tess
