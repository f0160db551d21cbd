#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;

namespace ostrel {

// The toast's window: frameless, click-through, never focused, on top of
// ordinary windows, a rounded translucent card with an icon and wrapped text.
class ToastPanel : public QWidget {
    Q_OBJECT
public:
    ToastPanel(const QString &text, bool success);

    QString text() const { return m_text; }
    bool success() const { return m_success; }
    QLabel *label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_text;
    bool m_success;
    QLabel *m_label = nullptr;
};

} // namespace ostrel
