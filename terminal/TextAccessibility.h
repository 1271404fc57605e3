#pragma once
// What assistive technologies read from the window's two text controls: the
// log as read-only multi-line text, the send box as editable one-line text,
// both with the characters they show. The window installs it; the widgets
// know nothing of it.
namespace terminal {

// Once per program; later calls do nothing.
void InstallTextAccessibility();

}  // namespace terminal
