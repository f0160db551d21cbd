#pragma once

namespace ostrel {

// How a clip is written to the pasteboard (AppModel::copy).
struct CopyOptions {
    bool plain = false; // the text alone
    bool imageOnly = false; // the image alone, as PNG
    bool paste = false; // then type the paste chord into the previous application
};

} // namespace ostrel
