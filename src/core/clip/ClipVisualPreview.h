#pragma once

#include <QUrl>

#include <optional>

namespace ostrel {

struct Clip;

namespace ClipVisualPreview {

// The local file a clip refers to, or nothing: its first file-URL representation,
// read as UTF-8 and parsed, when it is a file URL whose host is absent, empty or
// "localhost" as written (in lower case) and which carries no user or password. Never touches the file system.
std::optional<QUrl> fileURL(const Clip &clip);

// The last path component's extension of a URL ("" when there is none).
QString pathExtension(const QUrl &url);

} // namespace ClipVisualPreview
} // namespace ostrel
