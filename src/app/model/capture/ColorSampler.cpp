/*
 * Runs the colour tool through a ToolProcess whose kept output is capped at outputLimit bytes,
 * turns its result into a colour or nothing, and hands that to the one stored handler. The handler
 * doubles as the running flag: start refuses while it is set, and end clears it before calling it,
 * so the handler may start a new pick from inside its own call.
 */
#include "app/model/capture/ColorSampler.h"

#include "app/model/capture/ToolProcess.h"
#include "core/diagnostics/DiagnosticLog.h"

#include <cctype>

namespace ostrel {

ColorSampler::ColorSampler(CaptureTool tool, QObject *parent) : QObject(parent), m_tool(std::move(tool)) {}

ColorSampler::~ColorSampler()
{
    m_handler = nullptr;
    m_process.reset();
}

bool ColorSampler::start(Handler handler)
{
    if (m_handler)
        return false;
    m_handler = std::move(handler);
    // A fresh ToolProcess for each pick, so a stopped child still being reaped never blocks the
    // next start.
    m_process = std::make_unique<ToolProcess>(outputLimit);
    QString problem;
    const bool started = m_process->start(
        m_tool.program, m_tool.colorArguments,
        [this](ToolProcess::Outcome outcome) {
            // Any crash, non-zero status or text on standard error counts as a failure, so a tool
            // that prints a warning yet still exits 0 gives no colour.
            if (outcome.crashed || outcome.status != 0 || !outcome.errors.isEmpty()) {
                DiagnosticLog::record(
                    QStringLiteral("color.failure"),
                    {{QStringLiteral("status"), QString::number(outcome.status)},
                     {QStringLiteral("crashed"), outcome.crashed ? QStringLiteral("true") : QStringLiteral("false")}});
                end(std::nullopt);
                return;
            }
            // Empty output is the plain cancel; otherwise the text must pass parse, and anything
            // else also ends as nothing.
            end(outcome.output.isEmpty() ? std::nullopt : parse(outcome.output));
        },
        &problem);
    if (!started) {
        DiagnosticLog::record(QStringLiteral("color.failure"), {{QStringLiteral("launch"), problem}});
        m_process.reset();
        m_handler = nullptr;
        return true; // it was tried: nothing is open now
    }
    return true;
}

void ColorSampler::stop()
{
    if (m_handler)
        end(std::nullopt);
}

qint64 ColorSampler::toolProcessId() const { return m_process ? m_process->processId() : 0; }

std::optional<QString> ColorSampler::parse(const QByteArray &output)
{
    QByteArray text = output;
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.size() != 7 || text.at(0) != '#')
        return std::nullopt;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text.at(i))))
            return std::nullopt;
    }
    return QString::fromLatin1(text).toUpper();
}

void ColorSampler::end(std::optional<QString> color)
{
    // Deleted later, not at once, because end runs from inside the process's own completion
    // callback; stop() first keeps that callback from firing again.
    if (m_process) {
        m_process->stop();
        m_process.release()->deleteLater();
    }
    if (Handler handler = std::exchange(m_handler, nullptr))
        handler(std::move(color));
}

} // namespace ostrel
