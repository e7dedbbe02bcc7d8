/*
 * Forms the paths of a run's outputs and decides, before they are written, whether one of them
 * would land on a flow file or on another output. outputs_are_apart turns the planned outputs and
 * the flow files into small keys, sorts them so that equal ones become neighbours, and looks for a
 * run of equal keys that starts with an output. Keys carry an entry number instead of a path, so
 * the path is formed again through output_path when a clash has to be named. The check reads file
 * status and creates nothing.
 */
#include "report/output_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

#include "report/report.h"

namespace kolv::report {
namespace {

// Two names are the same file when they lead to the same device and inode,
// or, for a file that does not exist yet, when they are the same name in
// the same folder (the name kept as its hash: a run may plan 20,000
// outputs). A folder that cannot be looked at leaves the path as given.
enum class KeyKind : std::uint8_t { inode, place, spelling };

struct Key {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t name = 0;
    std::uint32_t entry = 0;  // the outputs, then the flow files
    KeyKind kind = KeyKind::inode;
};

// The entry comes last, so equal keys end up side by side with the lowest entry in front. same_key
// leaves the entry out, because it says who owns the key and not which file it is. The two must
// agree on the other fields, or runs would be split.
bool key_less(const Key& a, const Key& b) {
    return std::tie(a.kind, a.device, a.inode, a.name, a.entry) < std::tie(b.kind, b.device, b.inode, b.name, b.entry);
}

bool same_key(const Key& a, const Key& b) {
    return a.kind == b.kind && a.device == b.device && a.inode == b.inode && a.name == b.name;
}

// std::hash is only sure to repeat its values within one execution, so these keys must not be
// stored.
std::uint64_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }

std::string_view folder_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    // For "/a.svg" the part before the slash is empty, so the root has to be given by name.
    return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

std::string_view leaf_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

Key inode_key(const struct stat& info, std::uint32_t entry) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), 0, entry, KeyKind::inode};
}

// The last folder looked at: the outputs of a run mostly share one.
struct FolderCache {
    std::string folder;
    bool known = false;
    struct stat info {};
};

void add_output_keys(const std::string& path, std::uint32_t entry, FolderCache& cache, std::vector<Key>& keys) {
    struct stat info {};
    // An output that already exists gets this key as well as the one for its place below. The
    // inode key finds a clash through a hard or symbolic link, and it is the only kind that can
    // match a flow file.
    if (stat(path.c_str(), &info) == 0) keys.push_back(inode_key(info, entry));
    const std::string_view folder = folder_of(path);
    // A failed lookup is remembered too, through `known`, so a missing folder shared by successive
    // outputs is asked for once.
    if (cache.folder != folder || cache.folder.empty()) {
        cache.folder.assign(folder);
        cache.known = stat(cache.folder.c_str(), &cache.info) == 0;
    }
    if (cache.known) {
        keys.push_back({static_cast<std::uint64_t>(cache.info.st_dev),
                        static_cast<std::uint64_t>(cache.info.st_ino),
                        hash_of(leaf_of(path)),
                        entry,
                        KeyKind::place});
    } else {
        // Here the whole path is hashed, so "x/a.svg" and "./x/a.svg" count as different when the
        // folder cannot be read.
        keys.push_back({0, 0, hash_of(path), entry, KeyKind::spelling});
    }
}

void add_flow_file_key(const char* path, std::uint32_t entry, std::vector<Key>& keys) {
    struct stat info {};
    // With standard input redirected from a file, fstat gives that file's own device and inode, so
    // an output aimed at it is still found. A flow file that cannot be looked at adds no key.
    const bool found = std::string_view(path) == "-" ? fstat(STDIN_FILENO, &info) == 0 : stat(path, &info) == 0;
    if (found) keys.push_back(inode_key(info, entry));
}

std::string what_of(const PlannedOutput& output) {
    switch (output.kind) {
    case OutputKind::report: return "the report";
    case OutputKind::page: return "the page";
    case OutputKind::chart: return std::string("the chart of ").append(output.name);
    case OutputKind::monthly_chart: return std::string("the monthly chart of ").append(output.name);
    case OutputKind::duration_chart: return std::string("the flow-duration chart of ").append(output.name);
    case OutputKind::ranked: return std::string("the ranked file of ").append(output.name);
    }
    return {};
}

