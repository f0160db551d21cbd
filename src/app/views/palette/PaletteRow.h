#pragma once

#include "core/clip/Clip.h"
#include "core/common/Timestamp.h"

#include <QString>

#include <functional>

class QMenu;
class QWidget;

namespace ostrel {

struct PaletteModel;

// What a clip's row in the quick palette's lists shows and offers: 38 pixels
// high (a divider follows), a swatch, thumbnail or kind icon, the title (cut to
// the preferences' title length) and a subtitle; a click copies the clip and
// pastes it into the previous application, the context menu offers its other actions.
namespace PaletteRow {

constexpr int height = 38;
// The faint line under each row (the 1-pixel line in the middle of it).
constexpr int dividerHeight = 3;

// The title as spoken (whole) and as shown (cut to `titleLength` characters, one line).
QString fullTitle(const Clip &clip);
QString shownTitle(const Clip &clip, qint64 titleLength);
// The subtitle line, empty when the row has none.
QString subtitle(const Clip &clip, Timestamp now);
// What assistive technology says of the row.
QString accessibleName(const Clip &clip);
QString accessibleDescription(const Clip &clip);

// What the icon shows.
enum class Icon { swatch, thumbnail, kind };
Icon icon(const Clip &clip, bool hasThumbnail);

// A date relative to now in Japanese words ("3分前", "昨日", "2週間前").
QString relativeDate(Timestamp date, Timestamp now);

// The context menu of a clip's row (the caller owns it); `onAI` takes "AIで処理…",
// offered where the model offers the clip to the AI window.
QMenu *contextMenu(const PaletteModel &model, const Clip &clip, QWidget *parent,
                   std::function<void(const Clip &)> onAI);

} // namespace PaletteRow

} // namespace ostrel
