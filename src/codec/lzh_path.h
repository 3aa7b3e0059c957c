// Where an LZH member belongs: its directory and name joined into one path
// and cleaned into components that stay inside the folder it is written
// to. The stored forms differ by writer: a level-0 name holds the whole
// path with '\' (or '/') between components; levels 1-3 keep the directory
// in extended header 0x02 with 0xFF between components (Amiga LhA leaves
// off the final 0xFF); a NUL ends the name (MorphOS LhA puts a comment
// after it); a symbolic link is named "path|target", and the '|' may fall
// in the directory part.
//
// The components are bytes as stored, nothing replaced: a byte a host
// cannot hold in a name is for the caller's own name rule to refuse.
// Bytes of 0x80 and up are Shift-JIS in Japanese archives, not CP/M
// attribute bits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codec/lzh_header.h"

namespace zobrix::codec {

struct LzhPath {
  // Directory and name joined by '/', every '\' and 0xFF made '/', cut at
  // the first NUL: what the header says before any cleaning.
  std::string joined;
  // The cleaned path of the member (of the link itself, for a symlink).
  std::vector<std::string> components;
  // A symlink's target, after the first '|', as stored (not cleaned: it is
  // shown, never followed or made).
  std::string linkTarget;
};

// The path of a header's member; a symlink's is split at its first '|'.
LzhPath lzhPath(const LzhHeader& header);

// A path with '/' between components cleaned: empty components (a leading
// '/' among them), "." and ".." dropped (each ".." removed, never resolved
// against the one before it), and a drive such as "C:" dropped from the
// front of the first.
std::vector<std::string> cleanLzhPath(std::string_view path);

// The components joined by '/'.
std::string joinedLzhPath(const std::vector<std::string>& components);

}  // namespace zobrix::codec
