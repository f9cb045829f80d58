// SPDX-License-Identifier: MIT
// The NFSv4 ACL reader (core/files/FileTrust): the bytes of system.nfs4_acl are another user's to
// set. Whatever they are, it ends, stays within them, and takes a list for whole only when no
// shorter piece of it is one: a list says how long it is.

#include "FuzzCheck.h"

#include "core/files/FileTrust.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view xdr(reinterpret_cast<const char*>(data), size);
    for (const bool folder : {false, true}) {
        const auto writers = platform::Nfs4AclWriters(xdr, folder);
        if (!writers) {
            continue;
        }
        // Each entry takes 20 bytes at least, after the count.
        FUZZ_CHECK(size >= 4 && writers->size() <= (size - 4) / 20, "%zu writers from %zu bytes",
                   writers->size(), size);
        for (const platform::Nfs4Writer& writer : *writers) {
            const bool named = writer.who == platform::Nfs4Writer::Who::User ||
                               writer.who == platform::Nfs4Writer::Who::Group;
            FUZZ_CHECK(named == !writer.name.empty() && writer.name.size() <= 1024,
                       "a writer named %s", fuzz::Quoted(writer.name).c_str());
        }
        if (size <= 256) {
            for (std::size_t cut = 0; cut < size; ++cut) {
                FUZZ_CHECK(!platform::Nfs4AclWriters(xdr.substr(0, cut), folder),
                           "%s is a whole list, cut to %zu bytes", fuzz::Quoted(xdr).c_str(), cut);
            }
        }
    }
    return 0;
}
