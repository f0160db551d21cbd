#pragma once

#include <QString>

#include <optional>

namespace ostrel {

struct Clip;

// A clip's SVG rebuilt through an allow-list, for the preview page only. The
// markup is never handed to anything but that page (html()), whose content
// security policy forbids scripts, loads from outside, forms and base changes.
struct SVGPreview {
    // The rebuilt markup: allowed elements and attributes only, every element with
    // an end tag, text and attribute values escaped. Never empty.
    QString markup;
    // "<width> × <height> · SVG" from the root's viewBox, else "ベクター画像".
    QString dimensions;
    // True when the rebuild left out at least one element or attribute.
    bool simplified = false;

    // Limits of a parse: the source's UTF-8 bytes, elements (left-out ones
    // included), nesting depth and one attribute value's characters.
    static constexpr qint64 maxSourceBytes = 2'097'152;
    static constexpr int maxElements = 20'000;
    static constexpr int maxDepth = 100;
    static constexpr qsizetype maxAttributeCharacters = 300'000;

    // The SVG source a clip holds, or nothing: the data of its first SVG
    // representation ("public.svg-image" or "image/svg+xml") when that is valid
    // UTF-8; otherwise its trimmed text when that begins with "<svg" (or with
    // "<?xml" and holds "<svg"), or the trimmed inside of a ```svg fenced block.
    // Does not validate the SVG.
    static std::optional<QString> source(const Clip &clip);

    // The sanitised SVG of a source, or nothing when it is refused: over 2 MiB, a
    // document type or entity declaration anywhere, malformed XML, a root other
    // than "svg", more than 100 levels or 20,000 elements, or nothing left.
    static std::optional<SVGPreview> parse(const QString &source);

    // The preview page of the markup: a fixed head with the content security
    // policy and the checkerboard style, then the markup.
    QString html() const;

    // The four markup characters replaced: & < > and the double quote.
    static QString escape(QStringView text);

    // A double in the shortest decimal form that reads back as the same value,
    // always with a fraction or an exponent ("100.0", "0.5", "1e-05", "1e+16").
    static QString shortestDecimal(double value);

    friend bool operator==(const SVGPreview &, const SVGPreview &) = default;
};

} // namespace ostrel
