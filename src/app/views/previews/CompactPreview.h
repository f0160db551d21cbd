#pragma once

#include "app/views/previews/PreviewModel.h"
#include "core/clip/Clip.h"

#include <QWidget>

class QPushButton;

namespace ostrel {

class ClipPreviewContent;

// The card of one clip in the preview panel: its kind and a close button, its
// title, its per-kind preview and a row of actions ("コピー" and "貼り付け" only
// while the preview is pinned or the pointer is in the panel). A web address
// shows the live page alone. Made by PreviewView for every previewed clip.
class CompactPreview : public QWidget {
    Q_OBJECT
public:
    CompactPreview(PreviewModel model, const Clip &clip, QWidget *parent = nullptr);

    const Clip &clip() const { return m_clip; }
    // The per-kind preview (none for a web address).
    ClipPreviewContent *content() const { return m_content; }
    // The card's title: "SVG画像" for an unnamed SVG, else the clip's title.
    static QString titleOf(const Clip &clip);

Q_SIGNALS:
    // "AIに相談" (self-check mode only).
    void aiRequested(const Clip &clip);

private:
    void updateActions();

    PreviewModel m_model;
    Clip m_clip;
    ClipPreviewContent *m_content = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_paste = nullptr;
};

} // namespace ostrel
