/*
 * Counts desktop clipboard changes from the moment it is built, and asks Qt whether this process
 * owns the clipboard.
 */
#include "app/selfcheck/DesktopClipboardWatch.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ostrel {

DesktopClipboardWatch::DesktopClipboardWatch(QObject *parent) : QObject(parent)
{
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        // Only the main clipboard mode is counted; selection and find-buffer changes are ignored.
        if (mode == QClipboard::Clipboard)
            ++m_changes;
    });
}

bool DesktopClipboardWatch::owned() { return QGuiApplication::clipboard()->ownsClipboard(); }

} // namespace ostrel
