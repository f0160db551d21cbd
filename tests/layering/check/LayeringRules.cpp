/*
 * Decides which include lines break the layering of src/ and finds include cycles between unit
 * folders. forbidden judges one folder against another by a fixed sequence of rules built around a
 * table of layers, and forbiddenInclude adds header-level rules once the folder passes. check runs
 * every Include from includesOf through forbiddenInclude, builds a graph of unit-to-unit edges,
 * and reports each group of two or more units that include each other with one shortest cycle
 * through it.
 */
#include "LayeringRules.h"

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace ostrel::layering {
namespace {

bool startsWith(const std::string &text, const std::string &prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Folders that hold a concrete desktop backend (system libraries such as xcb or
// libsecret) or a backend's transport (the network downloads); the model reaches
// the desktop only through interfaces and fakes.
const std::set<std::string> &backendUnits()
{
    static const std::set<std::string> units{"platform/x11",         "platform/pasteboard", "platform/keystore",
                                             "platform/recognition", "platform/ocrworker",  "platform/network",
                                             "platform/launcher/gio"};
    return units;
}

// The store, the pasteboard and the agent socket: views and the UI kit reach
// them only through the model.
const std::set<std::string> &modelOnlyUnits()
{
    static const std::set<std::string> units{"core/vault", "core/pasteboard", "core/agent"};
    return units;
}

// Concrete backends that share a folder with their interface.
const std::set<std::string> &backendHeaders()
{
    static const std::set<std::string> headers{
        "platform/linkmeta/NetworkLinkMetadataFetcher.h", "platform/urlopener/DesktopUrlOpener.h",
        "platform/updates/NetworkUpdateFeedFetcher.h",    "platform/autostart/XdgAutostartLoginItem.h",
        "platform/linkmeta/NetworkArtworkFetcher.h",      "platform/ai/NetworkAIClient.h"};
    return headers;
}

// A unit lies within a folder when it equals it or sits below it: core and core/clip are within
// core, but a unit named coredump is not.
bool within(const std::string &unit, const std::string &folder)
{
    return unit == folder || startsWith(unit, folder + "/");
}

// The web engine's views: a module the application loads with the first web
// preview, never linked into it.
const std::string webEngine = "app/views/webengine";

// The self-check suite: above the shell (it drives the shell and the views);
// only the application's entry (src/app/main.cpp) includes it.
const std::string selfCheck = "app/selfcheck";

// The one platform folder views and the UI kit may use: the injected time source.
const std::string timeSource = "platform/scheduler";

// The views' desktop services (app/kit/services) hold the one more platform
// interface views call through them: the URL opener (its desktop backend stays
// the shell's).
const std::string viewServices = "app/kit/services";
const std::string urlOpener = "platform/urlopener";

// The window a views folder belongs to: "app/views/<window>" of any folder below it.
std::string viewFeature(const std::string &unit)
{
    const std::string prefix = "app/views/";
    // Searching for '/' from just past the prefix cuts at the window folder, so
    // app/views/history/list gives app/views/history, and a unit with nothing below its window
    // comes back unchanged.
    const std::size_t end = unit.find('/', prefix.size());
    return end == std::string::npos ? unit : unit.substr(0, end);
}

// The views folders that are one feature split at the web engine's module
// boundary: the module implements its loader's interface (webengine includes
// webpreview), and the web previews fill the previews' stand-ins for web
// content (webpreview includes previews' WebPreviewParts).
bool webPreviewSplit(const std::string &from, const std::string &to)
{
    return (from == webEngine && to == "app/views/webpreview")
        || (from == "app/views/webpreview" && to == "app/views/previews");
}

// The UI kit stands only on core, not on platform or the model, and views may not use platform;
// the time-source and URL-opener allowances are made in forbidden before this table is asked.
bool mayInclude(Layer from, Layer to)
{
    switch (from) {
    case Layer::core: return to == Layer::core;
    case Layer::platform: return to == Layer::core || to == Layer::platform;
    case Layer::model: return to == Layer::core || to == Layer::platform || to == Layer::model;
    case Layer::kit: return to == Layer::core || to == Layer::kit;
    case Layer::views: return to == Layer::core || to == Layer::model || to == Layer::kit || to == Layer::views;
    case Layer::shell: return to != Layer::outside;
    case Layer::outside: return false;
    }
    return false;
}

} // namespace

const char *name(Layer layer)
{
    switch (layer) {
    case Layer::core: return "core";
    case Layer::platform: return "platform";
    case Layer::model: return "model";
    case Layer::kit: return "UI kit";
    case Layer::views: return "views";
    case Layer::shell: return "shell";
    case Layer::outside: return "outside the layers";
    }
    return "?";
}

Layer layerOf(const std::string &unit)
{
    if (within(unit, "core"))
        return Layer::core;
    if (within(unit, "platform"))
        return Layer::platform;
    if (within(unit, "app/model"))
        return Layer::model;
    if (within(unit, "app/views"))
        return Layer::views;
    if (within(unit, "app/kit"))
        return Layer::kit;
    // Only the bare app unit, the folder of app/main.cpp, joins the shell this way; another app
    // folder such as app/tools is outside the layers.
    if (unit == "app" || within(unit, "app/shell") || within(unit, selfCheck))
        return Layer::shell;
    return Layer::outside;
}

std::string unitOfInclude(const std::string &path)
{
    // Only includes rooted at core/, platform/ or app/ name a unit; a system header, a Qt header
    // or a path written relative to the including folder, such as "Foo.h", gives "" and is not
    // checked.
    if (!startsWith(path, "core/") && !startsWith(path, "platform/") && !startsWith(path, "app/"))
        return {};
    const std::size_t slash = path.rfind('/');
    return path.substr(0, slash);
}

std::string forbidden(const std::string &from, const std::string &to)
{
    // A unit may use its own headers whatever its layer, so this comes first.
    if (from == to)
        return {};
    const Layer source = layerOf(from);
    const Layer target = layerOf(to);
    if (source == Layer::outside)
        return from + " is not a folder of the layering (core, platform, app/model, app/kit, app/views, app/shell)";
    if (target == Layer::outside)
        return to + " is not a folder of the layering (core, platform, app/model, app/kit, app/views, app/shell)";
    // These two allowances must come before the layer table, which forbids views and the kit any
    // platform folder.
    if ((source == Layer::views || source == Layer::kit) && to == timeSource)
        return {};
    if (from == viewServices && to == urlOpener)
        return {};
    // The suite is in the shell layer, so the layer table alone would let any shell folder include
    // it; only app and the suite's own folders may.
    if (within(to, selfCheck) && !within(from, selfCheck) && from != "app")
        return from + " may not include " + to
            + "; the self-check suite sits above the shell and only the application's entry (app/main.cpp) starts it";
    if (within(to, webEngine) && !within(from, webEngine))
        return from + " may not include " + to
            + "; the web engine is a module loaded with the first web preview (app/views/webpreview/WebPreviewLoader)";
    if (!mayInclude(source, target)) {
        std::string reason
            = std::string(name(source)) + " (" + from + ") may not include " + name(target) + " (" + to + ")";
        if (source == Layer::views && target == Layer::shell)
            reason += "; views use the UI kit (app/kit) and reach the shell through the model and the command actions";
        return reason;
    }
    // Views may include views by the table; this narrows it to one window: app/views/history/list
    // may include app/views/history, but not app/views/settings.
    if (source == Layer::views && target == Layer::views && viewFeature(from) != viewFeature(to)
        && !webPreviewSplit(viewFeature(from), viewFeature(to)))
        return from + " may not include " + to
            + "; a window's views do not include another window's: what they share goes into the UI kit (app/kit) "
              "or the model";
    // The model may include platform by the table; this takes out the concrete backend folders,
    // leaving interfaces and fakes.
    if ((source == Layer::model || source == Layer::core) && backendUnits().count(to) != 0)
        return std::string(name(source)) + " (" + from + ") may not include the desktop backend " + to
            + "; it works through the platform interfaces and fakes, and the shell injects the backend";
    if ((source == Layer::views || source == Layer::kit) && modelOnlyUnits().count(to) != 0)
        return std::string(name(source)) + " (" + from + ") may not include " + to
            + "; the store, the pasteboard and the agent socket are reached through the model";
    return {};
}

std::string forbiddenInclude(const std::string &from, const std::string &path)
{
    const std::string to = unitOfInclude(path);
    if (to.empty())
        return {};
    // Folder rules first; the header rules below run only on an include whose folder is allowed.
    if (std::string reason = forbidden(from, to); !reason.empty())
        return reason;
    const Layer source = layerOf(from);
    // Matched on the full path, since these backends share a folder with an allowed interface:
    // app/kit/services may include platform/urlopener, yet platform/urlopener/DesktopUrlOpener.h
    // is still refused here.
    if ((source == Layer::model || source == Layer::core || source == Layer::kit) && backendHeaders().count(path) != 0)
        return std::string(name(source)) + " (" + from + ") may not include the desktop backend " + path
            + "; it works through the platform interfaces, and the shell injects the backend";
    if ((source == Layer::views || source == Layer::kit) && path == "app/model/appmodel/AppModel.h")
        return std::string(name(source)) + " (" + from + ") may not include the whole application model " + path
            + "; it is given the model parts it reads (the shell builds them in shell/application/ViewParts)";
    return {};
}

std::vector<Include> includesOf(const std::string &file, const std::string &text)
{
    // A line whose first non-blank is #, with any spaces around it, then include; the capture is
    // what lies between the opening quote or angle bracket and the first closing one, so both
    // forms are collected and unitOfInclude later drops those outside src/.
    static const std::regex pattern(R"(^\s*#\s*include\s*["<]([^">]+)[">])");
    std::vector<Include> found;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::smatch match;
        if (std::regex_search(line, match, pattern))
            found.push_back({file, number, match[1].str()});
    }
    return found;
}

std::vector<Finding> check(const std::vector<Include> &includes)
{
    std::vector<Finding> findings;
    // unit -> unit -> the first include that makes the edge
    std::map<std::string, std::map<std::string, const Include *>> edges;
    std::set<std::string> reported;
    for (const Include &include : includes) {
        const std::string to = unitOfInclude(include.path);
        if (to.empty())
            continue;
        const std::size_t slash = include.file.rfind('/');
        // The including unit is the file's folder; a file directly in the root gives the unit "",
        // which lies outside the layering, so each of its src/ includes is reported.
        const std::string from = slash == std::string::npos ? std::string() : include.file.substr(0, slash);
        if (const std::string reason = forbiddenInclude(from, include.path); !reason.empty())
            findings.push_back(
                {include.file + ":" + std::to_string(include.line) + ": #include \"" + include.path + "\": " + reason});
        // emplace keeps the first include found for an edge, which the cycle message cites;
        // includes inside one unit add no edge, so no unit forms a cycle alone.
        if (from != to)
            edges[from].emplace(to, &include);
    }

    // Strongly connected components (Tarjan): each component of more than one
    // unit is a cycle between feature folders.
    std::map<std::string, int> index;
    std::map<std::string, int> low;
    std::set<std::string> onStack;
    std::vector<std::string> stack;
    std::vector<std::vector<std::string>> components;
    int next = 0;
    std::function<void(const std::string &)> visit = [&](const std::string &unit) {
        // Tarjan's bookkeeping: index is the visit order, low the smallest index reachable through
        // units still on the stack.
        index[unit] = low[unit] = next++;
        stack.push_back(unit);
        onStack.insert(unit);
        for (const auto &[target, include] : edges[unit]) {
            (void)include;
            if (!index.count(target)) {
                visit(target);
                low[unit] = std::min(low[unit], low[target]);
            } else if (onStack.count(target)) {
                low[unit] = std::min(low[unit], index[target]);
            }
        }
        // When nothing reachable from the unit leads back before it, the unit roots a component
        // made of itself and everything pushed above it.
        if (low[unit] == index[unit]) {
            std::vector<std::string> component;
            std::string member;
            do {
                member = stack.back();
                stack.pop_back();
                onStack.erase(member);
                component.push_back(member);
            } while (member != unit);
            if (component.size() > 1)
                components.push_back(std::move(component));
        }
    };
    // The roots are copied out first because edges[...] inside visit inserts empty entries for
    // units that are only targets, growing the map being walked.
    std::vector<std::string> units;
    for (const auto &[unit, targets] : edges)
        units.push_back(unit);
    for (const std::string &unit : units) {
        if (!index.count(unit))
            visit(unit);
    }

    for (std::vector<std::string> component : components) {
        // Sorting makes the cycle start at the alphabetically first unit, so the message is the
        // same on every run.
        std::sort(component.begin(), component.end());
        const std::set<std::string> members(component.begin(), component.end());
        // A shortest way back from the first unit to itself inside the component.
        const std::string start = component.front();
        std::map<std::string, std::string> previous;
        std::vector<std::string> queue{start};
        std::string last;
        // A breadth-first search from start inside the component; previous holds each reached
        // unit's predecessor, and the search ends once a reached unit has an edge back to start,
        // which a strongly connected group guarantees.
        for (std::size_t i = 0; i < queue.size() && last.empty(); ++i) {
            for (const auto &[target, include] : edges[queue[i]]) {
                (void)include;
                if (!members.count(target))
                    continue;
                if (target == start) {
                    last = queue[i];
                    break;
                }
                if (!previous.count(target)) {
                    previous[target] = queue[i];
                    queue.push_back(target);
                }
            }
        }
        std::vector<std::string> path{start};
        // Walks back from last, inserting each unit after start: for edges a->b, b->c, c->a the
        // search sets previous[b]=a, previous[c]=b and last=c, so path grows [a], [a,c], [a,b,c],
        // then [a,b,c,a].
        for (std::string at = last; at != start; at = previous[at])
            path.insert(path.begin() + 1, at);
        path.push_back(start);
        std::string message = "include cycle between feature folders:";
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            // The include cited for each step is the first one recorded for that edge in the loop
            // above.
            const Include *include = edges[path[i]][path[i + 1]];
            message += "\n    " + path[i] + " -> " + path[i + 1] + "  (" + include->file + ":"
                + std::to_string(include->line) + ": #include \"" + include->path + "\")";
        }
        findings.push_back({message});
    }
    return findings;
}

} // namespace ostrel::layering
