#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QListWidget;

namespace ostrel {

// The settings window's frame: the sidebar of page titles and the area of the
// selected page. The pages' own content is added by their features.
class SettingsFrame : public QWidget {
    Q_OBJECT
public:
    explicit SettingsFrame(bool isTest, QWidget *parent = nullptr);

    // Shows the page a requested title opens (see SettingsPages::pageFor).
    void showPage(const QString &requested);
    QString currentPage() const;
    QListWidget *sidebar() const { return m_sidebar; }

Q_SIGNALS:
    void pageChanged(const QString &title);

private:
    bool m_isTest;
    QListWidget *m_sidebar;
    QLabel *m_heading;
};

} // namespace ostrel
