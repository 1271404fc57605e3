#pragma once
// "Weights…" (Ctrl+Shift+W) at the end of the log's context menu: opens the
// Weights window on the main window's port, made when first asked for and
// kept (hidden) when closed, so its readings stay for the next look.
class QAction;

namespace terminal {

class TForm1;

QAction* AddWeightsEntry(TForm1& form);

}  // namespace terminal
