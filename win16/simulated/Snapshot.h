#pragma once

// Snapshot files: a desktop for the simulated window manager as a JSON document
// (format "quarrow-snapshot", version 1 or 2). The reader is strict: anything it does not
// know is an error naming the file and the JSON path of the offending value, and no
// desktop is returned half-built. The writer gives back the same document:
// parseSnapshot(writeSnapshot(d), name) == d for every desktop the reader accepts.
//
// Keys (all others are errors):
//   root:    format ("quarrow-snapshot"), version (1 or 2)   required
//            codePage ("windows-1252" or "utf-8")            required in version 2,
//                                                            unknown in version 1
//            modules, icons, classes, windows (arrays)       optional, default []
//   module:  handle (1..65535), file (text)                  required
//   icon:    handle (1..65535), png (base64 of a PNG of at most 256 x 256 pixels;
//            all icons together at most kMaxIconPixels)      required
//   class:   name (text, not empty)                          required
//            module, icon (0..65535; may name an unlisted, stale handle),
//            style, clsExtra, wndExtra (0..65535)            optional, default 0
//            clsExtraBytes (hex, at most clsExtra bytes)     optional, default ""
//   window:  handle (1..65535), class (a class name, any case) required
//            title (text)                                    optional, default ""
//            wndExtraBytes (hex, at most the class's wndExtra bytes)
//                                                            optional, default ""
//            children (array of windows)                     optional, default []
//            classIndex (version 2: the index in classes of its class, which has
//            the window's class name)                        required where classes
//                                                            share that name
// Handles are unique among the windows, among the modules and among the icons; in
// version 1 class names are unique. Names are compared without regard to case (in UTF-8,
// each character in its simple upper-case form). Texts are UTF-8 in the file, never hold U+0000,
// and in version 1 and in "windows-1252" must be Windows-1252 characters; the desktop then holds
// them in that code page. A "utf-8" desktop holds them as they are in the file.
//
// The writer writes version 1 for a Windows-1252 desktop whose class names are unique,
// and version 2 otherwise, with the desktop's code page.

#include "win16/WindowSystem.h"
#include "win16/simulated/Desktop.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace win16 {

// Bounds that keep any input from exhausting the memory or the stack.
inline constexpr std::size_t kMaxSnapshotBytes = 64u * 1024u * 1024u;
inline constexpr int kMaxChildLevels = 64;                    // below a top-level window
inline constexpr int kMaxJsonDepth = 2 * kMaxChildLevels + 8; // arrays and objects
inline constexpr int kMaxIconSide = 256;
// All icons together: a small file of many large one-colour images would otherwise
// decode into gigabytes.
inline constexpr std::size_t kMaxIconPixels = 16u * 1024u * 1024u;

// The names of the code pages in a version-2 file.
inline constexpr std::string_view kWindows1252Name = "windows-1252";
inline constexpr std::string_view kUtf8Name = "utf-8";
std::optional<CodePage> codePageNamed(std::string_view name);

// What the reader found wrong: "FILE: JSON.PATH: what is wrong" (the path is left out
// for faults of the whole file). A window-system error: the desktop cannot be had.
class SnapshotError : public WindowSystemError {
public:
    SnapshotError(const std::string& file, const std::string& path, const std::string& what);

    const std::string& file() const { return file_; }
    const std::string& path() const { return path_; }

private:
    std::string file_;
    std::string path_;
};

// How the file's JSON is read: fast (simdjson, handing the file to nlohmann-json at the
// first doubt) or carefully (nlohmann-json alone). Both give the same desktop or the same
// error, word for word; the fuzzer holds them to it.
enum class JsonReading { Fast, Careful };

// fileName only names the input in errors.
Desktop parseSnapshot(std::string_view bytes, const std::string& fileName,
                      JsonReading reading = JsonReading::Fast);

// Reads a file (or a Qt resource path); the path names it in errors.
Desktop readSnapshotFile(const std::string& path);

// Texts become UTF-8; keys that hold their defaults (empty extra bytes, no children) are
// left out. A desktop the reader would refuse for its depth raises SnapshotError.
std::string writeSnapshot(const Desktop& desktop);

// The Windows 3.1-style session compiled into the program (":/win16/desktop.json").
Desktop builtinDesktop();

} // namespace win16
