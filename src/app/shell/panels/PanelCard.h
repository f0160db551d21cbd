#pragma once

class QWidget;

namespace ostrel::PanelCard {

// The look the floating panels share: an opaque card in the window colour with
// a faint 1 px border, its corners rounded by the window's mask.
constexpr int cornerRadius = 12;
// Paints the card over the whole of `panel` (from its paint event).
void paint(QWidget &panel);
// Rounds the corners of `panel` to its current size (from its resize event).
void shape(QWidget &panel);

} // namespace ostrel::PanelCard
