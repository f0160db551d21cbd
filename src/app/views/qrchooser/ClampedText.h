#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace ostrel {

// Plain text drawn in at most `maxLines` lines of the widget's width, the last
// one ending in "…" when text is left over. Only a bounded prefix of the text
// (prefixLimit characters, cut between grapheme clusters) is ever laid out, so
// a huge payload costs no more than a short one. Markup is never interpreted.
class ClampedText : public QWidget {
    Q_OBJECT
public:
    static constexpr qsizetype prefixLimit = 2048;

    explicit ClampedText(const QString &text, int maxLines = 3, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    // The lines as drawn at the current width.
    QStringList displayedLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The first characters of `text`, at most `limit`, cut between grapheme clusters.
    static QString boundedPrefix(const QString &text, qsizetype limit);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QStringList layoutLines(int width) const;

    QString m_text;
    QString m_prefix;
    int m_maxLines;
    QStringList m_lines;
};

} // namespace ostrel
