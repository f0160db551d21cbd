#pragma once

#include <QApplication>

#include <functional>

namespace ostrel {

// The application object. Qt closes every pop-up menu as the application
// stops being the active one. This application's menus open over other
// applications while it is not active; but when one of its own windows was
// active just before, its loss of the activation can be handled only after a
// menu the hot key opened meanwhile (Qt waits a moment for the focus to come
// back, longer on a busy machine), and that menu closed by itself. While a
// menu runs (`menuRunning`), that loss leaves it open.
class MenuKeepingApplication : public QApplication {
    Q_OBJECT
public:
    MenuKeepingApplication(int &argc, char **argv);

    void setMenuRunning(std::function<bool()> menuRunning) { m_menuRunning = std::move(menuRunning); }
    bool notify(QObject *receiver, QEvent *event) override;

private:
    std::function<bool()> m_menuRunning;
};

} // namespace ostrel
