// The member operation that E, Q, V and P share: the member's records
// copied as stored under Q; otherwise the two roads a member takes, as
// stored when it does not begin with the squeezed marks, else through its
// header and the SqueezedDecoder to a file or to the console.
#pragma once

#include "library/directory_entry.h"
#include "member/member_commands.h"

namespace zobrix {

// Never returns: every way it ends goes through endMember.
[[noreturn]] void runMember(MemberCommands& commands, const DirectoryEntry& entry);

}  // namespace zobrix
