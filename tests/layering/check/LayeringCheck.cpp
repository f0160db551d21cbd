// Scans the include lines of every source under the given src/ folder and fails
// (exit status 1) on an include against the layering or a cycle between feature
// folders; see docs/architecture.md.
#include "LayeringRules.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    // Exit status 2 marks a usage or reading problem, kept apart from 1, which means the layering
    // was broken.
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <src folder>\n";
        return 2;
    }
    const fs::path root(argv[1]);
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        std::cerr << root << " is not a folder\n";
        return 2;
    }
    std::vector<fs::path> files;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        // Only regular files ending in .h or .cpp are scanned; any other extension is skipped.
        if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp"))
            files.push_back(entry.path());
    }
    // The directory walk has no set order; sorting the paths keeps the findings and their order
    // the same from run to run.
    std::sort(files.begin(), files.end());
    std::vector<ostrel::layering::Include> includes;
    for (const fs::path &file : files) {
        std::ifstream in(file);
        if (!in) {
            std::cerr << "cannot read " << file << "\n";
            return 2;
        }
        std::ostringstream text;
        text << in.rdbuf();
        // The rules split units on '/', so each file is named relative to the root in generic
        // form: <root>/app/views/x/Foo.cpp becomes app/views/x/Foo.cpp, whose unit is app/views/x.
        auto found = ostrel::layering::includesOf(fs::relative(file, root).generic_string(), text.str());
        includes.insert(includes.end(), found.begin(), found.end());
    }
    const auto findings = ostrel::layering::check(includes);
    for (const auto &finding : findings)
        std::cerr << finding.message << "\n";
    if (!findings.empty()) {
        std::cerr << findings.size() << " layering problem(s) in " << root.generic_string()
                  << " (see docs/architecture.md)\n";
        return 1;
    }
    std::cout << files.size() << " sources, " << includes.size() << " includes: layering holds\n";
    return 0;
}
