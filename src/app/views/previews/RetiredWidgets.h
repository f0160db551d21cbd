#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace ostrel {

// The bodies a view has taken out: each is hidden and unparented at once but
// deleted later (it may hold the button whose click led to the swap), or with
// its owner at the latest.
class RetiredWidgets {
public:
    RetiredWidgets() = default;
    RetiredWidgets(const RetiredWidgets &) = delete;
    RetiredWidgets &operator=(const RetiredWidgets &) = delete;
    ~RetiredWidgets()
    {
        for (const QPointer<QWidget> &widget : std::as_const(m_widgets))
            delete widget.data();
    }

    void retire(QWidget *widget)
    {
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
        m_widgets.removeIf([](const QPointer<QWidget> &gone) { return gone.isNull(); });
        m_widgets.append(widget);
    }

private:
    QList<QPointer<QWidget>> m_widgets;
};

} // namespace ostrel
