// The relay's exit codes, those of BSD's sysexits.h, so that a service manager can tell why it
// stopped.
#pragma once

namespace qv::relay {

inline constexpr int kExitOk = 0;             // stopped on request
inline constexpr int kExitUsage = 64;         // EX_USAGE: a bad option or value
inline constexpr int kExitNoInput = 66;       // EX_NOINPUT: the config file cannot be read
inline constexpr int kExitUnavailable = 69;   // EX_UNAVAILABLE: the device does not open
inline constexpr int kExitOsError = 71;       // EX_OSERR: the UDP port cannot be bound, a
                                              // closed standard stream cannot be opened, or no
                                              // descriptor is left to open the converter
inline constexpr int kExitCantCreate = 73;    // EX_CANTCREAT: the --log file, or a service
                                              // of that name there already
inline constexpr int kExitIoError = 74;       // EX_IOERR: the line settings or a receive failed
inline constexpr int kExitNoPermission = 77;  // EX_NOPERM: (un)installing a service needs an
                                              // administrator
inline constexpr int kExitConfig = 78;        // EX_CONFIG: the converter is refused

}  // namespace qv::relay
