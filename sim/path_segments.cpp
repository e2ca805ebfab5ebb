/*
 * Picks one slash-separated part of a request path, counting from zero.
 */
#include "sim/path_segments.h"

namespace quenmar::sim {

std::string PathSegments::at(std::string_view path, std::size_t index) {
    if (path.starts_with('/'))
        path.remove_prefix(1);
    for (; index > 0; --index) {
        const auto slash = path.find('/');
        if (slash == std::string_view::npos)
            return {};
        path.remove_prefix(slash + 1);
    }
    // Part 1 of "/a/b/c" is "b"; a trailing slash leaves an empty last part.
    return std::string(path.substr(0, path.find('/')));
}

}  // namespace quenmar::sim
