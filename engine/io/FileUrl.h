#pragma once
// Local paths and file URLs, converted in this one place. A path becomes "file:///" + the path
// with every byte other than letters, digits, "-._~/" percent-encoded, so a "?", "#", "%" or
// space in a folder name stays part of the path; a URL becomes a path by cutting its query
// and decoding.

#include <string>
#include <string_view>

namespace engine::io {

// "/data/a?b/x" -> "file:////data/a%3Fb/x" (the extra "/" of an absolute path is kept, as
// every reader of these URLs accepts it). Already-encoded input is encoded again.
std::string FileUrl(std::string_view path);
// "file:///p", "file:////p" and "file://C:/p" -> the local path, without the query ("?v=...")
// and with "%XX" decoded. Anything after "file://" that is not an escape is taken as written.
std::string LocalPathOfFileUrl(std::string_view url);

}  // namespace engine::io
