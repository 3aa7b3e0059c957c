// The member operation that E, Q, V and P share: the member's records
// copied as stored under Q; otherwise the roads a member takes, as stored
// when it does not begin with the marks of a member to decode, else
// through its header and its decoder to a file or to the console. The
// squeezed road is always taken; the crunched and CrLZH one only when
// the walk was started to decode them (MemberCommands::decodeAll).
#pragma once

#include "lbr/directory_entry.h"
#include "member/member_commands.h"

namespace zobrix {

// Never returns: every way it ends goes through endMember.
[[noreturn]] void runMember(MemberCommands& commands, const DirectoryEntry& entry);

}  // namespace zobrix
