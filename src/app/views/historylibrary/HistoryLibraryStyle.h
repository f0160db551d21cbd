#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace ostrel {

struct Preferences;

// The fonts and colours of the history library, in logical pixels.
namespace HistoryLibraryStyle {

// The caption, callout and headline fonts and the 20 px bold page title.
QFont captionFont();
QFont calloutFont();
QFont headlineFont();
QFont titleFont();
// The secondary and tertiary text colours and the highlight fill of a row
// (the primary colour at 0.045).
QColor secondary(const QWidget *widget);
QColor tertiary(const QWidget *widget);
QColor rowHighlight(const QWidget *widget);

} // namespace HistoryLibraryStyle
} // namespace ostrel
