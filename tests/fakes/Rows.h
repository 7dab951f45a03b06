#pragma once
// Rows of test entries, numbered as the grid numbers them.

#include <QString>
#include <QStringList>

namespace tess::fake {

// prefix + "1" .. prefix + count.
inline QStringList Numbered(const QString& prefix, int count) {
  QStringList rows;
  for (int n = 1; n <= count; ++n) rows << prefix + QString::number(n);
  return rows;
}

}  // namespace tess::fake
