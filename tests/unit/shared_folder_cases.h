// Owners and access lists of existing shared folders, in the system's descriptor text, and
// whether the launcher may use such a folder. "<U>" stands for the current user, "<O>" for
// another account. Shared by the native table and the test of the descriptor's reader
// against the system's own conversion under Wine.
#pragma once

#include <string>
#include <string_view>

namespace vm::test {

inline constexpr std::string_view kUser = "S-1-5-21-1-2-3-1001";
inline constexpr std::string_view kOther = "S-1-5-21-1-2-3-1002";

inline std::string with_user(std::string_view sddl) {
    std::string out(sddl);
    for (const auto& [mark, sid] : {std::pair{std::string_view("<U>"), kUser}, std::pair{std::string_view("<O>"), kOther}}) {
        for (auto at = out.find(mark); at != std::string::npos; at = out.find(mark, at)) out.replace(at, mark.size(), sid);
    }
    return out;
}

struct SharedFolderCase {
    std::string_view sddl;
    bool trusted;
    std::string_view why;
};

// The list the launcher gives a shared folder it creates.
#define VM_SHARED_LIST "D:P(A;OICI;FA;;;<U>)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)"

inline constexpr SharedFolderCase kSharedFolderCases[] = {
    {"O:<U>" VM_SHARED_LIST, true, "made by the launcher for this user"},
    {"O:BA" VM_SHARED_LIST, true, "made by the launcher, owned by the Administrators"},
    {"O:SY" VM_SHARED_LIST, true, "owned by SYSTEM"},
    {"O:<O>" VM_SHARED_LIST, false, "owned by another account, which may change the list at will"},
    {"O:AN" VM_SHARED_LIST, false, "owned by Anonymous: what Wine shows for another Unix account's folder"},
    {"O:WD" VM_SHARED_LIST, false, "owned by Everyone"},
    {"D:P(A;OICI;FA;;;SY)", false, "no owner"},
    {"O:<U>D:NO_ACCESS_CONTROL", false, "no access list: everyone may do everything"},
    {"O:<U>", false, "no access list part at all"},
    {"O:<U>D:", true, "an empty access list: nobody but the owner, by its implicit rights"},
    // What Wine derives from the Unix mode bits.
    {"O:<U>G:S-1-5-21-0-0-0-513D:(A;OICI;FA;;;SY)(A;OICI;FA;;;<U>)(A;OICI;0x1200a9;;;WD)", true, "Wine, mode 755"},
    {"O:<U>D:(A;OICI;FA;;;SY)(A;OICI;FA;;;<U>)", true, "Wine, mode 700"},
    {"O:<U>D:(A;OICI;FA;;;SY)(A;OICI;FA;;;<U>)(A;OICI;0x1301ff;;;WD)", false, "Wine, mode 777: everyone writes and deletes"},
    // A folder made by hand at a drive root inherits the root's list.
    {"O:<U>D:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;ID;FA;;;<U>)(A;OICIIOID;GA;;;CO)(A;OICIID;0x1200a9;;;BU)"
     "(A;CIID;LC;;;AU)(A;ID;0x1301bf;;;AU)(A;OICIIOID;SDGXGWGR;;;AU)",
     false, "inherited from a drive root: Authenticated Users add folders and change what is inside"},
    {"O:<U>D:P(A;OICI;FA;;;<U>)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;CI;LC;;;AU)", false,
     "Authenticated Users may add folders (LC is the add-subfolder bit)"},
    // Entries that apply only to what is created inside count as well.
    {"O:<U>D:P(A;OICI;FA;;;<U>)(A;OICIIO;FA;;;BU)", false, "Users change every file created inside"},
    {"O:<U>D:P(A;OICI;FA;;;<U>)(A;CIIO;GW;;;BU)", false, "Users write in every folder created inside"},
    {"O:<U>D:P(A;OICI;FA;;;<U>)(A;OICINP;FA;;;BU)", false, "for the folder and its children only"},
    {"O:<U>D:P(A;OICI;FA;;;<U>)(A;IO;FA;;;BU)", true, "inherit-only without a target applies to nothing"},
    // Accounts that stand for someone else in each file.
    {"O:<U>D:P(A;OICI;FA;;;<U>)(A;OICIIO;GA;;;CO)", true, "CREATOR OWNER: whoever creates inside, only this user"},
    {"O:<U>D:P(A;OICI;FA;;;<U>)(A;OICI;FA;;;CO)", true, "CREATOR OWNER on the folder itself matches nobody"},
    {"O:<U>D:P(A;OICI;FA;;;<U>)(A;OICI;FA;;;OW)", true, "OWNER RIGHTS: the owner, this user"},
    {"O:<U>D:P(A;OICI;FA;;;<U>)(A;OICIIO;GA;;;CG)", false, "CREATOR GROUP: the creator's primary group holds others"},
    // Deny entries are not counted on.
    {"O:<U>D:P(D;OICI;FA;;;WD)(A;OICI;FA;;;<U>)(A;OICI;FA;;;BU)", false, "a deny for Everyone before an allow for Users"},
    {"O:<U>D:P(D;OICI;FA;;;BU)(A;OICI;FA;;;<U>)", true, "a deny alone grants nothing"},
    {"O:<U>D:P(A;OICI;FA;;;<U>)(D;OICI;GW;;;<O>)", true, "a deny for another account"},
    // Rights as hexadecimal masks: one change right is enough.
    {"O:<U>D:(A;;0x2;;;BU)", false, "FILE_ADD_FILE"},
    {"O:<U>D:(A;;0x4;;;BU)", false, "FILE_ADD_SUBDIRECTORY"},
    {"O:<U>D:(A;;0x10;;;BU)", false, "FILE_WRITE_EA"},
    {"O:<U>D:(A;;0x40;;;BU)", false, "FILE_DELETE_CHILD"},
    {"O:<U>D:(A;;0x100;;;BU)", false, "FILE_WRITE_ATTRIBUTES"},
    {"O:<U>D:(A;;0x10000;;;BU)", false, "DELETE"},
    {"O:<U>D:(A;;0x40000;;;WD)", false, "WRITE_DAC"},
    {"O:<U>D:(A;;0x80000;;;WD)", false, "WRITE_OWNER"},
    {"O:<U>D:(A;;0x10000000;;;WD)", false, "GENERIC_ALL"},
    {"O:<U>D:(A;;0x40000000;;;WD)", false, "GENERIC_WRITE"},
    {"O:<U>D:(A;;0x1200a9;;;WD)", true, "read and execute"},
    {"O:<U>D:(A;;0xA0000000;;;WD)", true, "GENERIC_READ and GENERIC_EXECUTE"},
    {"O:<U>D:(A;;0x20000;;;WD)", true, "READ_CONTROL"},
    {"O:<U>D:(A;;0x100000;;;WD)", true, "SYNCHRONIZE"},
    {"O:<U>D:(A;;0x1000000;;;WD)", true, "ACCESS_SYSTEM_SECURITY grants nothing without the privilege"},
    // Two-letter codes: directory-service names whose bits are file rights.
    {"O:<U>D:(A;;DC;;;BU)", false, "DC is FILE_ADD_FILE"},
    {"O:<U>D:(A;;LC;;;BU)", false, "LC is FILE_ADD_SUBDIRECTORY"},
    {"O:<U>D:(A;;RP;;;BU)", false, "RP is FILE_WRITE_EA"},
    {"O:<U>D:(A;;DT;;;BU)", false, "DT is FILE_DELETE_CHILD"},
    {"O:<U>D:(A;;CR;;;BU)", false, "CR is FILE_WRITE_ATTRIBUTES"},
    {"O:<U>D:(A;;CCSWWPLO;;;BU)", true, "list, read EA, traverse, read attributes"},
    {"O:<U>D:(A;;SD;;;BU)", false, "SD: delete"},
    {"O:<U>D:(A;;WD;;;BU)", false, "WD as a right: WRITE_DAC"},
    {"O:<U>D:(A;;WO;;;BU)", false, "WO: WRITE_OWNER"},
    {"O:<U>D:(A;;GW;;;BU)", false, "GW"},
    {"O:<U>D:(A;;GA;;;BU)", false, "GA"},
    {"O:<U>D:(A;;FW;;;BU)", false, "FW"},
    {"O:<U>D:(A;;GRGX;;;BU)", true, "GR GX"},
    {"O:<U>D:(A;;FRFX;;;AU)", true, "FR FX"},
    {"O:<U>D:(A;;RC;;;WD)", true, "RC"},
    // Who is named.
    {"O:<U>D:(A;OICI;FA;;;<U>)", true, "this user"},
    {"O:<U>D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true, "SYSTEM and the Administrators"},
    {"O:<U>D:(A;OICI;FA;;;<O>)", false, "another user"},
    {"O:<U>D:(A;OICI;FA;;;WD)", false, "Everyone"},
    {"O:<U>D:(A;OICI;FA;;;AU)", false, "Authenticated Users"},
    {"O:<U>D:(A;OICI;FA;;;IU)", false, "Interactive"},
    {"O:<U>D:(A;OICI;FA;;;S-1-5-32-545)", false, "Users by number"},
    {"O:<U>D:(A;OICI;FA;;;S-1-5-32-544)", true, "Administrators by number"},
    {"O:<U>D:(A;OICI;FA;;;BG)", false, "Guests"},
};

#undef VM_SHARED_LIST

}  // namespace vm::test
