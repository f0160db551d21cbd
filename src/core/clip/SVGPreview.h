#pragma once

#include <QString>

#include <optional>

namespace ostrel {

struct Clip;

namespace SVGPreview {

// The SVG source a clip holds, or nothing: the data of its first SVG
// representation ("public.svg-image" or "image/svg+xml") when that is valid UTF-8;
// otherwise its trimmed text when that begins with "<svg" (or with "<?xml" and
// holds "<svg"), or the trimmed inside of a ```svg fenced block. Does not validate
// the SVG.
std::optional<QString> source(const Clip &clip);

} // namespace SVGPreview
} // namespace ostrel
