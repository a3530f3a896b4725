// Access ACLs as the end-to-end tests set and read them, through the
// extended attributes that hold them, without the ACL library.
#pragma once

#include <sys/types.h>
#include <sys/xattr.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace talsift::testing {

// An ACL as the system stores it in system.posix_acl_access or
// system.posix_acl_default: a version, then the tag, permissions and id of
// each entry, little-endian, in the order the system keeps them.
struct AclEntry {
  std::uint16_t tag, permissions;
  std::uint32_t id;
};
inline constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10,
                               kOther = 0x20;
inline constexpr std::uint32_t kNoId = 0xFFFFFFFF;
inline constexpr char kAccessAcl[] = "system.posix_acl_access";

inline std::string AclBytes(std::initializer_list<AclEntry> entries) {
  std::string bytes;
  const auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
  };
  put(2, 4);
  for (const AclEntry& e : entries) {
    put(e.tag, 2);
    put(e.permissions, 2);
    put(e.id, 4);
  }
  return bytes;
}

// The access ACL of a file, empty when it has none.
inline std::string AclOf(const std::string& path) {
  char buffer[1024];
  const ssize_t size = lgetxattr(path.c_str(), kAccessAcl, buffer, sizeof buffer);
  return size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : "";
}

}  // namespace talsift::testing
