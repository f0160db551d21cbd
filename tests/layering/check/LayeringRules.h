#pragma once

#include <string>
#include <vector>

// The layering of src/ as the include lines express it. A unit is the folder of
// a source relative to src/ ("core/clip", "platform/pasteboard/fake",
// "app/views/settingsframe"); each unit belongs to one layer, and a layer may
// include only the layers it stands on. See docs/architecture.md.
namespace ostrel::layering {

enum class Layer {
    core, // src/core/*
    platform, // src/platform/*
    model, // src/app/model/*
    kit, // the UI kit views may use: src/app/kit/{theme,windows,artwork,feedback,services}
    views, // src/app/views/<window>
    shell, // the application root: the rest of src/app/shell and src/app/main.cpp
    outside, // anything else (not a folder of the layering)
};

const char *name(Layer layer);

// The layer of a unit.
Layer layerOf(const std::string &unit);

// The unit a quoted include names ("core/clip/Clip.h" -> "core/clip"), or "" for
// an include outside src/ (Qt, the standard library, generated files).
std::string unitOfInclude(const std::string &path);

// Why unit `from` may not include unit `to`, or "" when it may.
std::string forbidden(const std::string &from, const std::string &to);

// Why unit `from` may not include the header `path` (as written in the include
// line), or "" when it may: the rules of the units, and that neither core nor
// the model includes a concrete desktop backend.
std::string forbiddenInclude(const std::string &from, const std::string &path);

struct Include {
    std::string file; // the including source, relative to src/
    int line = 0;
    std::string path; // as written between the quotes or angle brackets
};

struct Finding {
    std::string message; // "<file>:<line>: <reason>" or a cycle with one include per step
};

// Every include against the layering, then every cycle between units (one
// finding per group of units that include each other, naming one include of
// each step of a cycle through them).
std::vector<Finding> check(const std::vector<Include> &includes);

// The include lines of a source text.
std::vector<Include> includesOf(const std::string &file, const std::string &text);

} // namespace ostrel::layering
