// One JSON document for -l and -t: the archive's fields, then "members",
// written as each comes, then whatever the mode adds after them, laid out
// as nlohmann's dump(2) of the whole would be, so that an archive of many
// members costs no more memory than one.
#pragma once

#include <iosfwd>

#include "cli/archive/archive.h"
#include "cli/report/member_report.h"

namespace zobrix::cli {

class JsonMembers {
 public:
  JsonMembers(std::ostream& out, const Archive& archive);
  void add(const Json& member);
  // `tail`: fields that follow the members (an object; may be empty).
  void finish(const Json& tail = Json::object());

 private:
  std::ostream& out_;
  bool first_ = true;
};

}  // namespace zobrix::cli
