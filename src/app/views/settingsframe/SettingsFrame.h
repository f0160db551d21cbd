#pragma once

#include "app/model/preferences/SettingsPage.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QStackedWidget;

namespace ostrel {

// The settings window's frame: the sidebar of pages and the area of the
// selected page. A page's content comes from its factory, called once, when
// the page is first shown; a page without one shows its heading alone.
class SettingsFrame : public QWidget {
    Q_OBJECT
public:
    // Makes a page's content (the frame takes it over).
    using PageFactory = std::function<QWidget *()>;

    explicit SettingsFrame(bool selfCheck, QWidget *parent = nullptr);

    // Sets the factory of `page`; a page on show already is made at once.
    void setPageFactory(SettingsPage page, PageFactory factory);
    // Shows the page a request opens (see SettingsPages::pageFor).
    void showPage(SettingsPage requested);
    SettingsPage currentPage() const;
    // The content of a page made so far; null before it was first shown.
    QWidget *pageWidget(SettingsPage page) const { return m_pages.value(page).data(); }
    QListWidget *sidebar() const { return m_sidebar; }

Q_SIGNALS:
    void pageChanged(SettingsPage page);

private:
    void present(SettingsPage page);

    bool m_selfCheck;
    QListWidget *m_sidebar;
    QLabel *m_heading;
    QStackedWidget *m_stack;
    QWidget *m_empty;
    QMap<SettingsPage, PageFactory> m_factories;
    QMap<SettingsPage, QPointer<QWidget>> m_pages; // owned by the stack
};

} // namespace ostrel
