#pragma once

#include "core/clip/Clip.h"

#include <QList>
#include <QString>

#include <variant>

namespace ostrel {

// The work of the template page's two imports: one image file becomes an
// image clip for the editor window; a Clipy snippet file becomes templates,
// saved in one commit with duplicates optionally skipped.
namespace TemplateImport {

// Image files and the PNG made of them: at most 20 MiB.
inline constexpr qint64 maxImageBytes = 20 * 1024 * 1024;
// Templates the application keeps at most (the agent integration's limit too).
inline constexpr qsizetype maxTemplates = 10'000;

// A refusal, as the alert shows it.
struct Failure {
    QString message;
    QString informative;
    friend bool operator==(const Failure &, const Failure &) = default;
};

// The image clip for the file at `path` (kind image, one PNG representation,
// named by the file name without its extension, in `folder`), not yet a template.
std::variant<Clip, Failure> imageClip(const QString &path, const QString &folder);
// The same for bytes already read (`fileName` names the clip).
std::variant<Clip, Failure> imageClipFromData(const QByteArray &data, const QString &fileName, const QString &folder);

// The templates of the snippet file at `path`, in file order.
std::variant<QList<Clip>, Failure> snippets(const QString &path);

// What a commit of a reviewed batch stores.
struct Plan {
    QList<Clip> clips; // the whole new clip list
    qsizetype saved = 0;
    qsizetype skipped = 0;
    qsizetype templatesAfter = 0; // templates in `clips`
};

// Appends the batch to `existing`, skipping (when `skipDuplicates`) every clip
// whose folder, name and text (under canonical equivalence) equal those of a
// template already in the list, including one appended before it.
Plan plan(const QList<Clip> &existing, const QList<Clip> &batch, bool skipDuplicates);

// The refusal of a plan that would keep more than maxTemplates templates.
std::optional<Failure> limitFailure(const Plan &plan, qsizetype templatesBefore);

} // namespace TemplateImport
} // namespace ostrel
