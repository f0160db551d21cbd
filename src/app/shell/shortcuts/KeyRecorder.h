#pragma once

#include "app/model/preferences/KeyBinding.h"

#include <QPushButton>

#include <functional>
#include <optional>

namespace ostrel {

// A button that records a new hot key: a click starts recording, Escape
// cancels, Backspace removes the binding, and a key with ⌘, ⌃ or ⌥ held
// becomes the new binding.
class KeyRecorder : public QPushButton {
    Q_OBJECT
public:
    explicit KeyRecorder(QWidget *parent = nullptr);

    // The current binding's display text, shown while not recording; the
    // placeholder "クリックして記録" when empty.
    void setValue(const QString &value);
    QString value() const { return m_value; }
    bool isRecording() const { return m_recording; }

    // Receives the recorded binding, or none to remove the binding.
    std::function<void(const std::optional<KeyBinding> &)> onRecord;

    void begin();

    // The binding a key press makes: none for a key without a stored code;
    // `needsModifier` is set when neither ⌘, ⌃ nor ⌥ is held.
    static std::optional<KeyBinding> bindingFor(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeVirtualKey,
                                                bool *needsModifier = nullptr);

    QSize sizeHint() const override { return {245, 36}; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void stop();

    QString m_value;
    bool m_recording = false;
};

} // namespace ostrel
