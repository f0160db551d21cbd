// Feeds arbitrary bytes to the agent request evaluator, over a small fixed set
// of templates, and checks the reply's invariants.
#include "core/agent/TemplateAgentProtocol.h"

#include <QJsonValue>

#include <cstdint>
#include <cstdlib>

using namespace ostrel;

namespace {

QList<Clip> fixture()
{
    QList<Clip> clips;
    Clip history = Clip::fromText(QStringLiteral("history"), QStringLiteral("clipboard"));
    clips.append(history);
    for (int i = 0; i < 60; ++i) {
        Clip clip = Clip::fromText(QStringLiteral("template %1").arg(i), QStringLiteral("fuzz"));
        clip.isTemplate = true;
        clip.folder = i % 2 ? QStringLiteral("Work") : QStringLiteral("未分類");
        clip.id = QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')));
        if (i == 3)
            clip.kind = ClipKind::image;
        clips.append(clip);
    }
    return clips;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QList<Clip> clips = fixture();
    static const QStringList folders{QStringLiteral("未分類"), QStringLiteral("Work")};
    const QByteArray request(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    auto change = TemplateAgentProtocol::evaluate(request, clips, folders);
    if (!change) {
        // Every failure maps to a reply code.
        if (TemplateAgentProtocol::code(change.error()).isEmpty())
            std::abort();
        return 0;
    }
    if (change->response.value(QStringLiteral("ok")) != QJsonValue(true)
        || change->response.value(QStringLiteral("protocol")) != QJsonValue(1))
        std::abort();
    // A change carries both lists or neither, and never exceeds the limits.
    if (change->templates.has_value() != change->folders.has_value())
        std::abort();
    if (change->templates && change->templates->size() > TemplateAgentProtocol::maxTemplates)
        std::abort();
    if (change->folders && change->folders->size() > TemplateAgentProtocol::maxFolders)
        std::abort();
    if (change->templates)
        for (const Clip &clip : *change->templates)
            if (!clip.isTemplate)
                std::abort();
    return 0;
}
