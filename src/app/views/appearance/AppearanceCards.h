#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

class QPainter;

namespace ostrel {

// The miniature window of an appearance card, 116 by 76: light for "light" (and
// any other value), dark for "dark", and for "system" light on the left half
// and dark on the right half.
namespace AppearanceThumbnail {
inline constexpr QSize size{116, 76};
void paint(QPainter &painter, const QRectF &rect, const QString &mode);
QImage image(const QString &mode, qreal devicePixelRatio = 1.0);
} // namespace AppearanceThumbnail

// One card: the thumbnail in a rounded frame (3 px in the text colour when
// selected, else a faint 1 px line) over the title, with a check mark when
// selected. Its objectName is "Ostrel.appearance.<value>"; it is checked
// (and described as "選択中") when selected.
class AppearanceCard : public QAbstractButton {
    Q_OBJECT
public:
    AppearanceCard(const QString &value, const QString &title, QWidget *parent = nullptr);

    const QString &value() const { return m_value; }
    QSize sizeHint() const override;
    // The frame around the thumbnail, in widget coordinates.
    QRectF frameRect() const;
    static constexpr qreal selectedBorder = 3.0;
    static constexpr qreal plainBorder = 1.0;

protected:
    void paintEvent(QPaintEvent *event) override;
    void checkStateSet() override;
    void nextCheckState() override {}

private:
    QString m_value;
};

// The three cards ("light" ライト, "dark" ダーク, "system" 自動) in a row; a
// click writes the card's value (activated). A selection that names no card
// marks none.
class AppearanceCards : public QWidget {
    Q_OBJECT
public:
    explicit AppearanceCards(QWidget *parent = nullptr);

    void setSelection(const QString &value);
    QString selection() const { return m_selection; }
    const QList<AppearanceCard *> &cards() const { return m_cards; }

Q_SIGNALS:
    void activated(const QString &value);

private:
    QString m_selection;
    QList<AppearanceCard *> m_cards;
};

} // namespace ostrel
