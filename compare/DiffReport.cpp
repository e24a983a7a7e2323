/*
 * Formats a finished comparison in two ways that share the path text and the kind names. The text
 * form builds each line from small pieces (kind, path, title, enclosing window, differing fields);
 * an optional piece with nothing to say is an empty string, so the pieces are simply joined. The
 * JSON form keeps titles and field values raw and leaves escaping to the library and to one last
 * pass over the whole document. Both keep the changes in the order the comparison gives them, and
 * no state is kept between calls.
 */
#include "compare/DiffReport.h"

#include "win16/CodePageBytes.h"
#include "win16/EscapedText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <string_view>

namespace compare {

namespace {

// The comparison holds UTF-8 texts.
constexpr win16::CodePage kPage = win16::CodePage::Utf8;

// Escapes first and puts the backslash before a double quote afterwards, so that this backslash is
// not escaped itself. Going byte by byte cannot split a character: in UTF-8 the byte of a double
// quote never occurs inside a longer sequence.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : win16::escapedText(text, kPage)) {
        if (c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out + '"';
}

// How a field appears in a text line; quoted decides whether value() escapes its texts and puts
// them in quotes or prints them as they are.
struct FieldLabel {
    std::string_view field;
    std::string_view label;
    bool quoted;
};
// A field needs an entry here only when its label differs from its name or its values are to be
// quoted; fieldsText prints an unlisted one under its own name.
constexpr std::array kLabels{
    FieldLabel{"title", "title", true},
    FieldLabel{"class", "class name", true},
    FieldLabel{"name", "name", true},
    FieldLabel{"windowExtraBytes", "window extra bytes", false},
    FieldLabel{"style", "style", false},
    FieldLabel{"classExtraCount", "class extra count", false},
    FieldLabel{"windowExtraCount", "window extra count", false},
    FieldLabel{"classExtraBytes", "class extra bytes", false},
    FieldLabel{"module", "module", true},
    FieldLabel{"icon", "icon", false},
    FieldLabel{"place", "place", false},
};

std::string value(const FieldLabel& label, const std::string& text) {
    if (label.quoted) {
        return quoted(text);
    }
    // An empty quoted value still shows as a pair of quotes, but an empty unquoted one would leave
    // a blank beside the arrow.
    return text.empty() ? "(none)" : text;
}

// The tail of a line: a title and a style change give ': title "A" -> "B"; style X -> Y'. An empty
// list gives nothing, so the line ends without a colon.
std::string fieldsText(const std::vector<FieldChange>& fields) {
    std::string out;
    for (const FieldChange& change : fields) {
        // The fallback for fields outside the table, such as the "fact.KEY" ones of
        // addFactChanges. Its views point into change.field, which outlives this pass of the loop.
        FieldLabel label{change.field, change.field, false};
        for (const FieldLabel& known : kLabels) {
            if (known.field == change.field) {
                label = known;
            }
        }
        out += out.empty() ? ": " : "; ";
        out += std::string(label.label) + ' ' + value(label, change.before) + " -> " +
               value(label, change.after);
    }
    return out;
}

// The leading space lets windowLine append the result directly: 0 gives nothing, 1 gives " and 1
// window below it", 3 gives " and 3 windows below it".
std::string belowText(int below) {
    if (below == 0) {
        return {};
    }
    return " and " + std::to_string(below) + (below == 1 ? " window" : " windows") + " below it";
}

// These words also become the "change" values of the JSON, so scripts depend on them. The default
// stands for Changed; a new kind without a case here would be called "changed" too.
const char* kindName(WindowChange::Kind kind) {
    switch (kind) {
    case WindowChange::Kind::Added:
        return "added";
    case WindowChange::Kind::Removed:
        return "removed";
    case WindowChange::Kind::Moved:
        return "moved";
    case WindowChange::Kind::Reordered:
        return "reordered";
    default:
        return "changed";
    }
}

const char* kindName(ClassChange::Kind kind) {
    switch (kind) {
    case ClassChange::Kind::Added:
        return "added";
    case ClassChange::Kind::Removed:
        return "removed";
    default:
        return "changed";
    }
}

// The same steps, class names compared without regard to case.
bool samePlace(const WindowPath& a, const WindowPath& b) {
    // With both ends given, std::equal is false for paths of different lengths and does not read
    // past the shorter one. /Edit[0] and /EDIT[0] are one place, /Edit[0] and /Edit[1] are two.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const PathStep& x, const PathStep& y) {
                          return x.number == y.number && win16::cp1252ToUpper(x.className) ==
                                                             win16::cp1252ToUpper(y.className);
                      });
}

// Which top-level window a window below one is inside: its title, or for an untitled one
// its class, as the tree names it.
std::string insideText(const WindowChange& change) {
    if (!change.inside) {
        return {};
    }
    if (!change.inside->title.empty()) {
        return " in " + quoted(change.inside->title);
    }
    return " in { ClassName: " + win16::escapedText(change.inside->className, kPage) + " }";
}

