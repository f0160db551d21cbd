#pragma once

#include <QIcon>
#include <QPixmap>

#include <functional>

class QAbstractButton;
class QLabel;

namespace ostrel::ThemedIcon {

// Sets the button's icon from `make` now, and again whenever the button's
// palette or style changes (a switch between light and dark, a new accent),
// so an icon drawn in a colour of the palette follows the theme. `make` reads
// the colours it needs when it is called; it lives as long as the button.
void follow(QAbstractButton *button, std::function<QIcon()> make);

// The same for a picture shown by a label.
void follow(QLabel *label, std::function<QPixmap()> make);

} // namespace ostrel::ThemedIcon
