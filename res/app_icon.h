// The program's icon (group 128): the bytes of res/app.ico, embedded at build time.
#pragma once

#include <cstddef>
#include <span>

namespace qv::res {

std::span<const std::byte> AppIconData();

}  // namespace qv::res