std::string windowLine(const WindowChange& change) {
    std::string line = kindName(change.kind);
    const std::string named = ' ' + quoted(change.title) + insideText(change);
    switch (change.kind) {
    case WindowChange::Kind::Added:
        line += ' ' + pathText(change.newPath) + named + belowText(change.below);
        break;
    case WindowChange::Kind::Removed:
        line += ' ' + pathText(change.oldPath) + named + belowText(change.below);
        break;
    case WindowChange::Kind::Moved:
        line += ' ' + pathText(change.oldPath) + " -> " + pathText(change.newPath) + named +
                belowText(change.below);
        break;
    case WindowChange::Kind::Changed:
    case WindowChange::Kind::Reordered:
        // The new path leads, and the old one follows only when the place differs: an Edit added
        // before this one turns /Edit[0] into /Edit[1], and the line says "(was /Edit[0])". The
        // count of windows below is not written for these kinds.
        line += ' ' + pathText(change.newPath) + named;
        if (!samePlace(change.oldPath, change.newPath)) {
            line += " (was " + pathText(change.oldPath) + ')';
        }
        break;
    }
    return line + fieldsText(change.fields);
}

nlohmann::ordered_json fieldsJson(const std::vector<FieldChange>& fields) {
    // An explicit array, because a default-constructed value would be written as null when no
    // field changed.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const FieldChange& change : fields) {
        list.push_back({{"field", change.field}, {"old", change.before}, {"new", change.after}});
    }
    return list;
}

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

} // namespace

std::string pathText(const WindowPath& path) {
    std::string out;
    for (const PathStep& step : path) {
        out += '/';
        for (const char c : win16::escapedText(step.className, kPage)) {
            // Marked after escapedText has run, so these backslashes are not doubled: class "a/b"
            // with number 2 gives "/a\/b[2]".
            if (c == '/' || c == '[' || c == ']') {
                out += '\\';
            }
            out += c;
        }
        out += '[' + std::to_string(step.number) + ']';
    }
    return out;
}

std::string diffText(const DesktopDiff& diff) {
    // Past this point there is at least one change, so the closing line of counts is never empty.
    if (diff.equal()) {
        return {};
    }
    std::string out;
    for (const ClassChange& change : diff.classes) {
        out += std::string(kindName(change.kind)) + " class " + quoted(change.name) +
               fieldsText(change.fields) + '\n';
    }
    // Indexed by the numeric value of Kind, from Added at 0 to Reordered at 4. A new kind needs a
    // larger array, and a place in the list further down to be counted.
    std::array<std::size_t, 5> windowCounts{};
    for (const WindowChange& change : diff.windows) {
        out += windowLine(change) + '\n';
        ++windowCounts[static_cast<std::size_t>(change.kind)];
    }
    std::array<std::size_t, 3> classCounts{};
    for (const ClassChange& change : diff.classes) {
        ++classCounts[static_cast<std::size_t>(change.kind)];
    }
    // The last line counts what differs: "1 window added, 2 windows changed, 1 class changed".
    std::string counts;
    // Zero counts are skipped, and the comma depends on what is already written: 1 added, 0
    // removed and 2 changed windows give "1 window added, 2 windows changed".
    const auto count = [&counts](std::size_t n, const char* one, const char* many,
                                 const char* kind) {
        if (n != 0) {
            counts += (counts.empty() ? "" : ", ") + plural(n, one, many) + ' ' + kind;
        }
    };
    for (const auto kind :
         {WindowChange::Kind::Added, WindowChange::Kind::Removed, WindowChange::Kind::Changed,
          WindowChange::Kind::Moved, WindowChange::Kind::Reordered}) {
        count(windowCounts[static_cast<std::size_t>(kind)], "window", "windows", kindName(kind));
    }
    for (const auto kind :
         {ClassChange::Kind::Added, ClassChange::Kind::Removed, ClassChange::Kind::Changed}) {
        count(classCounts[static_cast<std::size_t>(kind)], "class", "classes", kindName(kind));
    }
    out += counts + '\n';
    return out;
}

// Unlike diffText, equal desktops still give a full document, with "equal" true and two empty
// lists.
std::string diffJson(const DesktopDiff& diff, const std::string& oldFile,
                     const std::string& newFile) {
    nlohmann::ordered_json classes = nlohmann::ordered_json::array();
    for (const ClassChange& change : diff.classes) {
        classes.push_back({{"change", kindName(change.kind)},
                           {"name", change.name},
                           {"fields", fieldsJson(change.fields)}});
    }
    nlohmann::ordered_json windows = nlohmann::ordered_json::array();
    for (const WindowChange& change : diff.windows) {
        nlohmann::ordered_json entry = {{"change", kindName(change.kind)}};
        if (change.kind != WindowChange::Kind::Added) {
            entry["oldPath"] = pathText(change.oldPath);
        }
        if (change.kind != WindowChange::Kind::Removed) {
            entry["newPath"] = pathText(change.newPath);
        }
        entry["title"] = change.title;
        if (change.inside) {
            entry["inside"] = {{"title", change.inside->title},
                               {"class", change.inside->className}};
        }
        // A count of 0 is written too, whereas the text lines leave it out.
        if (change.kind != WindowChange::Kind::Changed) {
            entry["below"] = change.below;
        }
        entry["fields"] = fieldsJson(change.fields);
        windows.push_back(std::move(entry));
    }
    const nlohmann::ordered_json document = {{"old", oldFile},
                                             {"new", newFile},
                                             {"equal", diff.equal()},
                                             {"classes", classes},
                                             {"windows", windows}};
    // No title can move the terminal or turn the text around: C1 and bidirectional controls
    // are written as escapes too, as the writer writes the C0 ones.
    std::string json =
        document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
    // Works on the finished text: escapes put into the titles before the dump would have their own
    // backslashes escaped again. The dump itself replaces invalid UTF-8 instead of throwing.
    win16::escapeJsonControls(json);
    return json;
}

} // namespace compare
