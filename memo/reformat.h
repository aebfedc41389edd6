#pragma once

// Reformatting: refilling a paragraph, or every paragraph of the text, to the right margin. A
// paragraph is the cursor's line and the lines after it up to the first empty line or the text's
// end; with IndentStartsParagraph a line that begins with a blank starts a new one. So does a line
// that could not stay joined: one whose first word would end past column 255 of the joined line.

#include "memo/edit_state.h"

namespace vellmora::memo {

// Joins the paragraph's lines, one blank between each two, and wraps them again (WrapMargin). The
// first line keeps its indentation; the joined lines lose theirs; with IndentMode every wrapped
// line takes the first line's. The line limit does not stop it (a check follows the command).
// The cursor goes to the line after the paragraph, column 1, or to the end of the text's last
// line. On an empty line it only moves the cursor down.
void ReformatParagraph(EditState& edit);

// Reformats every paragraph from the text's top, the text's last line included when it is a
// paragraph of its own; the cursor ends on the last line. An empty text is left as it is. The
// window is drawn once, at the end.
void ReformatText(EditState& edit);

}  // namespace vellmora::memo
