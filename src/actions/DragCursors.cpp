/*
 * Maps a DragPointer to a cursor by drawing its SVG resource into a transparent 32×32 pixmap with
 * a fixed hot spot, or to a stock Qt shape when the resource does not load.
 */
#include "actions/DragCursors.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace tess {

QCursor DragCursor(DragPointer which) {
  struct Picture {
    const char* resource;
    int hotX, hotY;
    Qt::CursorShape fallback;
  };
  // Indexed by the enum's value, so rows must keep DragPointer's order.
  static constexpr Picture kPictures[] = {
      {":/cursors/move.svg", 15, 24, Qt::DragMoveCursor},
      {":/cursors/copy.svg", 12, 24, Qt::DragCopyCursor},
      {":/cursors/text_drop.svg", 11, 10, Qt::IBeamCursor},
      {":/cursors/ibeam_plus.svg", 11, 10, Qt::IBeamCursor},
  };
  const Picture& p = kPictures[static_cast<int>(which)];
  QSvgRenderer svg(QString::fromLatin1(p.resource));
  if (!svg.isValid()) return QCursor(p.fallback);
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter painter(&pm);
  svg.render(&painter);
  painter.end();
  return QCursor(pm, p.hotX, p.hotY);
}

}  // namespace tess
