#pragma once

#include "app/model/capture/CaptureTool.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel {

class ToolProcess;

// The colour pick: runs the tool's colour mode as a child and reads the colour
// it prints ("#RRGGBB" and a newline, at most outputLimit bytes read). The
// handler gets the colour as "#RRGGBB" (upper-case digits), or nothing when the
// user cancelled or the tool failed (logged as "color.failure"). Main thread only.
class ColorSampler : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(std::optional<QString>)>;
    static constexpr qsizetype outputLimit = 64;

    explicit ColorSampler(CaptureTool tool, QObject *parent = nullptr);
    ~ColorSampler() override;

    // Starts the pick; false when one is already open (the handler is then never called).
    bool start(Handler handler);
    bool isRunning() const { return bool(m_handler); }
    // Ends a running pick without a colour (the handler gets nothing).
    void stop();
    qint64 toolProcessId() const;

    // The colour in the tool's output: "#" and six hexadecimal digits, an
    // optional newline, nothing else.
    static std::optional<QString> parse(const QByteArray &output);

private:
    void end(std::optional<QString> color);

    CaptureTool m_tool;
    std::unique_ptr<ToolProcess> m_process;
    Handler m_handler;
};

} // namespace ostrel
