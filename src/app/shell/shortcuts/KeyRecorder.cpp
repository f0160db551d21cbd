/*
 * A push button that turns its next non-modifier key press into a KeyBinding. A click calls begin,
 * which sets m_recording and takes the focus so keyPressEvent receives the keys; stop restores the
 * stored text, and the outcome goes to onRecord. Losing the focus also ends recording, without a
 * call to onRecord.
 */
#include "app/shell/shortcuts/KeyRecorder.h"

#include "app/shell/shortcuts/ShortcutTexts.h"
#include "platform/desktop/KeyCodes.h"

#include <QKeyEvent>

namespace ostrel {

namespace {

// Keys that only change the modifiers; pressing one while recording is ignored so the chord can
// still be built.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock: return true;
    default: return false;
    }
}

} // namespace

KeyRecorder::KeyRecorder(QWidget *parent) : QPushButton(parent)
{
    setAccessibleName(ShortcutTexts::recorderAccessibleName);
    setFocusPolicy(Qt::StrongFocus);
    setValue(QString());
    connect(this, &QPushButton::clicked, this, &KeyRecorder::begin);
}

void KeyRecorder::setValue(const QString &value)
{
    // An empty value stores the placeholder, so value() returns the placeholder; while recording
    // the prompt stays until stop.
    m_value = value.isEmpty() ? ShortcutTexts::recorderPlaceholder : value;
    if (!m_recording)
        setText(m_value);
}

void KeyRecorder::begin()
{
    m_recording = true;
    setText(ShortcutTexts::recorderPrompt);
    setFocus(Qt::OtherFocusReason);
}

void KeyRecorder::stop()
{
    m_recording = false;
    setText(m_value);
}

std::optional<KeyBinding> KeyRecorder::bindingFor(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeVirtualKey,
                                                  bool *needsModifier)
{
    const quint32 mask = KeyCodes::carbonModifiersFromQt(modifiers);
    // Set before the code lookup, so it is reported even for a key that yields no binding; ⇧ alone
    // does not count.
    if (needsModifier)
        *needsModifier = !(mask & (KeyBinding::command | KeyBinding::control | KeyBinding::option));
    const auto code = KeyCodes::macKeyCodeFromQtKey(qtKey, modifiers, nativeVirtualKey);
    if (!code)
        return std::nullopt;
    QString key = KeyCodes::keyDisplayText(*code).toUpper();
    // A code without display text gets a generic name, e.g. code 50 becomes "Key 50".
    if (key.isEmpty())
        key = QStringLiteral("Key %1").arg(*code);
    return KeyBinding{*code, mask, KeyCodes::modifierDisplayText(mask) + key};
}

void KeyRecorder::keyPressEvent(QKeyEvent *event)
{
    if (!m_recording) {
        QPushButton::keyPressEvent(event);
        return;
    }
    event->accept();
    if (isModifierKey(event->key()) || event->isAutoRepeat())
        return;
    bool needsModifier = false;
    const auto binding = bindingFor(event->key(), event->modifiers(), event->nativeVirtualKey(), &needsModifier);
    // Escape and delete are checked before needsModifier, so they act even when pressed alone.
    if (binding && binding->key == KeyCodes::KeyEscape) {
        stop();
        return;
    }
    if (binding && binding->key == KeyCodes::KeyDelete) {
        stop();
        if (onRecord)
            onRecord(std::nullopt);
        return;
    }
    if (needsModifier) {
        setText(ShortcutTexts::recorderNeedsModifier);
        return;
    }
    if (!binding)
        return; // a key without a stored code: keep waiting
    stop();
    if (onRecord)
        onRecord(*binding);
}

void KeyRecorder::focusOutEvent(QFocusEvent *event)
{
    if (m_recording)
        stop();
    QPushButton::focusOutEvent(event);
}

} // namespace ostrel
