/*
 * Builds the two possible DataDir paths: one beside the executable, and one per user under local
 * application data that is kept apart for each install by a hash of the executable's folder.
 */
#include "start/layout_rules.h"

#include <cstdint>

#include "base/product.h"
#include "base/text.h"

namespace vm {

std::wstring data_dir_beside(std::wstring_view exe_dir) {
    return join(join(exe_dir, to_utf16(kFamilyFolderName)), to_utf16(folder_name()));
}

std::wstring install_id(std::wstring_view exe_dir) {
    std::uint32_t hash = 0x811C9DC5u;
    // Each byte is XORed into the hash and then multiplied, and the uint32_t arithmetic wraps
    // modulo 2^32.
    const auto feed = [&hash](std::uint32_t byte) { hash = (hash ^ byte) * 0x01000193u; };
    // Each UTF-16 code unit as two bytes, low byte first, whatever the width of wchar_t.
    for (const wchar_t c : exe_dir) {
        const auto unit = static_cast<std::uint32_t>(ascii_upper(c)) & 0xFFFFu;
        feed(unit & 0xFFu);
        feed(unit >> 8);
    }
    // Most significant byte first, so the eight hex digits read as the hash written as a number.
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(hash >> 24), static_cast<std::uint8_t>(hash >> 16),
                                  static_cast<std::uint8_t>(hash >> 8), static_cast<std::uint8_t>(hash)};
    return to_utf16(hex_lower(bytes));
}

std::wstring data_dir_per_user(std::wstring_view local_app_data, std::wstring_view exe_dir) {
    return join(join(join(local_app_data, to_utf16(kFamilyName)), to_utf16(folder_name())), install_id(exe_dir));
}

}  // namespace vm
