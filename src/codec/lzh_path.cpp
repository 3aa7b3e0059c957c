/*
 * Turns a header's directory and name into one path, splits off a symlink's target and reduces the
 * rest to components. lzhPath must unify the separators first, since cleanLzhPath splits only at
 * '/'. No state is kept between calls.
 */
#include "codec/lzh_path.h"

namespace zobrix::codec {
namespace {

constexpr char kSeparator = '/';
constexpr char kDosSeparator = '\\';
constexpr char kDirectorySeparator = '\xFF';
constexpr char kLinkMark = '|';

bool isSeparator(char byte) { return byte == kSeparator || byte == kDosSeparator || byte == kDirectorySeparator; }

bool isDriveLetter(char byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }

}  // namespace

std::vector<std::string> cleanLzhPath(std::string_view path) {
  std::vector<std::string> components;
  std::size_t from = 0;
  while (from <= path.size()) {
    std::size_t to = path.find(kSeparator, from);
    if (to == std::string_view::npos) to = path.size();
    std::string_view component = path.substr(from, to - from);
    // Tested until a component is kept, and before the dot check: "C:/D:/x" gives just "x", and
    // "C:.." is dropped as "..".
    if (components.empty() && component.size() >= 2 && component[1] == ':' && isDriveLetter(component[0]))
      component.remove_prefix(2);
    if (!component.empty() && component != "." && component != "..") components.emplace_back(component);
    from = to + 1;
  }
  return components;
}

std::string joinedLzhPath(const std::vector<std::string>& components) {
  std::string path;
  for (const std::string& component : components) {
    if (!path.empty()) path += kSeparator;
    path += component;
  }
  return path;
}

LzhPath lzhPath(const LzhHeader& header) {
  LzhPath path;
  path.joined = header.directory;
  if (!path.joined.empty() && !isSeparator(path.joined.back())) path.joined += kSeparator;
  path.joined += header.name;
  for (char& byte : path.joined)
    if (isSeparator(byte)) byte = kSeparator;
  // With no NUL, find gives npos and substr keeps the whole string.
  path.joined = path.joined.substr(0, path.joined.find('\0'));
  // A view into path.joined, which must not change while this is in use.
  std::string_view own = path.joined;
  if (header.kind == LzhKind::symlink) {
    // Searched in the joined path: directory "a|b", name "c" gives component "a", target "b/c".
    // Without a mark the target stays empty.
    const std::size_t mark = own.find(kLinkMark);
    if (mark != std::string_view::npos) {
      path.linkTarget = own.substr(mark + 1);
      own = own.substr(0, mark);
    }
  }
  path.components = cleanLzhPath(own);
  return path;
}

}  // namespace zobrix::codec
