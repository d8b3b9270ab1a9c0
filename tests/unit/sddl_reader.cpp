#include "unit/sddl_reader.h"

#include <cctype>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

namespace vm::test {
namespace {

using platform::AccessEntry;
using platform::EntryKind;
using platform::FolderSecurity;

const std::map<std::string_view, std::string_view> kAliases = {
    {"SY", "S-1-5-18"},     {"BA", "S-1-5-32-544"}, {"BU", "S-1-5-32-545"}, {"BG", "S-1-5-32-546"},
    {"AU", "S-1-5-11"},     {"WD", "S-1-1-0"},      {"CO", "S-1-3-0"},      {"CG", "S-1-3-1"},
    {"OW", "S-1-3-4"},      {"AN", "S-1-5-7"},      {"IU", "S-1-5-4"},      {"NS", "S-1-5-20"},
    {"LS", "S-1-5-19"},
};

const std::map<std::string_view, std::uint32_t> kRights = {
    {"GA", 0x10000000}, {"GR", 0x80000000}, {"GW", 0x40000000}, {"GX", 0x20000000},
    {"RC", 0x00020000}, {"SD", 0x00010000}, {"WD", 0x00040000}, {"WO", 0x00080000},
    // Directory-service names, whose bits mean file rights on a file or folder.
    {"CC", 0x001}, {"DC", 0x002}, {"LC", 0x004}, {"SW", 0x008}, {"RP", 0x010}, {"WP", 0x020},
    {"DT", 0x040}, {"LO", 0x080}, {"CR", 0x100},
    {"FA", 0x001F01FF}, {"FR", 0x00120089}, {"FW", 0x00120116}, {"FX", 0x001200A0},
};

const std::map<std::string_view, std::uint8_t> kFlags = {
    {"OI", platform::kObjectInherit}, {"CI", platform::kContainerInherit}, {"NP", platform::kNoPropagateInherit},
    {"IO", platform::kInheritOnly}, {"ID", platform::kInherited},
};

[[noreturn]] void refuse(std::string_view what, std::string_view sddl) {
    throw std::invalid_argument(std::string(what) + " in SDDL: " + std::string(sddl));
}

std::string sid(std::string_view text, std::string_view sddl) {
    if (text.starts_with("S-")) return std::string(text);
    const auto alias = kAliases.find(text);
    if (alias == kAliases.end()) refuse("unknown SID", sddl);
    return std::string(alias->second);
}

std::uint32_t rights(std::string_view text, std::string_view sddl) {
    if (text.starts_with("0x") || text.starts_with("0X")) return static_cast<std::uint32_t>(std::stoul(std::string(text), nullptr, 16));
    std::uint32_t mask = 0;
    if (text.size() % 2 != 0) refuse("odd rights", sddl);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto right = kRights.find(text.substr(i, 2));
        if (right == kRights.end()) refuse("unknown right", sddl);
        mask |= right->second;
    }
    return mask;
}

// "(type;flags;rights;object;inherited object;sid)"
AccessEntry entry(std::string_view text, std::string_view sddl) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const auto semicolon = text.find(';', start);
        fields.push_back(text.substr(start, semicolon - start));
        if (semicolon == std::string_view::npos) break;
        start = semicolon + 1;
    }
    if (fields.size() != 6) refuse("entry without six fields", sddl);
    AccessEntry out;
    if (fields[0] == "A" || fields[0] == "OA") {
        out.kind = EntryKind::allow;
    } else if (fields[0] == "D" || fields[0] == "OD") {
        out.kind = EntryKind::deny;
    } else {
        refuse("unknown entry type", sddl);
    }
    if (fields[1].size() % 2 != 0) refuse("odd flags", sddl);
    for (std::size_t i = 0; i < fields[1].size(); i += 2) {
        const auto flag = kFlags.find(fields[1].substr(i, 2));
        if (flag == kFlags.end()) refuse("unknown flag", sddl);
        out.flags |= flag->second;
    }
    out.mask = rights(fields[2], sddl);
    out.sid = sid(fields[5], sddl);
    return out;
}

void put_u16(std::vector<std::byte>& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<std::byte>(value & 0xFF);
    out[at + 1] = static_cast<std::byte>(value >> 8);
}
void put_u32(std::vector<std::byte>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::byte>(value >> (8 * i));
}
void append(std::vector<std::byte>& out, const std::vector<std::byte>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

}  // namespace

