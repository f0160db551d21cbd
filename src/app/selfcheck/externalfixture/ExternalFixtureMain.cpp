// ostrel-external-fixture-v2 <description.json>
//
// A window of another process for the screen pipeline check: white, 680 × 300,
// above normal windows, showing "EXTERNAL OCR 2026" and a Japanese line with
// "貼り付け". Once the window is on the screen, and again whenever it moves, it
// writes the description the check reads: {"x", "y", "width", "height", "pid"}
// (the window's content on the screen, global coordinates, and this process).
// It runs until it is closed or terminated.
#include "app/selfcheck/TextFixtureWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QScreen>
#include <QWidget>

#include <cstdio>

namespace {

class FixtureWindow : public QWidget {
public:
    explicit FixtureWindow(QString path) : QWidget(nullptr, ostrel::TextFixtureWindow::flags), m_path(std::move(path))
    {
        ostrel::TextFixtureWindow::build(*this, QStringLiteral("Ostrel external OCR fixture"), QSize(680, 300),
                                         {QStringLiteral("EXTERNAL OCR 2026"), 30},
                                         {QStringLiteral("テキストを貼り付けます"), 30});
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QWidget::paintEvent(event);
        describe();
    }
    void moveEvent(QMoveEvent *event) override
    {
        QWidget::moveEvent(event);
        if (m_written)
            describe();
    }

private:
    void describe()
    {
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        const QJsonObject description{{QStringLiteral("x"), origin.x()},
                                      {QStringLiteral("y"), origin.y()},
                                      {QStringLiteral("width"), width()},
                                      {QStringLiteral("height"), height()},
                                      {QStringLiteral("pid"), QCoreApplication::applicationPid()}};
        const QByteArray json = QJsonDocument(description).toJson(QJsonDocument::Compact);
        if (json == m_last)
            return;
        QSaveFile file(m_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(m_path), qPrintable(file.errorString()));
            QCoreApplication::exit(1);
            return;
        }
        m_last = json;
        m_written = true;
    }

    QString m_path;
    QByteArray m_last;
    bool m_written = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: ostrel-external-fixture-v2 <description.json>\n");
        return 2;
    }
    FixtureWindow window(arguments.at(1));
    if (QScreen *screen = QApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        window.move(area.x() + (area.width() - window.width()) / 2, area.y() + (area.height() - window.height()) / 2);
    }
    window.show();
    window.raise();
    window.activateWindow();
    return application.exec();
}
