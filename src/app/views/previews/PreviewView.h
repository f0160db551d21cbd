#pragma once

#include "app/views/previews/PreviewModel.h"
#include "app/views/previews/RetiredWidgets.h"
#include "core/clip/Clip.h"

#include <QWidget>

namespace ostrel {

class CompactPreview;

// The preview panel's whole content: the card of the clip the model previews
// (a fresh card for every clip) or the empty state "項目を選択". It reports
// whether the pointer is inside it, so the shell keeps the panel open while it
// is and schedules its dismissal when it leaves.
class PreviewView : public QWidget {
    Q_OBJECT
public:
    explicit PreviewView(PreviewModel model, QWidget *parent = nullptr);
    ~PreviewView() override;

    // The card shown, or none in the empty state.
    CompactPreview *card() const { return m_card; }

Q_SIGNALS:
    // The pointer entered (true) or left (false) the panel's content.
    void hoverChanged(bool inside);
    // The card's "AIに相談" (self-check mode only).
    void aiRequested(const Clip &clip);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void showPreview();

    PreviewModel m_model;
    QWidget *m_body = nullptr;
    // Bodies taken out and waiting for their deletion (gone with this view at the latest).
    RetiredWidgets m_retired;
    CompactPreview *m_card = nullptr;
    std::optional<Clip> m_shown;
};

} // namespace ostrel
