#pragma once

#include "core/clip/Clip.h"
#include "core/common/Timestamp.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <optional>

class QLabel;

namespace ostrel {

class AppModel;

// One clip in the quick palette's lists: 38 pixels high, a swatch, thumbnail or
// kind icon, the title (cut to the preferences' title length) and a subtitle; a
// click copies the clip and pastes it into the previous application, the
// context menu offers its other actions. Reports hover with its visible
// rectangle in global coordinates (none when the pointer leaves).
class ClipRow : public QWidget {
    Q_OBJECT
public:
    ClipRow(AppModel &model, const Clip &clip, QWidget *parent = nullptr);

    const Clip &clip() const { return m_clip; }
    // The title as shown (cut) and as spoken (whole).
    QString shownTitle() const;
    static QString fullTitle(const Clip &clip);
    // The subtitle line, empty when the row has none.
    QString subtitle() const;
    // What the icon shows.
    enum class Icon { swatch, thumbnail, kind };
    Icon icon() const;
    // Builds the context menu (the caller owns it).
    class QMenu *contextMenu(QWidget *parent);

    // A date relative to now in Japanese words ("3分前", "昨日", "2週間前").
    static QString relativeDate(Timestamp date, Timestamp now);

Q_SIGNALS:
    void hovered(const Clip &clip, std::optional<QRect> globalRect);
    void aiRequested(const Clip &clip);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setThumbnail(const QImage &image);

    AppModel &m_model;
    Clip m_clip;
    QImage m_thumbnail;
    QWidget *m_iconHolder = nullptr;
    QLabel *m_title = nullptr;
};

} // namespace ostrel