std::string flow_file_named(const char* path) {
    return std::string_view(path) == "-" ? std::string("the flow file on standard input")
                                         : std::string("the flow file ").append(path);
}

}  // namespace

// Folder "charts", flow file "data/a.txt" and suffix "-monthly" give "charts/a-monthly.svg". The
// flow file's own folder is dropped, so "x/a.txt" and "y/a.txt" lead to the same chart.
std::string chart_file_path(const char* folder, std::string_view flow_path, std::string_view suffix) {
    const std::string_view stem = flow_path == "-" ? std::string_view("stdin") : stem_of(flow_path);
    std::string path(folder);
    if (!path.empty() && path.back() != '/') path.push_back('/');
    return path.append(stem).append(suffix).append(".svg");
}

std::string ranked_file_path(std::string_view flow_path) {
    const std::size_t slash = flow_path.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : flow_path.substr(0, slash + 1);
    // The folder keeps its slash, and the stem ends at the first ".": "data/a.b.txt" gives
    // "data/a.KLV", as does "data/a.csv".
    return std::string(folder).append(stem_of(flow_path)).append(".KLV");
}

// `name` must not be null, as strings are built from it. `chart_folder` is used for the three
// chart kinds alone.
std::string output_path(const PlannedOutput& output, const char* chart_folder) {
    switch (output.kind) {
    case OutputKind::report:
    case OutputKind::page: return output.name;
    case OutputKind::chart: return chart_file_path(chart_folder, output.name);
    case OutputKind::monthly_chart: return chart_file_path(chart_folder, output.name, "-monthly");
    case OutputKind::duration_chart: return chart_file_path(chart_folder, output.name, "-duration");
    case OutputKind::ranked: return ranked_file_path(output.name);
    }
    return {};
}

bool outputs_are_apart(std::span<const PlannedOutput> outputs,
                       const char* chart_folder,
                       std::span<char* const> flow_files,
                       std::string& subject,
                       std::string& message) {
    if (outputs.empty()) return true;
    std::vector<Key> keys;
    // At most two keys for an output and one for a flow file.
    keys.reserve(2 * outputs.size() + flow_files.size());
    FolderCache cache;
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        add_output_keys(output_path(outputs[k], chart_folder), static_cast<std::uint32_t>(k), cache, keys);
    }
    for (std::size_t k = 0; k < flow_files.size(); ++k) {
        add_flow_file_key(flow_files[k], static_cast<std::uint32_t>(outputs.size() + k), keys);
    }
    std::sort(keys.begin(), keys.end(), key_less);
    // Within a run of equal keys the entries are in order: outputs first.
    for (std::size_t k = 0; k < keys.size();) {
        std::size_t end = k + 1;
        while (end < keys.size() && same_key(keys[k], keys[end])) ++end;
        // The last entry: a flow file when one is among them.
        const std::size_t second = keys[end - 1].entry;
        // A run that starts with a flow file holds no output, so the same flow file given twice
        // passes. An entry has at most one key of a kind, so the two ends differ exactly when the
        // run has more than one key. With 3 outputs and 2 flow files, a run of entries 1 and 4
        // means output 1 would replace flow file 4 - 3 = 1.
        if (keys[k].entry < outputs.size() && second != keys[k].entry) {
            const PlannedOutput& first = outputs[keys[k].entry];
            if (second >= outputs.size()) {
                subject = output_path(first, chart_folder);
                message = what_of(first) + " would replace " + flow_file_named(flow_files[second - outputs.size()]);
            } else {
                // Of two outputs the later one in the plan is named as the one that replaces.
                subject = output_path(outputs[second], chart_folder);
                message = what_of(outputs[second]) + " would replace " + what_of(first);
            }
            return false;
        }
        k = end;
    }
    return true;
}

}  // namespace kolv::report
