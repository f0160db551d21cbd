#pragma once

#include "app/views/previews/PreviewModel.h"
#include "app/views/previews/RetiredWidgets.h"
#include "core/clip/Clip.h"
#include "core/clip/SVGPreview.h"

#include <QImage>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace ostrel {

// The body of every clip preview, chosen from the clip's kind and contents: the
// SVG picture or its code, a web address with its link preview, or the raster
// with its lens, a colour swatch, the text and a note on file references. The
// picture loads in the background when the widget is made; make a new one for
// every clip (its states start fresh). `inlinePreview`: the history library's
// form (taller picture, no menu lens, the live page for a web address).
class ClipPreviewContent : public QWidget {
    Q_OBJECT
public:
    // `raster`: a picture to show at once, without waiting for the load.
    ClipPreviewContent(PreviewModel model, const Clip &clip, bool inlinePreview = false, QWidget *parent = nullptr,
                       const QImage &raster = {});
    ~ClipPreviewContent() override;

    const Clip &clip() const { return m_clip; }
    // The background load has delivered its result.
    bool rendered() const { return m_rendered; }
    bool showsCode() const { return m_showCode; }
    void setShowCode(bool code);

Q_SIGNALS:
    // The background load delivered (tests and snapshots wait for it).
    void renderedChanged();

private:
    void rebuild();
    // A preference changed: rebuilds only when what the preview shows of them did.
    void followPreferences();
    bool showsPicture() const;
    void buildSvg(QVBoxLayout *layout);
    void buildWebAddress(QVBoxLayout *layout);
    void buildMedia(QVBoxLayout *layout);

    PreviewModel m_model;
    Clip m_clip;
    bool m_inline;
    QImage m_raster;
    std::optional<QString> m_fileSVGSource;
    bool m_showCode = false;
    std::optional<SVGPreview> m_svg;
    bool m_rendered = false;
    bool m_showingPicture = false; // the media content was built with the picture
    QWidget *m_body = nullptr;
    // Bodies taken out and waiting for their deletion (gone with this view at the latest).
    RetiredWidgets m_retired;
};

} // namespace ostrel