FolderSecurity read_sddl(std::string_view sddl) {
    FolderSecurity out;
    std::size_t at = 0;
    // A SID: "S-1-..." up to the first character that no SID holds, or a two-letter alias.
    const auto take_sid = [&] {
        std::size_t end = at + 2;
        if (sddl.substr(at).starts_with("S-")) {
            while (end < sddl.size() && (std::isdigit(static_cast<unsigned char>(sddl[end])) || sddl[end] == '-')) ++end;
        }
        if (end > sddl.size()) refuse("cut short", sddl);
        const std::string text = sid(sddl.substr(at, end - at), sddl);
        at = end;
        return text;
    };
    while (at < sddl.size()) {
        if (sddl.size() - at < 2 || sddl[at + 1] != ':') refuse("no part", sddl);
        const char part = sddl[at];
        at += 2;
        if (part == 'O') {
            out.owner = take_sid();
        } else if (part == 'G') {
            (void)take_sid();  // the group has no say in the decision
        } else if (part == 'D') {
            if (sddl.substr(at).starts_with("NO_ACCESS_CONTROL")) {
                at += 17;
                continue;
            }
            while (at < sddl.size() && std::string_view("PAIR").find(sddl[at]) != std::string_view::npos &&
                   !(at + 1 < sddl.size() && sddl[at + 1] == ':')) {
                ++at;
            }
            std::vector<AccessEntry> entries;
            while (at < sddl.size() && sddl[at] == '(') {
                const std::size_t close = sddl.find(')', at);
                if (close == std::string_view::npos) refuse("unclosed entry", sddl);
                entries.push_back(entry(sddl.substr(at + 1, close - at - 1), sddl));
                at = close + 1;
            }
            out.access = std::move(entries);
        } else {
            refuse("unknown part", sddl);
        }
    }
    return out;
}

std::vector<std::byte> sid_bytes(std::string_view text) {
    // "S-1-<authority>-<sub>..."
    std::vector<std::uint64_t> numbers;
    std::size_t at = 4;
    if (!text.starts_with("S-1-")) throw std::invalid_argument("not a SID: " + std::string(text));
    while (at <= text.size()) {
        const auto dash = text.find('-', at);
        numbers.push_back(std::stoull(std::string(text.substr(at, dash - at)), nullptr, 0));
        if (dash == std::string_view::npos) break;
        at = dash + 1;
    }
    std::vector<std::byte> out(8 + 4 * (numbers.size() - 1));
    out[0] = std::byte{1};
    out[1] = static_cast<std::byte>(numbers.size() - 1);
    for (int i = 0; i < 6; ++i) out[2 + static_cast<std::size_t>(i)] = static_cast<std::byte>(numbers[0] >> (8 * (5 - i)));
    for (std::size_t i = 1; i < numbers.size(); ++i) put_u32(out, 8 + 4 * (i - 1), static_cast<std::uint32_t>(numbers[i]));
    return out;
}

std::vector<std::byte> descriptor_bytes(const FolderSecurity& security) {
    std::vector<std::byte> out(20);
    out[0] = std::byte{1};
    std::uint16_t control = 0x8000;
    if (!security.owner.empty()) {
        put_u32(out, 4, static_cast<std::uint32_t>(out.size()));
        append(out, sid_bytes(security.owner));
    }
    if (security.access) {
        control |= 0x0004;
        const std::size_t list_at = out.size();
        put_u32(out, 16, static_cast<std::uint32_t>(list_at));
        out.resize(out.size() + 8);
        out[list_at] = std::byte{2};
        for (const auto& entry : *security.access) {
            const std::vector<std::byte> sid = sid_bytes(entry.sid.empty() ? "S-1-0-0" : entry.sid);
            const std::size_t entry_at = out.size();
            out.resize(out.size() + 8);
            out[entry_at] = static_cast<std::byte>(entry.kind == EntryKind::allow ? 0 : entry.kind == EntryKind::deny ? 1 : 2);
            out[entry_at + 1] = static_cast<std::byte>(entry.flags);
            put_u16(out, entry_at + 2, static_cast<std::uint16_t>(8 + sid.size()));
            put_u32(out, entry_at + 4, entry.mask);
            append(out, sid);
        }
        put_u16(out, list_at + 2, static_cast<std::uint16_t>(out.size() - list_at));
        put_u16(out, list_at + 4, static_cast<std::uint16_t>(security.access->size()));
    }
    put_u16(out, 2, control);
    return out;
}

}  // namespace vm::test

namespace vm::platform {

void PrintTo(const FolderSecurity& security, std::ostream* out) {
    *out << "O:" << security.owner << " D:";
    if (!security.access) {
        *out << "none";
        return;
    }
    *out << '[';
    for (const auto& entry : *security.access) {
        *out << (entry.kind == EntryKind::allow ? "allow" : entry.kind == EntryKind::deny ? "deny" : "other") << " 0x" << std::hex
             << entry.mask << " flags 0x" << static_cast<int>(entry.flags) << std::dec << ' ' << entry.sid << "; ";
    }
    *out << ']';
}

}  // namespace vm::platform
