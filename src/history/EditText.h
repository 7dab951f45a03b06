#pragma once
// The texts that editing Text1 produces. Text1 shows only the first 32000
// characters of the clipboard text; LastClipText keeps the whole of it, so
// the part Text1 does not show is taken from there.

#include <QString>

namespace tess {

struct HistoryState;

// The text an edit commits: Text1's text followed by the characters of
// lastClipText beyond the first 32000 (nothing for shorter texts). Line ends
// that Text1 turned into LF alone become CR LF again when the shown text had CR LF.
QString EditedClipText(const QString& text1, const QString& lastClipText);

// The text after pasting entry over the selection of Text1 that starts at
// selStart and runs selLength units of Text1's text (a caret when 0). Positions
// count as Text1 counts, where a CR LF of lastClipText is one line end.
QString PastedClipText(const QString& lastClipText, int selStart, int selLength, const QString& entry);

// The two edits of the clipboard text. Each makes ClipText the new text and
// returns it: the caller puts it on the clipboard, captures it and shows it.
// CommitEdit: the text Text1 holds after the user's edit (EditedClipText).
const QString& CommitEdit(HistoryState& h, const QString& text1);
// PastePending: entry pasted over Text1's selection (PastedClipText).
const QString& PastePending(HistoryState& h, int selStart, int selLength, const QString& entry);

// Position in text of the place that Text1, showing text, calls pos.
qsizetype TextPosFromText1Pos(const QString& text, qsizetype pos);

// Length in Text1's units of the first units of text (CR LF counts once).
qsizetype Text1PosFromTextPos(const QString& text, qsizetype units);

}  // namespace tess
