#pragma once

#include "app/model/preferences/SettingsPage.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;

namespace ostrel {

class SettingsPageRequest;

// The settings window's frame: a fixed tool row (the sidebar button
// "Ostrel.sidebarToggle" and the title), and below it a splitter of the
// sidebar of pages (216 to 260 px, collapsible) and the area of the selected
// page (at least 490 px). A page's content comes from its factory, called once,
// when the page is first shown; a page without one shows its heading alone.
// The two libraries are made afresh each time they come on screen: leaving
// one, or closing the window, drops it with its search, filter and selection.
// The settings pages (all but the two libraries) scroll under their heading.
class SettingsFrame : public QWidget {
    Q_OBJECT
public:
    // Makes a page's content (the frame takes it over).
    using PageFactory = std::function<QWidget *()>;

    static constexpr int sidebarMinimumWidth = 216;
    static constexpr int sidebarMaximumWidth = 260;
    static constexpr int detailMinimumWidth = 490;
    static constexpr int toggleDurationMs = 240;

    explicit SettingsFrame(bool offersAI, QWidget *parent = nullptr);

    // Sets the factory of `page`; a page on show already is made at once.
    void setPageFactory(SettingsPage page, PageFactory factory);
    // Shows the page a request opens (see SettingsPages::pageFor).
    void showPage(SettingsPage requested);
    SettingsPage currentPage() const;
    // The content of a page as made; null before it was first shown (and for a
    // library, after it was left).
    QWidget *pageWidget(SettingsPage page) const { return m_pages.value(page).data(); }
    QListWidget *sidebar() const { return m_sidebar; }
    QSplitter *splitter() const { return m_splitter; }
    QToolButton *sidebarToggle() const { return m_toggle; }

    // Follows the requested page, and writes a page the user picks in the
    // sidebar back into it (only when it differs, so nothing echoes).
    void bindTo(SettingsPageRequest &request);

    // Collapses the sidebar when it is shown and shows it when it is collapsed:
    // over 0.24 s, or at once while reduced motion is asked for.
    void toggleSidebar();
    bool isSidebarCollapsed() const { return m_collapsed; }
    void setReducedMotion(bool reduced) { m_reducedMotion = reduced; }

Q_SIGNALS:
    // The page shown changed (by a request or by the user).
    void pageChanged(SettingsPage page);
    // The user picked a page in the sidebar.
    void pageChosen(SettingsPage page);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void present(SettingsPage page);
    // Drops the library pages made (but `except`), unless a sheet of the window is open.
    void dropLibraryPages(std::optional<SettingsPage> except);
    bool dialogOpen() const;
    void refreshGlyphs();
    void finishToggle();

    bool m_offersAI;
    bool m_reducedMotion = false;
    bool m_collapsed = false;
    bool m_programmatic = false;
    int m_expandedWidth = 230;
    QToolButton *m_toggle;
    QSplitter *m_splitter;
    QWidget *m_sidebarPane;
    QListWidget *m_sidebar;
    QLabel *m_heading;
    QStackedWidget *m_stack;
    QWidget *m_empty;
    QVariantAnimation *m_animation = nullptr;
    QMap<SettingsPage, PageFactory> m_factories;
    QMap<SettingsPage, QPointer<QWidget>> m_pages; // owned by the stack
    QMap<SettingsPage, QPointer<QWidget>> m_holders; // what the stack shows for a page
};

} // namespace ostrel
