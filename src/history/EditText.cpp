/*
 * Maps Text1's positions, where a CR LF pair counts as one, to positions in the whole clipboard
 * text and back, and builds the texts an edit or a paste of Text1 produces. EditedClipText joins
 * Text1's text to the unshown tail of LastClipText. PastedClipText maps Text1's selection into
 * LastClipText and splices the entry there.
 */
#include "history/EditText.h"

#include <algorithm>

#include "history/Capture.h"
#include "history/HistoryState.h"
#include "history/SlotFile.h"

namespace tess {

qsizetype TextPosFromText1Pos(const QString& text, qsizetype pos) {
  qsizetype i = 0;
  for (qsizetype shown = 0; shown < pos && i < text.size(); ++shown) {
    // A CR LF pair takes two units for one shown position: in "a\r\nb", pos 2 gives 3, the 'b'.
    i += (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
  }
  return i;
}

qsizetype Text1PosFromTextPos(const QString& text, qsizetype units) {
  units = std::min(units, text.size());
  qsizetype shown = 0;
  for (qsizetype i = 0; i < units; ++shown) {
    i += (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
  }
  return shown;
}

QString EditedClipText(const QString& text1, const QString& lastClipText) {
  const qsizetype shown = HeadUnits(lastClipText, kText1MaxChars);
  QString head = text1;
  if (QStringView(lastClipText).left(shown).contains(u"\r\n")) {
    // Turning CR LF into LF first keeps the next step from making CR CR LF.
    head.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    head.replace(u'\n', QStringLiteral("\r\n"));
  }
  return head + lastClipText.mid(shown);
}

QString PastedClipText(const QString& lastClipText, int selStart, int selLength, const QString& entry) {
  // Negative positions or lengths count as 0.
  const qsizetype start = TextPosFromText1Pos(lastClipText, std::max(selStart, 0));
  const qsizetype end = TextPosFromText1Pos(lastClipText, std::max(selStart, 0) + std::max(selLength, 0));
  return lastClipText.left(start) + entry + lastClipText.mid(end);
}

const QString& CommitEdit(HistoryState& h, const QString& text1) {
  h.ClipText = EditedClipText(text1, h.LastClipText);
  return h.ClipText;
}

const QString& PastePending(HistoryState& h, int selStart, int selLength, const QString& entry) {
  h.ClipText = PastedClipText(h.LastClipText, selStart, selLength, entry);
  return h.ClipText;
}

}  // namespace tess
